#pragma once
// The plan of a rebuild: where every block lies in the source, how large it
// is, and where it goes in the repaired output. A parser fills it once; the
// writer's steps only seek, copy and patch by it and never plan a position of
// their own. All values are 32-bit file offsets and sizes, computed with
// wrapping arithmetic exactly as the file's own offsets are.
//
// Output positions: newExifOffset, newMakerNoteOffset, newGpsOffset,
// newInteropOffset, newIfd1Offset, thumbnailOffset. The four *Pos fields are
// the same in source and output (IFD0 stays at 8, the private data keeps its
// offset). Everything else is a source position or a size.

#include <cstdint>

namespace mendora {

struct SourceLayout {
  std::uint8_t header[8] = {};
  std::uint32_t ifd0Offset = 0;
  std::uint32_t ifd1Offset = 0;
  std::uint32_t subIfdOffset = 0;
  std::uint32_t exifOffset = 0;
  std::uint32_t makerNoteOffset = 0;
  std::uint32_t gpsOffset = 0;
  std::uint32_t interopOffset = 0;
  std::uint32_t newIfd1Offset = 0;
  std::uint32_t privateRawIfdOffset = 0;
  std::uint32_t newExifOffset = 0;
  std::uint32_t newMakerNoteOffset = 0;
  std::uint32_t newGpsOffset = 0;
  std::uint32_t newInteropOffset = 0;
  std::uint32_t exifBlockSize = 0;
  std::uint32_t makerNoteBlockSize = 0;
  std::uint32_t gpsBlockSize = 0;
  std::uint32_t interopBlockSize = 0;
  std::uint32_t ifd1BlockSize = 0;
  std::uint32_t ifd1DataSize = 0;
  std::uint32_t exifDataSize = 0;
  std::uint32_t makerNoteDataSize = 0;
  std::uint32_t gpsDataSize = 0;
  std::uint32_t thumbnailOffset = 0;
  std::uint32_t thumbnailLength = 0;
  std::uint32_t privateDataOffset = 0;
  std::uint32_t printImOffset = 0;
  std::uint32_t printImCount = 0;
  std::uint32_t removedSpan = 0;
  std::uint32_t rawImageWidth = 0;
  bool hasCfaPatternEntry = false;
  std::uint32_t cfaPatternEntryPos = 0;
  std::uint32_t samplesPerPixelEntryPos = 0;
  bool gpsEntryEmpty = false;
  std::uint32_t gpsCountFieldPos = 0;
  std::uint32_t gpsValueFieldPos = 0;
};

}  // namespace mendora
