#include "rebuild/RepairCheck.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "io/LittleEndian.h"
#include "io/SourceFile.h"
#include "probe/FileProbe.h"
#include "tiff/IfdBlock.h"
#include "tiff/Tags.h"
#include "thumbnail/ThumbnailJpeg.h"
#include "thumbnail/ThumbnailRaster.h"

namespace mendora {
namespace {

// The thumbnail the repair wrote is a 160 x 120 JPEG of some kilobytes; the
// area IFD1 names may be longer (the rest of it keeps the source's bytes).
// Only this much of the area is read to decode it, so a hostile area length
// cannot make the check read a whole raw file into memory.
constexpr std::uint32_t kThumbnailReadLimit = 1024 * 1024;

class RepairReader {
 public:
  explicit RepairReader(SourceFile& file) : file_(file) {}

  [[nodiscard]] bool Inside(std::uint64_t offset, std::uint64_t length) const noexcept {
    return RangeFits(offset, length, file_.Size());
  }

  // The directory at `offset`, with every out-of-line value inside the file.
  [[nodiscard]] bool ReadDirectory(std::uint32_t offset, IfdBlock& directory) {
    file_.Seek(offset);
    if (!directory.ReadFrom(file_)) return false;
    return std::all_of(directory.entries.begin(), directory.entries.end(),
                       [this](const IfdEntry& entry) { return ValueInside(entry); });
  }

  // Every strip that the StripOffsets and StripByteCounts of `directory`
  // name lies inside the file (a directory without strips passes).
  [[nodiscard]] bool StripsInside(const IfdBlock& directory) {
    const IfdEntry* offsets = directory.FindEntry(tag::kStripOffsets);
    const IfdEntry* counts = directory.FindEntry(tag::kStripByteCounts);
    if (offsets == nullptr && counts == nullptr) return true;
    if (offsets == nullptr || counts == nullptr || offsets->count != counts->count) return false;
    for (std::uint32_t i = 0; i < offsets->count; ++i) {
      const auto offset = ArrayValue(*offsets, i);
      const auto length = ArrayValue(*counts, i);
      if (!offset || !length || !Inside(*offset, *length)) return false;
    }
    return true;
  }

  [[nodiscard]] bool ThumbnailDecodes(const IfdBlock& ifd1) {
    const IfdEntry* offset = ifd1.FindEntry(tag::kJpegOffset);
    const IfdEntry* length = ifd1.FindEntry(tag::kJpegLength);
    if (offset == nullptr || length == nullptr || !Inside(offset->value, length->value)) {
      return false;
    }
    std::vector<std::uint8_t> jpeg;
    file_.Seek(offset->value);
    if (!file_.ReadBytes(std::min(length->value, kThumbnailReadLimit), jpeg)) return false;
    return JpegDecodesTo(jpeg.data(), jpeg.size(), kThumbnailWidth, kThumbnailHeight);
  }

 private:
  [[nodiscard]] bool ValueInside(const IfdEntry& entry) const noexcept {
    if (!IsOutOfLine(entry)) return true;
    // The size without 32-bit wrapping: a count that wraps is a value that
    // does not fit.
    const IfdEntry one{entry.tag, entry.type, 1, 0};
    const std::uint64_t size = std::uint64_t{*ValueByteSize(one)} * entry.count;
    return Inside(entry.value, size);
  }

  // Element `index` of a SHORT or LONG array entry: in the entry itself when
  // it fits there, else at its value offset (known to lie inside the file).
  [[nodiscard]] std::optional<std::uint32_t> ArrayValue(const IfdEntry& entry,
                                                        std::uint32_t index) {
    if (entry.type != type::kShort && entry.type != type::kLong) return std::nullopt;
    const std::uint32_t width = entry.type == type::kShort ? type::kShortSize : type::kLongSize;
    std::uint8_t bytes[4] = {};
    if (IsOutOfLine(entry)) {
      file_.Seek(std::uint64_t{entry.value} + std::uint64_t{width} * index);
      if (!file_.ReadExact(bytes, width)) return std::nullopt;
    } else {
      StoreU32(bytes, entry.value);
      if (std::uint64_t{width} * (index + 1) > sizeof bytes) return std::nullopt;
      std::copy_n(bytes + width * index, width, bytes);
    }
    return width == 2 ? LoadU16(bytes) : LoadU32(bytes);
  }

  SourceFile& file_;
};

}  // namespace

std::string_view FindRepairFault(SourceFile& repaired) {
  const std::unique_ptr<FileProbe> probe = FileProbe::Read(repaired, {});
  if (!probe || !probe->InSoundOrder()) return "the repaired copy is not in the sound order";

  RepairReader reader(repaired);
  IfdBlock ifd0;
  if (!reader.ReadDirectory(kIfd0Offset, ifd0)) {
    return "the repaired copy's IFD0 runs past its end";
  }
  const IfdEntry* preview = ifd0.FindEntry(tag::kJpegOffset);
  const IfdEntry* previewLength = ifd0.FindEntry(tag::kJpegLength);
  if (preview != nullptr && previewLength != nullptr &&
      !reader.Inside(preview->value, previewLength->value)) {
    return "the repaired copy's preview lies past its end";
  }

  IfdBlock exif;
  if (!reader.ReadDirectory(probe->ExifOffset(), exif)) {
    return "the repaired copy's Exif IFD runs past its end";
  }
  if (const IfdEntry* makerNote = exif.FindEntry(tag::kMakerNote)) {
    IfdBlock directory;
    if (!reader.ReadDirectory(makerNote->value, directory)) {
      return "the repaired copy's MakerNote runs past its end";
    }
  }
  if (const IfdEntry* interop = exif.FindEntry(tag::kInteropIfd)) {
    IfdBlock directory;
    if (!reader.ReadDirectory(interop->value, directory)) {
      return "the repaired copy's interoperability IFD runs past its end";
    }
  }
  if (const IfdEntry* gps = ifd0.FindEntry(tag::kGpsIfd); gps != nullptr && gps->value != 0) {
    IfdBlock directory;
    if (!reader.ReadDirectory(gps->value, directory)) {
      return "the repaired copy's GPS IFD runs past its end";
    }
  }
  IfdBlock raw;
  if (!reader.ReadDirectory(probe->SubIfdOffset(), raw)) {
    return "the repaired copy's raw-image directory runs past its end";
  }
  if (!reader.StripsInside(raw)) return "the repaired copy's raw data lies past its end";

  IfdBlock ifd1;
  if (!reader.ReadDirectory(ifd0.nextOffset, ifd1)) {
    return "the repaired copy's IFD1 runs past its end";
  }
  if (!reader.ThumbnailDecodes(ifd1)) {
    return "the repaired copy's thumbnail does not decode to 160 x 120";
  }
  return {};
}

}  // namespace mendora
