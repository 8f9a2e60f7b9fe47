#pragma once
// Fitting a decoded preview into the 160 x 120 thumbnail frame and resampling
// it bilinearly. Kept apart from the JPEG code so that the pixel arithmetic
// can be checked on plain RGB images.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mendora {

// The thumbnail that IFD1 of a ZEF/ZEM file carries is always 160 x 120.
inline constexpr int kThumbnailWidth = 160;
inline constexpr int kThumbnailHeight = 120;
// Both the decoded image and the raster hold R, G, B bytes per pixel.
inline constexpr std::size_t kRgbBytesPerPixel = 3;
inline constexpr std::size_t kThumbnailRowBytes = kThumbnailWidth * kRgbBytesPerPixel;
inline constexpr std::size_t kThumbnailRasterBytes = kThumbnailRowBytes * kThumbnailHeight;

// Fits the `width` x `height` RGB image `rgb` (rows back to back, stride
// 3 * width) into a black 160 x 120 frame with its aspect ratio kept, and
// returns the frame: 120 rows of 480 bytes, top row first. A picture wider
// than 4:3 gets bars at top and bottom, any other one bars left and right.
// An empty image gives an all-black frame.
[[nodiscard]] std::vector<std::uint8_t> FitIntoThumbnail(std::uint32_t width,
                                                         std::uint32_t height,
                                                         const std::uint8_t* rgb);

}  // namespace mendora
