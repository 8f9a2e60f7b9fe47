#pragma once
// JPEG images for tests: encode an RGB picture into JPEG bytes (to embed as the
// preview of a test ZEF/ZEM file), decode JPEG bytes or files back to RGB for
// checks, and look at or add marker segments.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace mendora::test {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

// An RGB picture: rows back to back, 3 bytes a pixel, pixel (x, y) at byte
// 3 * (y * width + x).
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;

  [[nodiscard]] Rgb At(std::uint32_t x, std::uint32_t y) const;
};

using PixelFunction = std::function<Rgb(std::uint32_t x, std::uint32_t y)>;

[[nodiscard]] RgbImage MakeRgbImage(std::uint32_t width, std::uint32_t height,
                                    const PixelFunction& pixel);

// Baseline JPEG (library defaults: YCbCr 4:2:0, JFIF header) of the picture.
// Throws std::runtime_error when encoding fails (a test that meets it fails).
[[nodiscard]] std::vector<std::uint8_t> EncodeJpeg(const RgbImage& image, int quality = 90);
[[nodiscard]] std::vector<std::uint8_t> EncodeJpeg(std::uint32_t width, std::uint32_t height,
                                                   const PixelFunction& pixel, int quality = 90);
// Progressive JPEG of the picture with the library's default scan script (10
// scans for colour); throws like EncodeJpeg.
[[nodiscard]] std::vector<std::uint8_t> EncodeProgressiveJpeg(const RgbImage& image,
                                                              int quality = 90);
// Baseline JPEG of one component, the picture's luminance; throws like
// EncodeJpeg.
[[nodiscard]] std::vector<std::uint8_t> EncodeGreyJpeg(const RgbImage& image, int quality = 90);

// Full-size RGB decode; none when the data cannot be decoded.
[[nodiscard]] std::optional<RgbImage> DecodeJpeg(std::span<const std::uint8_t> jpeg);
[[nodiscard]] std::optional<RgbImage> DecodeJpegFile(const std::filesystem::path& path);

// Second bytes of the markers of the segments from SOI up to and including
// SOS (0xD8, then e.g. 0xDB, 0xC0, 0xC4, 0xDA); stops at the first byte that
// is not a marker.
[[nodiscard]] std::vector<std::uint8_t> SegmentMarkers(std::span<const std::uint8_t> jpeg);

// The number of components its frame header (SOF) gives; 0 when none is
// found before the scan.
[[nodiscard]] int JpegComponentCount(std::span<const std::uint8_t> jpeg);

// `jpeg` with a segment 0xFF `marker`, length, `payload` inserted right after
// SOI.
[[nodiscard]] std::vector<std::uint8_t> InsertSegmentAfterSoi(std::span<const std::uint8_t> jpeg,
                                                              std::uint8_t marker,
                                                              std::span<const std::uint8_t> payload);

}  // namespace mendora::test
