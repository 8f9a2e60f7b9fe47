#include "thumbnail/ThumbnailRaster.h"

#include <algorithm>
#include <cmath>

// The arithmetic below is single-precision on purpose and in a fixed order, so
// that the same preview always gives the same thumbnail bytes. This file is
// compiled with -ffp-contract=off (see CMakeLists.txt): a fused multiply-add
// would round differently.

namespace mendora {
namespace {

// Pictures whose height / width is below this are wider than 4:3.
constexpr float kAspectThreshold = 0.75f;
constexpr float kFrameWidth = static_cast<float>(kThumbnailWidth);
constexpr float kFrameHeight = static_cast<float>(kThumbnailHeight);

struct Image {
  const std::uint8_t* rgb;
  std::int64_t width;
  std::int64_t height;

  [[nodiscard]] float At(std::int64_t x, std::int64_t y, std::size_t channel) const {
    const auto index = static_cast<std::size_t>(y * width + x) * kRgbBytesPerPixel + channel;
    return static_cast<float>(rgb[index]);
  }
};

// Index of the pixel left of (above) `s`; the floor is taken on the value
// widened to double.
[[nodiscard]] std::int64_t FloorIndex(float s) {
  return static_cast<std::int64_t>(std::floor(static_cast<double>(s)));
}

[[nodiscard]] std::int64_t ClampIndex(std::int64_t index, std::int64_t size) {
  return std::clamp<std::int64_t>(index, 0, size - 1);
}

// Bilinear sample of `image` at (sx, sy) into the three bytes at `out`. The
// weights come from the unclamped neighbours; only the indices are clamped,
// so a position left of column 0 (or past the last column) reads the edge.
void Sample(const Image& image, float sx, float sy, std::uint8_t* out) {
  const std::int64_t x0 = FloorIndex(sx);
  const std::int64_t y0 = FloorIndex(sy);
  const float fx = sx - static_cast<float>(x0);
  const float fy = sy - static_cast<float>(y0);
  const float gx = 1.0f - fx;
  const float gy = 1.0f - fy;
  const std::int64_t left = ClampIndex(x0, image.width);
  const std::int64_t right = ClampIndex(x0 + 1, image.width);
  const std::int64_t upper = ClampIndex(y0, image.height);
  const std::int64_t lower = ClampIndex(y0 + 1, image.height);
  for (std::size_t channel = 0; channel < kRgbBytesPerPixel; ++channel) {
    // Each term is (sample * horizontal weight) * vertical weight; the four
    // terms are added left to right.
    const float v = image.At(right, upper, channel) * fx * gy +
                    image.At(left, upper, channel) * gx * gy +
                    image.At(left, lower, channel) * gx * fy +
                    image.At(right, lower, channel) * fx * fy;
    // Truncated, not rounded: a white picture keeps some 254s.
    out[channel] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
  }
}

std::uint8_t* PixelAt(std::vector<std::uint8_t>& raster, int column, int row) {
  return raster.data() + static_cast<std::size_t>(row) * kThumbnailRowBytes +
         static_cast<std::size_t>(column) * kRgbBytesPerPixel;
}

// Wider than 4:3: the picture spans all columns, black bars above and below.
void FitWide(const Image& image, float w, float h, std::vector<std::uint8_t>& raster) {
  const float scale = w / kFrameWidth;
  const int scaledHeight = static_cast<int>((h * kFrameWidth) / w);
  const float top = static_cast<float>(kThumbnailHeight - scaledHeight) * 0.5f;
  const float bottom = static_cast<float>(scaledHeight + kThumbnailHeight) * 0.5f;
  for (int r = std::max(0, static_cast<int>(top));
       static_cast<float>(r) < bottom && r < kThumbnailHeight; ++r) {
    const float sy = (static_cast<float>(r) - top) * scale;
    for (int c = 0; c < kThumbnailWidth; ++c) {
      Sample(image, static_cast<float>(c) * scale, sy, PixelAt(raster, c, r));
    }
  }
}

// 4:3 or narrower: the picture spans all rows, black bars left and right.
void FitTall(const Image& image, float w, float h, std::vector<std::uint8_t>& raster) {
  const float scale = h / kFrameHeight;
  const int scaledWidth = static_cast<int>((w * kFrameHeight) / h);
  const float left = static_cast<float>(kThumbnailWidth - scaledWidth) * 0.5f;
  const float right = static_cast<float>(scaledWidth + kThumbnailWidth) * 0.5f;
  const int firstColumn = std::max(0, static_cast<int>(left));
  for (int r = 0; r < kThumbnailHeight; ++r) {
    const float sy = static_cast<float>(r) * scale;
    for (int c = firstColumn; static_cast<float>(c) < right && c < kThumbnailWidth; ++c) {
      Sample(image, (static_cast<float>(c) - left) * scale, sy, PixelAt(raster, c, r));
    }
  }
}

}  // namespace

std::vector<std::uint8_t> FitIntoThumbnail(std::uint32_t width, std::uint32_t height,
                                           const std::uint8_t* rgb) {
  std::vector<std::uint8_t> raster(kThumbnailRasterBytes, 0);
  if (width == 0 || height == 0 || rgb == nullptr) return raster;
  const Image image{rgb, width, height};
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  if (h / w < kAspectThreshold) {
    FitWide(image, w, h, raster);
  } else {
    FitTall(image, w, h, raster);
  }
  return raster;
}

}  // namespace mendora
