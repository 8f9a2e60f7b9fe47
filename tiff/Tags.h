#pragma once
// The TIFF, Exif and maker numbers that Mendora reads or writes, and the
// fixed sizes of the file layout, each stated once. Sizes that follow from
// others are derived here, not restated.

#include <cstdint>
#include <optional>

namespace mendora {

// The header: byte order "II", 42, the offset of IFD0.
inline constexpr std::uint32_t kTiffHeaderSize = 8;
// The one test of a header's byte order, the little-endian mark "II" that
// every file these cameras write carries: true when `header` (at least its
// first 2 bytes) begins with it. Only the mark is tested; 42 and the stored
// IFD0 offset are not.
[[nodiscard]] constexpr bool IsLittleEndianTiff(const std::uint8_t* header) noexcept {
  return header[0] == 'I' && header[1] == 'I';
}
// IFD0 is read right after the header, whatever offset the header stores:
// that is where the camera writes it, and where a repair keeps it.
inline constexpr std::uint32_t kIfd0Offset = kTiffHeaderSize;

// A directory: a 2-byte entry count, 12-byte entries, a 4-byte next offset.
inline constexpr std::uint32_t kIfdCountSize = 2;
inline constexpr std::uint32_t kIfdEntrySize = 12;
inline constexpr std::uint32_t kIfdNextSize = 4;
// Within an entry: tag u16, type u16, count u32, then the value field.
inline constexpr std::uint32_t kIfdEntryCountField = 4;
inline constexpr std::uint32_t kIfdEntryValueField = 8;

// Bytes a table of `count` entries takes on disk: count, entries, next offset.
[[nodiscard]] constexpr std::uint64_t IfdTableSize(std::uint32_t count) noexcept {
  return kIfdCountSize + std::uint64_t{kIfdEntrySize} * count + kIfdNextSize;
}

// The MakerNote's own header ("maker id, version, byte order"), which comes
// before its directory and moves with it.
inline constexpr std::uint32_t kMakerNoteHeaderSize = 12;

// The interoperability IFD these files carry: two entries ("R03" index and
// version), and the slot a repair plans for it.
inline constexpr std::uint32_t kInteropEntryCount = 2;
inline constexpr std::uint32_t kInteropSlotSize =
    static_cast<std::uint32_t>(IfdTableSize(kInteropEntryCount));

// The raw-image directory inside the private data has exactly this many
// entries in every file these cameras write.
inline constexpr std::uint32_t kRawIfdEntryCount = 35;

// Field types: TIFF 6.0's twelve, and 13 for a pointer to a directory.
namespace type {
inline constexpr std::uint16_t kByte = 1;
inline constexpr std::uint16_t kAscii = 2;
inline constexpr std::uint16_t kShort = 3;
inline constexpr std::uint16_t kLong = 4;
inline constexpr std::uint16_t kRational = 5;
inline constexpr std::uint16_t kSbyte = 6;
inline constexpr std::uint16_t kUndefined = 7;
inline constexpr std::uint16_t kSshort = 8;
inline constexpr std::uint16_t kSlong = 9;
inline constexpr std::uint16_t kSrational = 10;
inline constexpr std::uint16_t kFloat = 11;
inline constexpr std::uint16_t kDouble = 12;
inline constexpr std::uint16_t kIfd = 13;
// Bytes one value of the types the repair reads takes.
inline constexpr std::uint32_t kShortSize = 2;
inline constexpr std::uint32_t kLongSize = 4;
inline constexpr std::uint32_t kRationalSize = 8;

// Bytes one value of `fieldType` takes; none for a type not listed.
[[nodiscard]] constexpr std::optional<std::uint32_t> ValueSize(std::uint16_t fieldType) noexcept {
  switch (fieldType) {
    case kByte: case kAscii: case kSbyte: case kUndefined: return 1;
    case kShort: case kSshort: return kShortSize;
    case kLong: case kSlong: case kFloat: case kIfd: return kLongSize;
    case kRational: case kSrational: case kDouble: return kRationalSize;
    default: return std::nullopt;
  }
}

// The one place where the repair's view differs from the table above: it
// sizes only the types it has always sized, and takes SBYTE, SSHORT, FLOAT,
// DOUBLE and IFD values as having no size, so that their entries are never
// out of line: never moved with their block, never counted in its data end
// (IfdBlock.h, ValueByteSize). The MakerNote of these cameras carries such
// arrays; sizing them would move the end of its block and change every
// repair of a file that has one.
[[nodiscard]] constexpr bool RepairSizes(std::uint16_t fieldType) noexcept {
  switch (fieldType) {
    case kSbyte: case kSshort: case kFloat: case kDouble: case kIfd: return false;
    default: return ValueSize(fieldType).has_value();
  }
}
}  // namespace type

namespace tag {

// IFD0 and IFD1
inline constexpr std::uint16_t kNewSubfileType = 254;
inline constexpr std::uint16_t kImageWidth = 256;
inline constexpr std::uint16_t kImageLength = 257;
inline constexpr std::uint16_t kCompression = 259;
inline constexpr std::uint16_t kImageDescription = 270;
inline constexpr std::uint16_t kMake = 271;
inline constexpr std::uint16_t kModel = 272;
inline constexpr std::uint16_t kStripOffsets = 273;
inline constexpr std::uint16_t kOrientation = 274;
inline constexpr std::uint16_t kSamplesPerPixel = 277;
inline constexpr std::uint16_t kStripByteCounts = 279;
inline constexpr std::uint16_t kXResolution = 282;
inline constexpr std::uint16_t kYResolution = 283;
inline constexpr std::uint16_t kResolutionUnit = 296;
inline constexpr std::uint16_t kSoftware = 305;
inline constexpr std::uint16_t kDateTime = 306;
inline constexpr std::uint16_t kSubIfds = 330;
inline constexpr std::uint16_t kTileOffsets = 324;
inline constexpr std::uint16_t kTileByteCounts = 325;
// IFD0 names the preview, IFD1 the thumbnail, with the same pair.
inline constexpr std::uint16_t kJpegOffset = 513;
inline constexpr std::uint16_t kJpegLength = 514;
inline constexpr std::uint16_t kYCbCrPositioning = 531;
inline constexpr std::uint16_t kExifIfd = 34665;
inline constexpr std::uint16_t kGpsIfd = 34853;
inline constexpr std::uint16_t kPrintIm = 50341;
inline constexpr std::uint16_t kDngPrivateData = 50740;

// Exif IFD
inline constexpr std::uint16_t kMakerNote = 37500;
inline constexpr std::uint16_t kInteropIfd = 40965;

// Interoperability IFD
inline constexpr std::uint16_t kInteropIndex = 0x0001;
inline constexpr std::uint16_t kInteropVersion = 0x0002;

// Private directory inside DNGPrivateData: offset of the raw-image
// directory, which lies 6 bytes after what the value names.
inline constexpr std::uint16_t kRawIfdPointer = 29248;
inline constexpr std::uint32_t kRawIfdPrefixSize = 6;

// Raw-image directory
inline constexpr std::uint16_t kCfaPattern = 33422;
// In the output of a ZEM, the raw-image directory's CFAPattern entry is
// renamed to this tag and its SamplesPerPixel value becomes 4.
inline constexpr std::uint16_t kZemPatternReplacement = 50710;
inline constexpr std::uint32_t kZemSamplesPerPixel = 4;

// MakerNote entries that the level-2 repair reads or overwrites.
inline constexpr std::uint16_t kModelCode = 0xB001;
inline constexpr std::uint16_t kStyleName = 0xB020;
inline constexpr std::uint16_t kStyleIndex = 0xB029;
inline constexpr std::uint16_t kClearedB02A = 0xB02A;
inline constexpr std::uint16_t kCleared2014 = 0x2014;
inline constexpr std::uint16_t kCleared202F = 0x202F;  // optional
inline constexpr std::uint16_t kFullSize = 0xB02B;
inline constexpr std::uint16_t kPreviewSize = 0xB02C;
inline constexpr std::uint16_t kB04C = 0xB04C;

}  // namespace tag
}  // namespace mendora
