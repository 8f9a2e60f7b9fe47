// The level-2 steps: the MakerNote carried over with fixed fields of its data
// patched, an interoperability IFD of constants, and an IFD1 built from
// IFD0's own entries.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "io/LittleEndian.h"
#include "io/OutputFile.h"
#include "io/SourceFile.h"
#include "rebuild/Level2Parser.h"
#include "rebuild/Level2Tables.h"
#include "rebuild/ParserShared.h"
#include "rebuild/RebuildWriter.h"
#include "tiff/Tags.h"

namespace mendora {
namespace {

constexpr ReasonId kPatchOutside = ReasonId::kPatchOutsideData;
constexpr ReasonId kStringPastEnd = ReasonId::kIfd0StringPastEnd;

// The preview the camera stores is 1616 x 1080; the pair is written rows first.
constexpr std::uint32_t kPreviewRows = 1080;
constexpr std::uint32_t kPreviewColumns = 1616;
constexpr std::uint32_t kB04CValue = 10;

// Places patches into the MakerNote data block, whose first byte lies at
// output offset `base`. An entry's place in the block is its (relocated)
// value minus `base`; a patch that would fall outside the block fails, and so
// does one on an entry that kept the source's value (`kept`: it names bytes
// outside the block, whatever that value comes to in the output).
class MakerNotePatcher {
 public:
  MakerNotePatcher(const IfdBlock& directory, std::span<std::uint8_t> data, std::uint32_t base,
                   const std::vector<std::uint32_t>& kept)
      : directory_(directory), data_(data), base_(base), kept_(kept) {}

  [[nodiscard]] std::uint8_t* Place(std::uint16_t tag, std::size_t length) const {
    const IfdEntry* entry = directory_.FindEntry(tag);
    if (!entry) return nullptr;
    const auto index = static_cast<std::uint32_t>(entry - directory_.entries.data());
    if (std::binary_search(kept_.begin(), kept_.end(), index)) return nullptr;
    const std::uint32_t place = entry->value - base_;
    if (!RangeFits(place, length, data_.size())) return nullptr;
    return data_.data() + place;
  }
  [[nodiscard]] bool Zero(std::uint16_t tag, std::size_t length) const {
    std::uint8_t* p = Place(tag, length);
    if (p) std::memset(p, 0, length);
    return p != nullptr;
  }
  [[nodiscard]] bool Pair(std::uint16_t tag, std::uint32_t first, std::uint32_t second) const {
    std::uint8_t* p = Place(tag, 8);
    if (!p) return false;
    StoreU32(p, first);
    StoreU32(p + 4, second);
    return true;
  }

 private:
  const IfdBlock& directory_;
  std::span<std::uint8_t> data_;
  std::uint32_t base_;
  const std::vector<std::uint32_t>& kept_;
};

// One string of the rebuilt IFD1: Make, Model, Software or DateTime bytes,
// terminating NUL included. A string of 4 bytes or fewer lies in the entry's
// own value field; a longer one is read from where the value points.
bool ReadIfd0String(SourceFile& source, const IfdEntry& entry, std::vector<std::uint8_t>& out) {
  if (entry.count <= 4) {
    std::uint8_t field[4];
    StoreU32(field, entry.value);
    out.insert(out.end(), field, field + entry.count);
    return true;
  }
  std::vector<std::uint8_t> bytes;
  source.Seek(entry.value);
  if (!source.ReadBytes(entry.count, bytes)) return false;
  out.insert(out.end(), bytes.begin(), bytes.end());
  return true;
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  std::uint8_t bytes[4];
  StoreU32(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

// The rebuilt IFD1's fixed data: a blank image description and 72/1 pixels
// per unit for X and Y resolution.
constexpr std::uint32_t kDescriptionSize = kRebuiltIfd1DescriptionSize;
constexpr std::uint32_t kResolution = 72;
constexpr std::uint32_t kRationalSize = type::kRationalSize;
// Values of the rebuilt IFD1's fixed entries.
constexpr std::uint32_t kReducedResolutionImage = 1;  // NewSubfileType
constexpr std::uint32_t kJpegCompression = 1;  // Compression, as the camera's own IFD1 has it
constexpr std::uint32_t kInch = 2;             // ResolutionUnit
constexpr std::uint32_t kCoSited = 2;          // YCbCrPositioning

}  // namespace

bool RebuildWriter::PatchMakerNoteData(const IfdBlock& makerNote, std::span<std::uint8_t> data,
                                       std::uint32_t newMakerNoteOffset) const {
  const std::uint32_t base = newMakerNoteOffset + kMakerNoteHeaderSize +
                             static_cast<std::uint32_t>(makerNote.TableSize());
  const MakerNotePatcher patcher(makerNote, data, base, kept_.makerNoteEntries);

  const IfdEntry* modelCode = makerNote.FindEntry(tag::kModelCode);
  if (!modelCode) return Fail(ReasonId::kNoModelCode);
  const FullSize fullSize = LookupFullSize(modelCode->value, layout_->rawImageWidth);

  const IfdEntry* styleIndex = makerNote.FindEntry(tag::kStyleIndex);
  if (!styleIndex || styleIndex->value > kLastStyleIndex) {
    return Fail(ReasonId::kNoPictureStyle);
  }
  const std::string_view name = styleNames[styleIndex->value];
  std::uint8_t* styleName = patcher.Place(tag::kStyleName, name.size() + 1);
  if (!styleName) return Fail(kPatchOutside);
  std::memcpy(styleName, name.data(), name.size());
  styleName[name.size()] = 0;

  // 0x202F is cleared only where it exists: a 4-byte 0 and a 2-byte 0.
  if (!patcher.Zero(tag::kClearedB02A, 8) || !patcher.Zero(tag::kCleared2014, 8) ||
      (makerNote.FindEntry(tag::kCleared202F) && !patcher.Zero(tag::kCleared202F, 6)) ||
      !patcher.Pair(tag::kFullSize, fullSize.first, fullSize.second) ||
      !patcher.Pair(tag::kPreviewSize, kPreviewRows, kPreviewColumns) ||
      !patcher.Pair(tag::kB04C, kB04CValue, kB04CValue)) {
    return Fail(kPatchOutside);
  }
  return true;
}

// Output: the 12 header bytes, the relocated directory, the patched data.
// Nothing is written unless the patch succeeded.
bool RebuildWriter::WritePatchedMakerNote() {
  const SourceLayout& plan = *layout_;
  std::uint8_t header[kMakerNoteHeaderSize];
  IfdBlock directory;
  if (!ReadRelocatedMakerNote(header, directory)) return false;
  std::vector<std::uint8_t> data;
  if (!source_->ReadBytes(plan.makerNoteDataSize, data)) return Fail(ReasonId::kMakerNotePastEnd);
  if (!PatchMakerNoteData(directory, data, plan.newMakerNoteOffset)) return false;
  return output_->Write(header, sizeof header) && directory.WriteTo(*output_) &&
         output_->Write(data.data(), data.size());
}

IfdBlock BuildInteropIfd() {
  constexpr std::uint8_t kIndex[4] = {'R', '0', '3', 0};
  constexpr std::uint8_t kVersion[4] = {'0', '1', '0', '0'};
  IfdBlock interop;
  interop.entries = {
      {tag::kInteropIndex, type::kAscii, 4, LoadU32(kIndex)},
      {tag::kInteropVersion, type::kUndefined, 4, LoadU32(kVersion)},
  };
  static_assert(kInteropEntryCount == 2);
  return interop;
}

bool RebuildWriter::WriteNewInterop() {
  if (!PadTo(layout_->newInteropOffset)) return false;
  return BuildInteropIfd().WriteTo(*output_);
}

bool RebuildWriter::BuildIfd1(IfdBlock& ifd1, const IfdBlock& ifd0, std::uint32_t newIfd1Offset,
                              std::vector<std::uint8_t>& data) {
  const IfdEntry* make = ifd0.FindEntry(tag::kMake);
  const IfdEntry* model = ifd0.FindEntry(tag::kModel);
  const IfdEntry* orientation = ifd0.FindEntry(tag::kOrientation);
  const IfdEntry* software = ifd0.FindEntry(tag::kSoftware);
  const IfdEntry* dateTime = ifd0.FindEntry(tag::kDateTime);
  if (!make || !model || !orientation || !software || !dateTime) {
    return Fail(ReasonId::kIfd0LacksTags);
  }

  // The block must be exactly what the plan reserved before the thumbnail
  // (counts are summed in 64 bits here, so a wrapped plan is caught).
  const std::uint64_t dataSize = std::uint64_t{kDescriptionSize} + 2 * kRationalSize + make->count +
                                 model->count + software->count + dateTime->count;
  if (kRebuiltIfd1TableSize + dataSize != layout_->ifd1BlockSize) {
    return Fail(ReasonId::kIfd1DoesNotFit);
  }

  const std::uint32_t d = newIfd1Offset + kRebuiltIfd1TableSize;
  std::uint32_t running = 0;
  const auto next = [&](std::uint32_t size) {
    const std::uint32_t at = d + running;
    running += size;
    return at;
  };
  ifd1.entries.clear();
  ifd1.entries.push_back({tag::kNewSubfileType, type::kLong, 1, kReducedResolutionImage});
  ifd1.entries.push_back({tag::kCompression, type::kShort, 1, kJpegCompression});
  ifd1.entries.push_back({tag::kImageDescription, type::kAscii, kDescriptionSize, next(kDescriptionSize)});
  ifd1.entries.push_back({tag::kMake, make->type, make->count, next(make->count)});
  ifd1.entries.push_back({tag::kModel, model->type, model->count, next(model->count)});
  ifd1.entries.push_back(*orientation);
  ifd1.entries.push_back({tag::kXResolution, type::kRational, 1, next(kRationalSize)});
  ifd1.entries.push_back({tag::kYResolution, type::kRational, 1, next(kRationalSize)});
  ifd1.entries.push_back({tag::kResolutionUnit, type::kShort, 1, kInch});
  ifd1.entries.push_back({tag::kSoftware, software->type, software->count, next(software->count)});
  ifd1.entries.push_back({tag::kDateTime, dateTime->type, dateTime->count, next(dateTime->count)});
  ifd1.entries.push_back({tag::kJpegOffset, type::kLong, 1, layout_->thumbnailOffset});
  ifd1.entries.push_back({tag::kJpegLength, type::kLong, 1, layout_->thumbnailLength});
  ifd1.entries.push_back({tag::kYCbCrPositioning, type::kShort, 1, kCoSited});
  ifd1.nextOffset = 0;

  data.assign(kDescriptionSize, 0);
  // The strings come from the source, so no more than it holds is reserved.
  data.reserve(static_cast<std::size_t>(std::min(dataSize, source_->Size())));
  if (!ReadIfd0String(*source_, *make, data) || !ReadIfd0String(*source_, *model, data)) {
    return Fail(kStringPastEnd);
  }
  AppendU32(data, kResolution);
  AppendU32(data, 1);
  AppendU32(data, kResolution);
  AppendU32(data, 1);
  if (!ReadIfd0String(*source_, *software, data) || !ReadIfd0String(*source_, *dateTime, data)) {
    return Fail(kStringPastEnd);
  }
  return true;
}

// The new IFD1 goes exactly where the interoperability IFD ended, which the
// plan made newIfd1Offset; the thumbnail follows it directly.
bool RebuildWriter::WriteNewIfd1() {
  IfdBlock ifd0;
  if (!ifd0.ReadAt(*source_, layout_->ifd0Offset)) return Fail(ReasonId::kIfd0PastEnd);
  IfdBlock ifd1;
  std::vector<std::uint8_t> data;
  if (!BuildIfd1(ifd1, ifd0, layout_->newIfd1Offset, data)) return false;
  if (output_->Tell() != layout_->newIfd1Offset) {
    return Fail(ReasonId::kBlocksOverlap);
  }
  return ifd1.WriteTo(*output_) && output_->Write(data.data(), data.size());
}

}  // namespace mendora
