#include "rebuild/Level1Parser.h"

#include "io/LittleEndian.h"
#include "io/SourceFile.h"
#include "tiff/IfdBlock.h"
#include "rebuild/ParserShared.h"
#include "tiff/Tags.h"

namespace mendora {
namespace {

bool ReadGps(SourceFile& source, const IfdBlock& ifd0, SourceLayout& layout, Refusal& refusal) {
  const IfdEntry* gps = ifd0.FindEntry(tag::kGpsIfd);
  if (!gps || gps->count == 0) return true;  // no GPS block (an empty entry is patched later)
  layout.gpsOffset = gps->value;
  if (layout.gpsOffset == 0) return true;
  IfdBlock directory;
  if (!directory.ReadAt(source, layout.gpsOffset)) {
    return refusal(ReasonId::kGpsPastEnd);
  }
  const BlockExtent extent = MeasureBlock(directory, layout.gpsOffset, 0);
  layout.gpsBlockSize = extent.blockSize;
  layout.gpsDataSize = extent.dataSize;
  return true;
}

// An interoperability IFD of more than two entries is planned with its real
// size, so that IFD1 still lands where IFD0's next offset will point. When
// its count cannot be read the slot keeps its usual size and the
// interoperability step reports the unreadable directory.
void PlanInteropSlot(SourceFile& source, SourceLayout& layout) {
  layout.interopBlockSize = kInteropSlotSize;
  source.Seek(layout.interopOffset);
  std::uint8_t countBytes[kIfdCountSize];
  if (!source.ReadExact(countBytes, sizeof countBytes)) return;
  const std::uint64_t tableSize = IfdTableSize(LoadU16(countBytes));
  if (tableSize > kInteropSlotSize) layout.interopBlockSize = static_cast<std::uint32_t>(tableSize);
}

bool ReadIfd1(SourceFile& source, SourceLayout& layout, Refusal& refusal) {
  IfdBlock ifd1;
  if (!ifd1.ReadAt(source, layout.ifd1Offset)) return refusal(ReasonId::kIfd1PastEnd);
  const BlockExtent extent = MeasureBlock(ifd1, layout.ifd1Offset, 0);
  layout.ifd1BlockSize = extent.blockSize;
  layout.ifd1DataSize = extent.dataSize;
  const IfdEntry* jpegOffset = ifd1.FindEntry(tag::kJpegOffset);
  const IfdEntry* jpegLength = ifd1.FindEntry(tag::kJpegLength);
  if (!jpegOffset || !jpegLength) return refusal(ReasonId::kIfd1NoThumbnail);
  layout.thumbnailOffset = jpegOffset->value;
  layout.thumbnailLength = jpegLength->value;
  // The zeros before the thumbnail area are the only bytes of the output whose
  // amount no source data backs; an area that starts beyond the end of the
  // source would have them fill gigabytes.
  if (layout.thumbnailOffset > source.Size()) {
    return refusal(ReasonId::kThumbnailAreaPastEnd);
  }
  return true;
}

// Only the count of the raw-image directory matters at level 1.
bool CheckRawIfdCount(SourceFile& source, const SourceLayout& layout, Refusal& refusal) {
  source.Seek(layout.privateRawIfdOffset);
  std::uint8_t countBytes[kIfdCountSize];
  if (!source.ReadExact(countBytes, sizeof countBytes) ||
      LoadU16(countBytes) != kRawIfdEntryCount) {
    return refusal(ReasonId::kNoRawIfd);
  }
  return true;
}

void PlanOutput(SourceLayout& layout) {
  layout.removedSpan = layout.exifOffset - layout.printImCount - layout.printImOffset;
  layout.newExifOffset = layout.printImOffset + layout.printImCount;
  layout.newMakerNoteOffset = layout.newExifOffset + layout.exifBlockSize;
  const std::uint32_t makerNoteEnd = layout.newMakerNoteOffset + layout.makerNoteBlockSize;
  if (layout.gpsOffset != 0) {
    layout.newGpsOffset = makerNoteEnd;
    layout.newInteropOffset = layout.newGpsOffset + layout.gpsBlockSize;
  } else {
    layout.newGpsOffset = 0;
    layout.newInteropOffset = makerNoteEnd;
  }
  layout.newIfd1Offset = layout.newInteropOffset + layout.interopBlockSize;

  // A thumbnail area that the rewritten IFD1 block would overlap starts
  // after it instead, shortened by the overlap. An overlap larger than the
  // area leaves no room at all (length 0, so no thumbnail fits and the
  // thumbnail step fails) rather than a wrapped, huge length that would let
  // the new JPEG run over whatever follows the area.
  const std::uint32_t ifd1End = layout.newIfd1Offset + layout.ifd1BlockSize;
  if (ifd1End > layout.thumbnailOffset) {
    const std::uint32_t overlap = ifd1End - layout.thumbnailOffset;
    layout.thumbnailLength = overlap < layout.thumbnailLength ? layout.thumbnailLength - overlap : 0;
    layout.thumbnailOffset = ifd1End;
  }
}

}  // namespace

std::unique_ptr<SourceLayout> ParseLevel1Source(RepairSource source, std::string_view* reason) {
  Refusal refusal(reason);
  SourceFile& file = source.file;
  file.Seek(0);
  auto layout = std::make_unique<SourceLayout>();
  IfdBlock ifd0;
  if (!ParseSharedBlocks(file, *layout, ifd0, refusal) ||
      !ReadGps(file, ifd0, *layout, refusal)) {
    return nullptr;
  }
  PlanInteropSlot(file, *layout);
  if (!ReadIfd1(file, *layout, refusal) || !CheckRawIfdCount(file, *layout, refusal)) {
    return nullptr;
  }
  PlanOutput(*layout);
  if (IsZemPath(source.path) && !ScanPrivateRawIfd(file, *layout, refusal)) return nullptr;
  return layout;
}

std::unique_ptr<SourceLayout> ParseLevel1Source(const std::filesystem::path& path,
                                                std::string_view* reason) {
  return ParseSourceAt(path, reason, ParseLevel1Source);
}

}  // namespace mendora
