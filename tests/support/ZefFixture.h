#pragma once
// Builds whole ZEF/ZEM-shaped files for tests from a short description: a
// sound file, a level-1 damaged one (directory blocks in any order after a
// junk span) or a level-2 one (IFD1 unusable). Every position it chose is
// reported back so that tests can state the expected output independently.
//
// Source layout (positions grow downwards; [] = optional):
//   0      header "II" 42 8
//   8      IFD0 table, then its data: Make, Model, Software, DateTime, XRes, YRes
//          PrintIM data                          <- subIfdOffset points at its end
//          junk span (damaged files only)        <- dropped by a repair
//          Exif, MakerNote, [GPS], interop, IFD1 blocks, in the chosen order
//          old thumbnail area                    <- IFD1 513/514
//          private data: directory with 0x7240, 6-byte prefix, 35-entry raw IFD
//          preview JPEG                          <- IFD0 513/514
//          raw image data

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TiffBuilder.h"

namespace mendora::test {

enum class Block { kExif, kMakerNote, kGps, kInterop, kIfd1 };
enum class GpsMode { kAbsent, kEmptyEntry, kPresent };
enum class Ifd1Damage { kNone, kGarbage, kPastEnd, kSeventeenEntries, kZeroOffset };

struct ZefRecipe {
  // A sound file: Exif IFD before the raw IFD that SubIFDs names, no junk span.
  bool sound = false;
  std::vector<Block> order = {Block::kExif, Block::kMakerNote, Block::kGps, Block::kInterop,
                              Block::kIfd1};
  std::uint32_t junkLength = 200;  // bytes between the PrintIM data and the first block
  GpsMode gps = GpsMode::kPresent;
  std::uint32_t interopEntries = 2;
  Ifd1Damage ifd1Damage = Ifd1Damage::kNone;
  // The old thumbnail area named by IFD1 (level 1); its bytes are junk.
  std::uint32_t thumbnailLength = 16384;
  // When non-zero, IFD1's 513 names this offset instead of the area's own
  // (the area's bytes are then still written at its own place).
  std::uint32_t thumbnailOffsetOverride = 0;
  std::vector<std::uint8_t> preview;  // the JPEG that IFD0's 513/514 name; empty: none
  bool cfaPattern = true;             // raw IFD carries CFAPattern (33422)
  std::uint32_t rawIfdEntries = 35;
  std::uint32_t rawImageWidth = 6048;
  std::uint32_t rawImageLength = 4024;
  std::uint32_t rawDataLength = 8192;
  std::uint32_t modelCode = 0x00001234;  // MakerNote 0xB001
  std::uint32_t styleIndex = 0;          // MakerNote 0xB029
  std::string make = "Tarnwick";
  std::string model = "TW-100";
  std::string software = "Firmware 1.00";
  std::string dateTime = "2026:12:15 10:00:00";
  std::uint32_t printImLength = 96;  // PrintIM data, the last of IFD0's data
  // When non-zero, one more UNDEFINED value of this many bytes in the Exif IFD
  // (tag 0xA420) or the MakerNote (tag 0x0E00): blocks large enough to
  // span several output buffers.
  std::uint32_t exifExtraLength = 0;
  std::uint32_t makerNoteExtraLength = 0;
  // Tags left out of a directory, to exercise missing-entry paths.
  std::vector<std::uint16_t> omitIfd0Tags;
  std::vector<std::uint16_t> omitExifTags;
  std::vector<std::uint16_t> omitMakerNoteTags;
  std::vector<std::uint16_t> omitIfd1Tags;
  std::vector<std::uint16_t> omitRawIfdTags;
};

// Where everything was put (source offsets) and the sizes that follow from it.
struct ZefFile {
  std::vector<std::uint8_t> bytes;
  std::uint32_t ifd0Entries = 0;
  std::uint32_t gpsEntryIndex = 0;  // index of 34853 in IFD0, when present
  std::uint32_t printImOffset = 0, printImCount = 0;
  std::uint32_t subIfdOffset = 0;
  std::uint32_t exifOffset = 0, exifEntries = 0, exifBlockSize = 0;
  std::uint32_t makerNoteOffset = 0, makerNoteEntries = 0, makerNoteBlockSize = 0;
  std::uint32_t gpsOffset = 0, gpsEntries = 0, gpsBlockSize = 0;
  std::uint32_t interopOffset = 0, interopEntries = 0;
  std::uint32_t ifd1Offset = 0, ifd1Entries = 0, ifd1BlockSize = 0;
  std::uint32_t thumbnailOffset = 0, thumbnailLength = 0;  // as IFD1 names them
  std::uint32_t privateDataOffset = 0, privateRawIfdOffset = 0;
  std::uint32_t previewOffset = 0, previewLength = 0;
  std::uint32_t rawDataOffset = 0;
  // Offsets of the MakerNote entries' values, by tag (out-of-line ones).
  std::uint32_t makerNoteValueOffset(std::uint16_t tag) const;
  std::vector<std::pair<std::uint16_t, std::uint32_t>> makerNoteValues;
};

[[nodiscard]] ZefFile BuildZef(const ZefRecipe& recipe);

// MakerNote tags the fixture writes (the level-2 repair patches them).
inline constexpr std::uint16_t kMakerNoteTags[] = {0x0001, 0x0100, 0x2014, 0x202F, 0xB001,
                                                   0xB020, 0xB029, 0xB02A, 0xB02B, 0xB02C,
                                                   0xB04C};

}  // namespace mendora::test
