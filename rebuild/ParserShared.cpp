#include "rebuild/ParserShared.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "io/LittleEndian.h"
#include "io/SourceFile.h"
#include "tiff/Tags.h"

namespace mendora {
namespace {

constexpr std::uint8_t kLittleEndianMark = 'I';

// Byte offsets inside an IFD0 that lies at offset 8: the entry with index g
// starts at 8 + 2 + 12g; its count field is 4 bytes in, its value field 8.
constexpr std::uint32_t kIfd0CountFieldBase = kIfd0Offset + kIfdCountSize + kIfdEntryCountField;
constexpr std::uint32_t kIfd0ValueFieldBase = kIfd0Offset + kIfdCountSize + kIfdEntryValueField;

bool ReadHeader(SourceFile& source, SourceLayout& layout) {
  if (!source.ReadExact(layout.header, kTiffHeaderSize)) return false;
  return layout.header[0] == kLittleEndianMark && layout.header[1] == kLittleEndianMark;
}

bool ReadIfd0Pointers(const IfdBlock& ifd0, SourceLayout& layout) {
  const IfdEntry* subIfds = ifd0.FindEntry(tag::kSubIfds);
  const IfdEntry* exif = ifd0.FindEntry(tag::kExifIfd);
  const IfdEntry* printIm = ifd0.FindEntry(tag::kPrintIm);
  if (!subIfds || !exif || !printIm) return false;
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

bool ReadExifAndMakerNote(SourceFile& source, SourceLayout& layout) {
  IfdBlock exif;
  if (!exif.ReadAt(source, layout.exifOffset)) return false;
  const BlockExtent exifExtent = MeasureBlock(exif, layout.exifOffset, 0);
  layout.exifBlockSize = exifExtent.blockSize;
  layout.exifDataSize = exifExtent.dataSize;

  const IfdEntry* makerNote = exif.FindEntry(tag::kMakerNote);
  const IfdEntry* interop = exif.FindEntry(tag::kInteropIfd);
  if (!makerNote || !interop) return false;
  layout.makerNoteOffset = makerNote->value;
  layout.interopOffset = interop->value;

  // The header is carried over by the MakerNote step; here it must only be
  // there.
  source.Seek(layout.makerNoteOffset);
  std::uint8_t header[kMakerNoteHeaderSize];
  if (!source.ReadExact(header, sizeof header)) return false;
  IfdBlock directory;
  if (!directory.ReadFrom(source)) return false;
  const BlockExtent extent = MeasureBlock(directory, layout.makerNoteOffset, kMakerNoteHeaderSize);
  layout.makerNoteBlockSize = extent.blockSize;
  layout.makerNoteDataSize = extent.dataSize;
  return true;
}

bool ReadPrivateRawIfdOffset(SourceFile& source, const IfdBlock& ifd0, SourceLayout& layout) {
  const IfdEntry* privateData = ifd0.FindEntry(tag::kDngPrivateData);
  if (!privateData) return false;
  layout.privateDataOffset = privateData->value;
  IfdBlock privateDirectory;
  if (!privateDirectory.ReadAt(source, layout.privateDataOffset)) return false;
  const IfdEntry* rawIfd = privateDirectory.FindEntry(tag::kRawIfdPointer);
  if (!rawIfd) return false;
  layout.privateRawIfdOffset = rawIfd->value + tag::kRawIfdPrefixSize;  // wraps like the file's offsets
  return true;
}

}  // namespace

BlockExtent MeasureBlock(const IfdBlock& directory, std::uint32_t offset,
                         std::uint32_t headerSize) {
  const std::uint64_t tableBytes = headerSize + directory.TableSize();
  const std::uint64_t tableEnd = offset + tableBytes;
  const std::uint32_t dataEnd = directory.DataEnd();
  if (dataEnd == 0 || dataEnd < tableEnd) {
    return {static_cast<std::uint32_t>(tableBytes), 0};
  }
  const std::uint32_t blockSize = dataEnd - offset;
  return {blockSize, static_cast<std::uint32_t>(blockSize - tableBytes)};
}


bool ParseSharedBlocks(SourceFile& source, SourceLayout& layout, IfdBlock& ifd0) {
  if (!ReadHeader(source, layout)) return false;
  // IFD0 is read right after the header, at offset 8.
  if (!ifd0.ReadFrom(source) || ifd0.entries.empty()) return false;
  layout.ifd0Offset = kIfd0Offset;
  layout.ifd1Offset = ifd0.nextOffset;
  return ReadIfd0Pointers(ifd0, layout) && ReadExifAndMakerNote(source, layout) &&
         ReadPrivateRawIfdOffset(source, ifd0, layout);
}

bool IsZemPath(const std::filesystem::path& path) {
  const std::string text = path.string();
  // Characters, not bytes: UTF-8 continuation bytes (10xxxxxx) do not count.
  const auto characters = std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  constexpr std::ptrdiff_t kMinimumLength = 6;  // longer than 5 characters
  if (characters < kMinimumLength) return false;
  std::string extension = text.substr(text.size() - 4);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".zem";
}

bool ScanPrivateRawIfd(SourceFile& source, SourceLayout& layout) {
  IfdBlock rawIfd;
  if (!rawIfd.ReadAt(source, layout.privateRawIfdOffset)) return false;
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

}  // namespace mendora
