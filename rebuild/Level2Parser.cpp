#include "rebuild/Level2Parser.h"

#include "io/SourceFile.h"
#include "tiff/IfdBlock.h"
#include "rebuild/ParserShared.h"
#include "tiff/Tags.h"

namespace mendora {
namespace {

// Level 2 reads the whole raw-image directory: the MakerNote patch needs its
// width.
bool ReadRawImageSize(SourceFile& source, SourceLayout& layout, Refusal& refusal) {
  IfdBlock rawIfd;
  if (!rawIfd.ReadAt(source, layout.privateRawIfdOffset) || rawIfd.Count() != kRawIfdEntryCount) {
    return refusal(ReasonId::kNoRawIfd);
  }
  const IfdEntry* width = rawIfd.FindEntry(tag::kImageWidth);
  const IfdEntry* length = rawIfd.FindEntry(tag::kImageLength);
  if (!width || !length) return refusal(ReasonId::kRawIfdNoImageSize);
  // The value field as stored, whatever the type. The length is not used,
  // but a raw-image directory without it is not one these cameras write.
  layout.rawImageWidth = width->value;
  return true;
}

void PlanOutput(SourceLayout& layout) {
  layout.removedSpan = layout.exifOffset - layout.printImCount - layout.printImOffset;
  layout.newExifOffset = layout.printImOffset + layout.printImCount;
  layout.newMakerNoteOffset = layout.newExifOffset + layout.exifBlockSize;
  layout.newInteropOffset = layout.newMakerNoteOffset + layout.makerNoteBlockSize;
  layout.newIfd1Offset = layout.newInteropOffset + layout.interopBlockSize;
  layout.thumbnailOffset = layout.newIfd1Offset + layout.ifd1BlockSize;
  layout.thumbnailLength = layout.privateDataOffset - layout.thumbnailOffset;
}

}  // namespace

std::uint32_t RebuiltIfd1BlockSize(const IfdBlock& ifd0) noexcept {
  std::uint32_t size = kRebuiltIfd1FixedSize;
  for (std::uint16_t t : {tag::kMake, tag::kModel, tag::kSoftware, tag::kDateTime}) {
    const IfdEntry* entry = ifd0.FindEntry(t);
    if (!entry) return 0;
    size += entry->count;  // the strings' byte counts, terminating NULs included
  }
  return size;
}

std::unique_ptr<SourceLayout> ParseLevel2Source(RepairSource source, std::string_view* reason) {
  Refusal refusal(reason);
  SourceFile& file = source.file;
  file.Seek(0);
  auto layout = std::make_unique<SourceLayout>();
  IfdBlock ifd0;
  if (!ParseSharedBlocks(file, *layout, ifd0, refusal)) return nullptr;
  layout->gpsOffset = 0;  // a GPS IFD is never carried over at level 2
  layout->newGpsOffset = 0;
  layout->interopBlockSize = kInteropSlotSize;
  layout->ifd1BlockSize = RebuiltIfd1BlockSize(ifd0);
  // Wraps to 0xFFFFFF52 when IFD0 lacks one of the four strings; the IFD1
  // step then fails before it would use it.
  layout->ifd1DataSize = layout->ifd1BlockSize - kRebuiltIfd1TableSize;
  if (!ReadRawImageSize(file, *layout, refusal)) return nullptr;
  PlanOutput(*layout);
  // The thumbnail room must end where the private data begins; a plan that
  // starts it beyond would have the new JPEG overwrite the private data's
  // place in the output.
  if (layout->thumbnailOffset > layout->privateDataOffset) {
    refusal(ReasonId::kBlocksIntoPrivateData);
    return nullptr;
  }
  if (IsZemPath(source.path) && !ScanPrivateRawIfd(file, *layout, refusal)) return nullptr;
  return layout;
}

std::unique_ptr<SourceLayout> ParseLevel2Source(const std::filesystem::path& path,
                                                std::string_view* reason) {
  return ParseSourceAt(path, reason, ParseLevel2Source);
}

}  // namespace mendora
