#include "io/LittleEndian.h"
#include "io/SourceFile.h"
#include "thumbnail/Thumbnail.h"
#include "tiff/IfdBlock.h"
#include "tiff/Tags.h"

namespace mendora {

std::optional<std::vector<std::uint8_t>> ReadPreviewJpeg(SourceFile& source) {
  SourceFile* const file = &source;
  // The preview is named by the directory at offset 8, whatever the header's
  // own directory offset says: that is where the camera writes IFD0. Its
  // whole table must be there; the next offset does not matter.
  file->Seek(kIfd0Offset);
  IfdBlock ifd0;
  const IfdBlock::Extent extent = ifd0.ReadAvailable(*file);
  if (extent != IfdBlock::Extent::kTable && extent != IfdBlock::Extent::kWhole) {
    return std::nullopt;
  }
  // The first 513 and the first 514 entry; their types and counts do not
  // matter.
  const IfdEntry* offset = ifd0.FindEntry(tag::kJpegOffset);
  const IfdEntry* length = ifd0.FindEntry(tag::kJpegLength);
  if (offset == nullptr || length == nullptr || offset->value == 0 || length->value == 0) {
    return std::nullopt;
  }
  // A preview that runs past the end of the file is refused rather than
  // decoded from whatever part of it is there: its length field is wrong, so
  // its offset is not to be trusted either. Checked before anything is
  // allocated, so a bogus length never sizes a buffer.
  if (!RangeFits(offset->value, length->value, file->Size())) return std::nullopt;
  file->Seek(offset->value);
  std::vector<std::uint8_t> preview;
  if (!file->ReadBytes(length->value, preview)) return std::nullopt;
  return preview;
}

}  // namespace mendora
