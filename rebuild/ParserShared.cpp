#include "rebuild/ParserShared.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <type_traits>

#include "io/LittleEndian.h"
#include "io/PathRules.h"
#include "io/SourceFile.h"
#include "tiff/Tags.h"

namespace mendora {
namespace {

// Byte offsets inside an IFD0 that lies at offset 8: the entry with index g
// starts at 8 + 2 + 12g; its count field is 4 bytes in, its value field 8.
constexpr std::uint32_t kIfd0CountFieldBase = kIfd0Offset + kIfdCountSize + kIfdEntryCountField;
// For the entry with index 3 this gives 8 + 2 + 8 = 18, plus 12 * 3 = 36, so its value field
// starts at byte 54.
constexpr std::uint32_t kIfd0ValueFieldBase = kIfd0Offset + kIfdCountSize + kIfdEntryValueField;

bool ReadHeader(SourceFile& source, SourceLayout& layout, Refusal& refusal) {
  if (!source.ReadExact(layout.header, kTiffHeaderSize)) {
    return refusal(ReasonId::kShorterThanHeader);
  }
  if (!IsLittleEndianTiff(layout.header)) {
    return refusal(ReasonId::kNotLittleEndianTiff);
  }
  return true;
}

bool ReadIfd0Pointers(const IfdBlock& ifd0, SourceLayout& layout, Refusal& refusal) {
  const IfdEntry* subIfds = ifd0.FindEntry(tag::kSubIfds);
  const IfdEntry* exif = ifd0.FindEntry(tag::kExifIfd);
  const IfdEntry* printIm = ifd0.FindEntry(tag::kPrintIm);
  if (!subIfds) return refusal(ReasonId::kIfd0NoSubIfd);
  if (!exif) return refusal(ReasonId::kIfd0NoExif);
  if (!printIm) return refusal(ReasonId::kIfd0NoPrintIm);
  layout.subIfdOffset = subIfds->value;
  layout.exifOffset = exif->value;
  layout.printImOffset = printIm->value;
  layout.printImCount = printIm->count;
  const IfdEntry* gps = ifd0.FindEntry(tag::kGpsIfd);
  if (gps && gps->count == 0) {
    // A GPS pointer without a value: the tail step turns it into count 1,
    // value 0 in the output, where IFD0 has kept its place.
    const auto g = static_cast<std::uint32_t>(ifd0.GpsEntryIndex());
    layout.gpsEntryEmpty = true;
    layout.gpsCountFieldPos = kIfd0CountFieldBase + kIfdEntrySize * g;
    layout.gpsValueFieldPos = kIfd0ValueFieldBase + kIfdEntrySize * g;
  }
  return true;
}

bool ReadExifAndMakerNote(SourceFile& source, SourceLayout& layout, Refusal& refusal) {
  IfdBlock exif;
  if (!exif.ReadAt(source, layout.exifOffset)) {
    return refusal(ReasonId::kExifPastEnd);
  }
  const BlockExtent exifExtent = MeasureBlock(exif, layout.exifOffset, 0);
  layout.exifBlockSize = exifExtent.blockSize;
  layout.exifDataSize = exifExtent.dataSize;

  const IfdEntry* makerNote = exif.FindEntry(tag::kMakerNote);
  const IfdEntry* interop = exif.FindEntry(tag::kInteropIfd);
  if (!makerNote) return refusal(ReasonId::kExifNoMakerNote);
  if (!interop) return refusal(ReasonId::kExifNoInterop);
  layout.makerNoteOffset = makerNote->value;
  layout.interopOffset = interop->value;

  // The header is carried over by the MakerNote step; here it must only be
  // there.
  source.Seek(layout.makerNoteOffset);
  std::uint8_t header[kMakerNoteHeaderSize];
  IfdBlock directory;
  if (!source.ReadExact(header, sizeof header) || !directory.ReadFrom(source)) {
    return refusal(ReasonId::kMakerNotePastEnd);
  }
  const BlockExtent extent = MeasureBlock(directory, layout.makerNoteOffset, kMakerNoteHeaderSize);
  layout.makerNoteBlockSize = extent.blockSize;
  layout.makerNoteDataSize = extent.dataSize;
  return true;
}

bool ReadPrivateRawIfdOffset(SourceFile& source, const IfdBlock& ifd0, SourceLayout& layout,
                             Refusal& refusal) {
  const IfdEntry* privateData = ifd0.FindEntry(tag::kDngPrivateData);
  if (!privateData) return refusal(ReasonId::kIfd0NoPrivateData);
  layout.privateDataOffset = privateData->value;
  IfdBlock privateDirectory;
  if (!privateDirectory.ReadAt(source, layout.privateDataOffset)) {
    return refusal(ReasonId::kPrivateDataPastEnd);
  }
  const IfdEntry* rawIfd = privateDirectory.FindEntry(tag::kRawIfdPointer);
  if (!rawIfd) return refusal(ReasonId::kPrivateDataNoRawIfd);
  layout.privateRawIfdOffset = rawIfd->value + tag::kRawIfdPrefixSize;  // wraps like the file's offsets
  return true;
}

}  // namespace

BlockExtent MeasureBlock(const IfdBlock& directory, std::uint32_t offset,
                         std::uint32_t headerSize) {
  // The sums are kept in 64 bits so that a table close to the 4 GiB limit does not wrap to a small
  // end and pass the comparison below.
  const std::uint64_t tableBytes = headerSize + directory.TableSize();
  const std::uint64_t tableEnd = offset + tableBytes;
  const std::uint32_t dataEnd = directory.DataEnd();
  if (dataEnd == 0 || dataEnd < tableEnd) {
    return {static_cast<std::uint32_t>(tableBytes), 0};
  }
  // Cannot wrap, since dataEnd is at least tableEnd here. With offset 1000, a 12-byte header, a
  // 30-byte table and dataEnd 1100, the table ends at 1042, the block is 100 bytes and its data
  // 58.
  const std::uint32_t blockSize = dataEnd - offset;
  return {blockSize, static_cast<std::uint32_t>(blockSize - tableBytes)};
}


bool ParseSharedBlocks(SourceFile& source, SourceLayout& layout, IfdBlock& ifd0,
                       Refusal& refusal) {
  if (!ReadHeader(source, layout, refusal)) return false;
  // IFD0 is read right after the header, at offset 8.
  if (!ifd0.ReadFrom(source)) return refusal(ReasonId::kIfd0PastEnd);
  if (ifd0.entries.empty()) return refusal(ReasonId::kIfd0NoEntries);
  layout.ifd0Offset = kIfd0Offset;
  layout.ifd1Offset = ifd0.nextOffset;
  return ReadIfd0Pointers(ifd0, layout, refusal) && ReadExifAndMakerNote(source, layout, refusal) &&
         ReadPrivateRawIfdOffset(source, ifd0, layout, refusal);
}

bool IsZemPath(const std::filesystem::path& path) {
  const NativeView text = path.native();
  // Characters, not code units: UTF-8 continuation bytes (10xxxxxx) and the
  // second halves of UTF-16 surrogate pairs do not count.
  const auto characters = std::count_if(text.begin(), text.end(), [](NativeChar c) {
    const auto unit = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<NativeChar>>(c));
    // In UTF-8 a name such as "é.zem" takes 6 bytes but counts as 5 characters, so it is turned
    // down, while "ab.zem" counts 6 and passes.
    return sizeof(NativeChar) == 1 ? (unit & 0xC0) != 0x80 : (unit & 0xFC00) != 0xDC00;
  });
  constexpr std::ptrdiff_t kMinimumLength = 6;  // longer than 5 characters
  constexpr std::string_view kZem = ".zem";
  // The length tests come first so that the start given to substr cannot wrap below zero.
  return characters >= kMinimumLength && text.size() >= kZem.size() &&
         ExtensionIs(text.substr(text.size() - kZem.size()), kZem);
}

bool ScanPrivateRawIfd(SourceFile& source, SourceLayout& layout, Refusal& refusal) {
  IfdBlock rawIfd;
  if (!rawIfd.ReadAt(source, layout.privateRawIfdOffset)) {
    return refusal(ReasonId::kRawIfdPastEnd);
  }
  for (std::uint32_t k = 0; k < rawIfd.Count(); ++k) {
    const std::uint32_t position = layout.privateRawIfdOffset + kIfdCountSize + kIfdEntrySize * k;
    if (rawIfd.entries[k].tag == tag::kCfaPattern) {
      layout.hasCfaPatternEntry = true;
      layout.cfaPatternEntryPos = position;
    } else if (rawIfd.entries[k].tag == tag::kSamplesPerPixel) {
      layout.samplesPerPixelEntryPos = position;
    }
  }
  return true;
}

std::unique_ptr<SourceLayout> ParseSourceAt(
    const std::filesystem::path& path, std::string_view* reason,
    std::unique_ptr<SourceLayout> (*parse)(RepairSource source, std::string_view* reason)) {
  const std::unique_ptr<SourceFile> file = SourceFile::Open(path);
  if (!file) {
    if (reason != nullptr) *reason = kCannotOpenReason;
    return nullptr;
  }
  // The file is closed when this function returns, so the reference inside RepairSource holds only
  // while the parser runs.
  return parse(RepairSource{*file, path}, reason);
}

}  // namespace mendora
