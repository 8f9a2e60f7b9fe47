#include <algorithm>

#include "io/LittleEndian.h"
#include "io/SourceFile.h"
#include "thumbnail/Thumbnail.h"
#include "tiff/IfdBlock.h"
#include "tiff/Tags.h"

namespace mendora {

std::optional<std::vector<std::uint8_t>> ReadJpegNamedBy(SourceFile& file, std::uint64_t directory,
                                                         std::uint32_t maxBytes) {
  // The directory's whole table must be there; its next offset does not
  // matter.
  file.Seek(directory);
  IfdBlock ifd;
  const IfdBlock::Extent extent = ifd.ReadAvailable(file);
  if (extent != IfdBlock::Extent::kTable && extent != IfdBlock::Extent::kWhole) {
    return std::nullopt;
  }
  // The first 513 and the first 514 entry; their types and counts do not
  // matter.
  const IfdEntry* offset = ifd.FindEntry(tag::kJpegOffset);
  const IfdEntry* length = ifd.FindEntry(tag::kJpegLength);
  if (offset == nullptr || length == nullptr || offset->value == 0 || length->value == 0) {
    return std::nullopt;
  }
  // A JPEG that runs past the end of the file is refused rather than
  // decoded from whatever part of it is there: its length field is wrong, so
  // its offset is not to be trusted either. Checked before anything is
  // allocated, so a bogus length never sizes a buffer.
  if (!RangeFits(offset->value, length->value, file.Size())) return std::nullopt;
  file.Seek(offset->value);
  std::vector<std::uint8_t> jpeg;
  if (!file.ReadBytes(std::min(length->value, maxBytes), jpeg)) return std::nullopt;
  return jpeg;
}

std::optional<std::vector<std::uint8_t>> ReadPreviewJpeg(SourceFile& source) {
  // The preview is named by the directory at offset 8, whatever the header's
  // own directory offset says: that is where the camera writes IFD0.
  return ReadJpegNamedBy(source, kIfd0Offset);
}

}  // namespace mendora
