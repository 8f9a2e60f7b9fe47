#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/JpegFixture.h"
#include "tests/support/TiffBuilder.h"
#include "tests/thumbnail/TestPreviews.h"
#include "thumbnail/Thumbnail.h"
#include "thumbnail/JpegCheck.h"
#include "thumbnail/ThumbnailJpeg.h"

namespace mendora {
namespace {

using test::DecodeJpegFile;
using test::ReadFileBytes;
using test::Rgb;
using test::TempDir;

constexpr std::uint8_t kSos = 0xDA, kSof0 = 0xC0, kSof2 = 0xC2, kCom = 0xFE, kApp12 = 0xEC;

std::vector<std::uint8_t> Convert(const std::vector<std::uint8_t>& preview, int quality) {
  auto bytes = MakeThumbnailJpeg(preview.data(), static_cast<std::uint32_t>(preview.size()), quality);
  EXPECT_TRUE(bytes);
  return bytes.value_or(std::vector<std::uint8_t>{});
}

[[nodiscard]] bool Converts(const std::vector<std::uint8_t>& preview, int quality = 90) {
  return MakeThumbnailJpeg(preview.data(), static_cast<std::uint32_t>(preview.size()), quality)
      .has_value();
}

TEST(ThumbnailJpegTest, WritesBare160x120BaselineJpeg) {
  // 1616 x 1080 decodes to 202 x 135: rows 7..112 hold the picture.
  const auto preview = test::UniformPreview(1616, 1080, Rgb{200, 60, 120});
  const auto bytes = Convert(preview, 90);

  const auto markers = test::SegmentMarkers(bytes);
  ASSERT_GE(markers.size(), 3u);
  EXPECT_EQ(markers[1], 0xDB) << "SOI must be followed directly by the quantisation tables";
  for (const std::uint8_t m : markers) {
    EXPECT_FALSE(m >= 0xE0 && m <= 0xEF) << "APPn segment " << int{m};
    EXPECT_NE(m, kCom);
  }
  EXPECT_NE(std::find(markers.begin(), markers.end(), kSof0), markers.end()) << "baseline frame";
  EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
  EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);

  const auto thumb = test::DecodeJpeg(bytes);
  ASSERT_TRUE(thumb);
  ASSERT_EQ(thumb->width, 160u);
  ASSERT_EQ(thumb->height, 120u);
  for (const std::uint32_t y : {0u, 3u, 116u, 119u}) {
    const Rgb p = thumb->At(80, y);
    EXPECT_LT(p.r + p.g + p.b, 30) << "bar row " << y;
  }
  for (const std::uint32_t y : {12u, 60u, 107u}) {
    const Rgb p = thumb->At(80, y);
    EXPECT_NEAR(p.r, 200, 8) << y;
    EXPECT_NEAR(p.g, 60, 8) << y;
    EXPECT_NEAR(p.b, 120, 8) << y;
  }
}

TEST(ThumbnailJpegTest, CommentAndApp12SegmentsAreSkippedWhateverTheirLength) {
  const auto preview = test::DetailedPreview(640, 480);
  const auto plain = Convert(preview, 75);
  const std::string text = "camera maker notes";
  const std::vector<std::uint8_t> payload(text.begin(), text.end());

  auto withBoth = test::InsertSegmentAfterSoi(preview, kCom, payload);
  withBoth = test::InsertSegmentAfterSoi(withBoth, kApp12, payload);
  EXPECT_EQ(Convert(withBoth, 75), plain);

  // An APP12 whose length field claims far more than the segment holds: the
  // decoder scans on to the next marker instead of trusting it.
  auto bogus = test::InsertSegmentAfterSoi(preview, kApp12, payload);
  bogus[4] = 0xEA;
  bogus[5] = 0x60;
  EXPECT_EQ(Convert(bogus, 75), plain);
}

TEST(ThumbnailJpegTest, SameInputGivesSameBytesAndEachCallTruncates) {
  const auto preview = test::DetailedPreview();
  const auto q90 = Convert(preview, 90);
  const auto q30 = Convert(preview, 30);
  EXPECT_LT(q30.size(), q90.size());
  EXPECT_EQ(Convert(preview, 90), q90);
}

TEST(ThumbnailJpegTest, PreviewCutInsideItsImageDataStillConverts) {
  auto preview = test::DetailedPreview();
  const std::size_t sos = test::FindMarker(preview, kSos);
  ASSERT_GT(sos, 0u);
  preview.resize(sos + (preview.size() - sos) / 2);
  const auto bytes = Convert(preview, 90);
  const auto thumb = test::DecodeJpeg(bytes);
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->width, 160u);
  EXPECT_EQ(thumb->height, 120u);
}

TEST(ThumbnailJpegTest, UnusablePreviewsFail) {
  const auto good = test::DetailedPreview(320, 240);
  std::vector<std::uint8_t> beforeScan(good.begin(),
                                       good.begin() + static_cast<std::ptrdiff_t>(test::FindMarker(good, kSos)));
  std::vector<std::uint8_t> notJpeg = test::TiffBuilder().MinSize(4000).Build();
  std::vector<std::uint8_t> soiOnly = {0xFF, 0xD8};
  for (const auto* preview : {&beforeScan, &notJpeg, &soiOnly}) {
    EXPECT_FALSE(Converts(*preview));
  }
}

// libjpeg's messages, warnings and errors alike, never reach standard error:
// the first one comes back as the reason a preview does not decode. A preview
// refused for its size has no message of the library's; one that converts
// despite a warning gives none either.
TEST(ThumbnailJpegTest, LibraryMessagesComeBackInsteadOfGoingToStandardError) {
  const auto good = test::DetailedPreview(320, 240);
  const std::size_t sos = test::FindMarker(good, kSos);
  ASSERT_GT(sos, 0u);
  auto huge = test::UniformPreview(16, 16, Rgb{10, 20, 30});
  for (const std::size_t at : {test::FindMarker(huge, kSof0) + 5, test::FindMarker(huge, kSof0) + 7}) {
    huge[at] = 0xFD;  // 65000 x 65000
    huge[at + 1] = 0xE8;
  }
  struct Case {
    const char* name;
    std::vector<std::uint8_t> preview;
    bool converts;
    std::string message;
  };
  const Case cases[] = {
      {"CutInsideImageData", {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(sos + 200)}, true, ""},
      {"CutBeforeImageData", {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(sos)}, false,
       "Premature end of JPEG file"},
      {"NotAJpeg", test::TiffBuilder().MinSize(4000).Build(), false,
       "Not a JPEG file: starts with 0x49 0x49"},
      {"RunawayScanCount", test::BareScansPreview(1024, 1000), false,
       "Inconsistent progression sequence for component 0 coefficient 0"},
      {"ClaimsTooMuch", huge, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message = "stale";
    ::testing::internal::CaptureStderr();
    const auto raster = MakeThumbnailRaster(c.preview.data(),
                                            static_cast<std::uint32_t>(c.preview.size()), &message);
    (void)JpegDecodes(c.preview.data(), c.preview.size());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(raster.has_value(), c.converts);
    EXPECT_EQ(message, c.message);
  }
}

TEST(ThumbnailJpegTest, HeaderClaimingMoreThanItsBytesCanHoldIsRefused) {
  // A 16 x 16 picture whose frame header is patched to claim H x W: the data
  // ends early, so the library would fill the rest of the picture.
  auto claim = [](std::uint16_t size) {
    auto jpeg = test::UniformPreview(16, 16, Rgb{10, 20, 30});
    const std::size_t sof = test::FindMarker(jpeg, kSof0);
    // SOF0: marker, length u16, precision u8, height u16, width u16 (big-endian).
    for (const std::size_t at : {sof + 5, sof + 7}) {
      jpeg[at] = static_cast<std::uint8_t>(size >> 8);
      jpeg[at + 1] = static_cast<std::uint8_t>(size);
    }
    return jpeg;
  };
  // 65000 x 65000 decodes to 8125 x 8125 pixels: nearly 200 MB from a few
  // hundred bytes.
  const auto huge = claim(65000);
  ASSERT_GT(static_cast<std::uint64_t>(8125) * 8125, DecodedPixelLimit(static_cast<std::uint32_t>(huge.size())));
  EXPECT_FALSE(Converts(huge));
  // 2048 x 2048 decodes to 256 x 256, within the floor: converted as a cut preview.
  const auto cut = claim(2048);
  EXPECT_TRUE(Converts(cut));
}

TEST(ThumbnailJpegTest, ProgressivePreviewConverts) {
  const auto preview = test::EncodeProgressiveJpeg(
      test::MakeRgbImage(640, 480, [](std::uint32_t, std::uint32_t) { return Rgb{40, 160, 220}; }));
  const auto markers = test::SegmentMarkers(preview);
  ASSERT_NE(std::find(markers.begin(), markers.end(), kSof2), markers.end());
  const auto thumb = test::DecodeJpeg(Convert(preview, 90));
  ASSERT_TRUE(thumb);
  ASSERT_EQ(thumb->width, 160u);
  ASSERT_EQ(thumb->height, 120u);
  const Rgb p = thumb->At(80, 60);
  EXPECT_NEAR(p.r, 40, 8);
  EXPECT_NEAR(p.g, 160, 8);
  EXPECT_NEAR(p.b, 220, 8);
}

TEST(ThumbnailJpegTest, PreviewWithRunawayScanCountIsRefused) {
  // Each bare scan costs 10 bytes and one pass over all 16384 blocks; without
  // a bound on the scans such a preview keeps the decoder busy for minutes.
  struct Case {
    int scans;
    bool converts;
  };
  for (const Case k : {Case{12, true}, Case{1000, false}}) {
    SCOPED_TRACE(k.scans);
    const auto preview = test::BareScansPreview(1024, k.scans);
    EXPECT_EQ(Converts(preview), k.converts);
  }
}

// The check a repaired copy's thumbnail must pass: the exact size, and data
// that decodes to its end without the library filling in for damage.
TEST(ThumbnailJpegTest, JpegDecodesToAcceptsOnlyAWholeImageOfThatSize) {
  const auto thumbnail = Convert(test::DetailedPreview(320, 240), 90);
  ASSERT_FALSE(thumbnail.empty());
  const std::vector<std::uint8_t> cut(thumbnail.begin(),
                                      thumbnail.begin() + static_cast<std::ptrdiff_t>(thumbnail.size() / 2));
  const std::vector<std::uint8_t> notJpeg(2000, 0x5A);
  struct Case {
    const char* name;
    const std::vector<std::uint8_t>* jpeg;
    std::uint32_t width;
    std::uint32_t height;
    bool decodes;
  };
  for (const Case& k : {Case{"whole", &thumbnail, 160, 120, true},
                        Case{"other width", &thumbnail, 120, 120, false},
                        Case{"other height", &thumbnail, 160, 90, false},
                        Case{"cut in half", &cut, 160, 120, false},
                        Case{"not a JPEG", &notJpeg, 160, 120, false}}) {
    EXPECT_EQ(JpegDecodesTo(k.jpeg->data(), k.jpeg->size(), k.width, k.height), k.decodes) << k.name;
  }
}

}  // namespace
}  // namespace mendora
