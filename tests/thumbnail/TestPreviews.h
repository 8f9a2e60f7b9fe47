#pragma once
// Preview JPEGs shared by the thumbnail tests.

#include <cstddef>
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

// A greyscale progressive preview of `size` x `size` whose image data is
// `scans` bare AC scans: each scan header is followed by no coded data at all,
// so the whole preview stays tiny however many blocks each scan covers.
inline std::vector<std::uint8_t> BareScansPreview(std::uint16_t size, int scans) {
  const auto hi = static_cast<std::uint8_t>(size >> 8);
  const auto lo = static_cast<std::uint8_t>(size & 0xFF);
  std::vector<std::uint8_t> jpeg;
  // Room made first: growing from two bytes, an optimised GCC 12 build
  // warns falsely about the inserts below (-Warray-bounds).
  jpeg.reserve(128 + 16 * static_cast<std::size_t>(scans > 0 ? scans : 0));
  jpeg.insert(jpeg.end(), {0xFF, 0xD8});
  // DQT: length 67, table 0 of 8-bit steps, all 1.
  jpeg.insert(jpeg.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
  jpeg.insert(jpeg.end(), 64, 0x01);
  // SOF2: length 11, precision 8, height, width, one component (id 1,
  // sampling 1 x 1, quantisation table 0).
  jpeg.insert(jpeg.end(), {0xFF, 0xC2, 0x00, 0x0B, 0x08, hi, lo, hi, lo, 0x01, 0x01, 0x11, 0x00});
  // DHT: length 20, AC table 0 with one 1-bit code, for symbol 0x00.
  jpeg.insert(jpeg.end(), {0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01});
  jpeg.insert(jpeg.end(), 15, 0x00);
  jpeg.push_back(0x00);
  // SOS: length 8, component 1 with tables 0/0, coefficients 1..63, no
  // successive approximation.
  for (int i = 0; i < scans; ++i) {
    jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x00});
  }
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  return jpeg;
}

// Offset of the first marker 0xFF `marker` in `jpeg` (its 0xFF byte), or 0.
inline std::size_t FindMarker(const std::vector<std::uint8_t>& jpeg, std::uint8_t marker) {
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i;
  }
  return 0;
}

}  // namespace mendora::test
