#pragma once
// TIFF, Exif and maker tag numbers that the rebuild reads or writes.

#include <cstdint>

namespace mendora::tag {

// IFD0
inline constexpr std::uint16_t kMake = 271;
inline constexpr std::uint16_t kModel = 272;
inline constexpr std::uint16_t kOrientation = 274;
inline constexpr std::uint16_t kSoftware = 305;
inline constexpr std::uint16_t kDateTime = 306;
inline constexpr std::uint16_t kSubIfds = 330;
inline constexpr std::uint16_t kExifIfd = 34665;
inline constexpr std::uint16_t kGpsIfd = 34853;
inline constexpr std::uint16_t kPrintIm = 50341;
inline constexpr std::uint16_t kDngPrivateData = 50740;
// IFD0 names the preview, IFD1 the thumbnail, with the same pair.
inline constexpr std::uint16_t kJpegOffset = 513;
inline constexpr std::uint16_t kJpegLength = 514;

// Exif IFD
inline constexpr std::uint16_t kMakerNote = 37500;
inline constexpr std::uint16_t kInteropIfd = 40965;

// Private directory inside DNGPrivateData: offset of the raw-image
// directory, which lies 6 bytes after what the value names.
inline constexpr std::uint16_t kRawIfdPointer = 29248;
inline constexpr std::uint32_t kRawIfdPrefixSize = 6;

// Raw-image directory
inline constexpr std::uint16_t kImageWidth = 256;
inline constexpr std::uint16_t kImageLength = 257;
inline constexpr std::uint16_t kSamplesPerPixel = 277;
inline constexpr std::uint16_t kCfaPattern = 33422;
// In the output of a ZEM, the raw-image directory's CFAPattern entry is
// renamed to this tag and its SamplesPerPixel value becomes 4.
inline constexpr std::uint16_t kZemPatternReplacement = 50710;
inline constexpr std::uint32_t kZemSamplesPerPixel = 4;

}  // namespace mendora::tag
