#pragma once
// Preview JPEGs shared by the thumbnail tests.

#include <cstdint>
#include <vector>

#include "tests/support/JpegFixture.h"

namespace mendora::test {

// Detailed picture: its thumbnail shrinks clearly with every quality step.
inline std::vector<std::uint8_t> DetailedPreview(std::uint32_t width = 1280,
                                                 std::uint32_t height = 960) {
  return EncodeJpeg(width, height, [](std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = (x / 8) * 73856093u ^ (y / 8) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return Rgb{static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8),
               static_cast<std::uint8_t>(h >> 16)};
  });
}

inline std::vector<std::uint8_t> UniformPreview(std::uint32_t width, std::uint32_t height, Rgb colour) {
  return EncodeJpeg(width, height, [colour](std::uint32_t, std::uint32_t) { return colour; });
}

// Offset of the first marker 0xFF `marker` in `jpeg` (its 0xFF byte), or 0.
inline std::size_t FindMarker(const std::vector<std::uint8_t>& jpeg, std::uint8_t marker) {
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i;
  }
  return 0;
}

}  // namespace mendora::test
