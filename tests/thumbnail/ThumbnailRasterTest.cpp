#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/JpegFixture.h"
#include "thumbnail/ThumbnailRaster.h"

namespace mendora {
namespace {

using test::MakeRgbImage;
using test::Rgb;
using test::RgbImage;

Rgb RasterAt(const std::vector<std::uint8_t>& raster, int c, int r) {
  const std::size_t at = static_cast<std::size_t>(r) * kThumbnailRowBytes + 3 * static_cast<std::size_t>(c);
  return {raster[at], raster[at + 1], raster[at + 2]};
}

std::vector<std::uint8_t> Fit(const RgbImage& image) {
  return FitIntoThumbnail(image.width, image.height, image.rgb.data());
}

// Deterministic noise: neighbouring pixels differ, so a pixel read from the
// wrong place shows.
std::uint8_t Noise(std::uint32_t x, std::uint32_t y, std::uint32_t channel) {
  std::uint32_t h = x * 73856093u ^ y * 19349663u ^ channel * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<std::uint8_t>(h);
}

RgbImage NoiseImage(std::uint32_t width, std::uint32_t height) {
  return MakeRgbImage(width, height, [](std::uint32_t x, std::uint32_t y) {
    return Rgb{Noise(x, y, 0), Noise(x, y, 1), Noise(x, y, 2)};
  });
}

TEST(ThumbnailRasterTest, ImageOfFrameSizeIsCopiedUnchanged) {
  const RgbImage image = NoiseImage(160, 120);
  EXPECT_EQ(Fit(image), image.rgb);
}

TEST(ThumbnailRasterTest, HalfSizeImageIsTakenEveryOtherPixel) {
  // 320 x 240: scale 2, every raster pixel lands exactly on source (2c, 2r).
  const RgbImage image = NoiseImage(320, 240);
  const auto raster = Fit(image);
  for (int r = 0; r < 120; ++r) {
    for (int c = 0; c < 160; ++c) {
      const Rgb want = image.At(2 * c, 2 * r);
      const Rgb got = RasterAt(raster, c, r);
      ASSERT_EQ(got.r, want.r) << c << "," << r;
      ASSERT_EQ(got.g, want.g) << c << "," << r;
      ASSERT_EQ(got.b, want.b) << c << "," << r;
    }
  }
}

TEST(ThumbnailRasterTest, DoubledImageAveragesNeighboursAndTruncates) {
  // 80 x 60: scale 0.5, so every weight is 0, 0.5 or 1 and the float sum is
  // exact. Odd columns and rows lie halfway between two source pixels; the
  // last ones take their right/lower neighbour clamped to the edge.
  const RgbImage image = NoiseImage(80, 60);
  const auto raster = Fit(image);
  for (int r = 0; r < 120; ++r) {
    for (int c = 0; c < 160; ++c) {
      // Neighbours and their weights in halves.
      const int xs[2] = {c / 2, std::min(c / 2 + 1, 79)};
      const int ys[2] = {r / 2, std::min(r / 2 + 1, 59)};
      const int wx[2] = {2 - c % 2, c % 2};
      const int wy[2] = {2 - r % 2, r % 2};
      for (int channel = 0; channel < 3; ++channel) {
        int quarters = 0;
        for (int i = 0; i < 2; ++i) {
          for (int j = 0; j < 2; ++j) {
            quarters += Noise(static_cast<std::uint32_t>(xs[i]), static_cast<std::uint32_t>(ys[j]),
                              static_cast<std::uint32_t>(channel)) * wx[i] * wy[j];
          }
        }
        const std::size_t at = static_cast<std::size_t>(r) * 480 + 3 * static_cast<std::size_t>(c) + channel;
        ASSERT_EQ(raster[at], quarters / 4) << c << "," << r << " channel " << channel;
      }
    }
  }
}

TEST(ThumbnailRasterTest, OddScaledHeightSamplesHalfwayRowsAndClampsTheFirst) {
  // 160 x 107: scale 1, Hs 107, top 6.5. Rows 6..113 are filled; row r reads
  // halfway between source rows r - 7 and r - 6, clamped to 0..106.
  const RgbImage image = NoiseImage(160, 107);
  const auto raster = Fit(image);
  for (int r = 0; r < 120; ++r) {
    for (int c = 0; c < 160; ++c) {
      const Rgb got = RasterAt(raster, c, r);
      if (r < 6 || r > 113) {
        ASSERT_EQ(got.r + got.g + got.b, 0) << c << "," << r;
        continue;
      }
      const auto upper = static_cast<std::uint32_t>(std::clamp(r - 7, 0, 106));
      const auto lower = static_cast<std::uint32_t>(std::clamp(r - 6, 0, 106));
      const auto x = static_cast<std::uint32_t>(c);
      ASSERT_EQ(got.r, (Noise(x, upper, 0) + Noise(x, lower, 0)) / 2) << c << "," << r;
      ASSERT_EQ(got.b, (Noise(x, upper, 2) + Noise(x, lower, 2)) / 2) << c << "," << r;
    }
  }
}

// Where the picture lands in the frame, and that every pixel there is the
// bilinear sample computed here in double precision from the stated geometry
// (truncated).
struct FitCase {
  std::uint32_t width, height;
  int firstRow, lastRow, firstColumn, lastColumn;  // filled region; firstRow > lastRow: none
};

// A stored sample is the exact value truncated, give or take the float
// rounding of the weights: never above it, less than 1 below.
::testing::AssertionResult Truncates(std::uint8_t got, double exact) {
  if (got <= exact + 0.01 && got >= exact - 1.01) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "stored " << int{got} << " for exact " << exact;
}

class FitGeometryTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitGeometryTest, FillsExactlyTheFittedRegionWithBilinearSamples) {
  const FitCase& k = GetParam();
  // Smooth content, all samples well above 0 so that a filled pixel is never black.
  const RgbImage image = MakeRgbImage(k.width, k.height, [&](std::uint32_t x, std::uint32_t y) {
    return Rgb{static_cast<std::uint8_t>(20 + 200 * x / k.width),
               static_cast<std::uint8_t>(20 + 200 * y / k.height), 90};
  });
  const auto raster = Fit(image);

  const double w = k.width, h = k.height;
  const bool wide = h / w < 0.75;
  const double scale = wide ? w / 160 : h / 120;
  const double top = wide ? (120 - std::trunc(h * 160 / w)) / 2 : 0;
  const double left = wide ? 0 : (160 - std::trunc(w * 120 / h)) / 2;
  auto reference = [&](double sx, double sy, int channel) {
    const double x0 = std::floor(sx), y0 = std::floor(sy);
    const double fx = sx - x0, fy = sy - y0;
    auto p = [&](double x, double y) {
      const auto cx = static_cast<std::uint32_t>(std::clamp(x, 0.0, w - 1));
      const auto cy = static_cast<std::uint32_t>(std::clamp(y, 0.0, h - 1));
      const Rgb v = image.At(cx, cy);
      return channel == 0 ? v.r : channel == 1 ? v.g : v.b;
    };
    return p(x0, y0) * (1 - fx) * (1 - fy) + p(x0 + 1, y0) * fx * (1 - fy) +
           p(x0, y0 + 1) * (1 - fx) * fy + p(x0 + 1, y0 + 1) * fx * fy;
  };

  int filled = 0;
  for (int r = 0; r < 120; ++r) {
    for (int c = 0; c < 160; ++c) {
      const Rgb got = RasterAt(raster, c, r);
      const bool inside = r >= k.firstRow && r <= k.lastRow && c >= k.firstColumn && c <= k.lastColumn;
      if (!inside) {
        ASSERT_EQ(got.r + got.g + got.b, 0) << "outside at " << c << "," << r;
        continue;
      }
      ++filled;
      const double sx = (c - left) * scale, sy = (r - top) * scale;
      ASSERT_TRUE(Truncates(got.r, reference(sx, sy, 0))) << c << "," << r;
      ASSERT_TRUE(Truncates(got.g, reference(sx, sy, 1))) << c << "," << r;
      ASSERT_TRUE(Truncates(got.b, reference(sx, sy, 2))) << c << "," << r;
    }
  }
  const int rows = std::max(0, k.lastRow - k.firstRow + 1);
  EXPECT_EQ(filled, rows * (k.lastColumn - k.firstColumn + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FitGeometryTest,
    ::testing::Values(
        // 1616 x 1080 preview: scale 1.2625, Hs 106, top 7.
        FitCase{202, 135, 7, 112, 0, 159},
        // 1920 x 1080 preview: Hs 90, top 15.
        FitCase{240, 135, 15, 104, 0, 159},
        // Portrait: Ws 80, left 40.
        FitCase{135, 202, 0, 119, 40, 119},
        // Ws 159, left 0.5: column 0 maps left of the picture and is clamped.
        FitCase{202, 152, 0, 119, 0, 159},
        // Smaller than the frame: enlarged, Hs 106.
        FitCase{128, 85, 7, 112, 0, 159},
        // Exactly 4:3 takes the left/right branch with no bars.
        FitCase{160, 120, 0, 119, 0, 159},
        // Scaled height truncates to 0: nothing is visited.
        FitCase{200, 1, 1, 0, 0, 159},
        // Scaled width truncates to 0.
        FitCase{1, 200, 0, 119, 1, 0}),
    [](const ::testing::TestParamInfo<FitCase>& shape) {
      return std::to_string(shape.param.width) + "x" + std::to_string(shape.param.height);
    });

TEST(ThumbnailRasterTest, ColumnLeftOfThePictureReadsSourceColumnZero) {
  // 202 x 152: column 0 samples at sx = -0.633; its left neighbour -1 is
  // clamped to 0, so it carries source column 0 only. Column 1 samples at
  // sx = 0.633 between source columns 0 and 1.
  const RgbImage image = MakeRgbImage(202, 152, [](std::uint32_t x, std::uint32_t) {
    return x == 0 ? Rgb{0, 200, 0} : Rgb{200, 0, 0};
  });
  const auto raster = Fit(image);
  const double sx1 = 0.5 * 152.0 / 120.0;
  for (int r = 0; r < 120; ++r) {
    const Rgb first = RasterAt(raster, 0, r);
    EXPECT_EQ(first.r, 0) << r;
    EXPECT_GE(first.g, 199) << r;
    const Rgb second = RasterAt(raster, 1, r);
    EXPECT_NEAR(second.r, 200 * sx1, 1.0) << r;
    EXPECT_NEAR(second.g, 200 * (1 - sx1), 1.0) << r;
  }
}

TEST(ThumbnailRasterTest, EnlargedPictureClampsItsLastColumnToTheEdge) {
  // 128 x 85: column 159 samples at sx = 127.2, so its right neighbour 128
  // lies outside and must be read as column 127.
  const RgbImage image = MakeRgbImage(128, 85, [](std::uint32_t x, std::uint32_t) {
    return x == 127 ? Rgb{0, 0, 0} : Rgb{200, 200, 200};
  });
  const auto raster = Fit(image);
  for (int r = 7; r <= 112; ++r) {
    EXPECT_EQ(RasterAt(raster, 159, r).r, 0) << r;
    EXPECT_GT(RasterAt(raster, 158, r).r, 0) << r;
  }
}

TEST(ThumbnailRasterTest, WhitePictureKeepsTruncated254s) {
  // The weights of a sample add up to just under 1 for some positions, and
  // the sum is truncated: 1600 of the 106 x 160 visited pixels store 254.
  const RgbImage image = MakeRgbImage(202, 135, [](std::uint32_t, std::uint32_t) {
    return Rgb{255, 255, 255};
  });
  const auto raster = Fit(image);
  int white = 0, almost = 0, black = 0;
  for (int r = 0; r < 120; ++r) {
    for (int c = 0; c < 160; ++c) {
      const Rgb p = RasterAt(raster, c, r);
      ASSERT_TRUE(p.r == p.g && p.g == p.b) << c << "," << r;
      if (p.r == 255) ++white;
      if (p.r == 254) ++almost;
      if (p.r == 0) {
        ++black;
        ASSERT_TRUE(r < 7 || r > 112) << c << "," << r;
      }
    }
  }
  EXPECT_EQ(almost, 1600);
  EXPECT_EQ(white + almost, 16960);
  EXPECT_EQ(black, 160 * 14);
}

TEST(ThumbnailRasterTest, EmptyImageGivesBlackFrame) {
  const auto raster = FitIntoThumbnail(0, 0, nullptr);
  ASSERT_EQ(raster.size(), kThumbnailRasterBytes);
  EXPECT_TRUE(std::all_of(raster.begin(), raster.end(), [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace mendora
