// A lack of memory inside the JPEG library (malloc failing in its memory
// manager) is no verdict on a picture. Each JPEG entry point runs once with
// every allocation of its work made to fail in turn: it either throws
// std::bad_alloc or, when the failed allocation was not needed after all,
// gives its true answer; never a "does not decode" or "none".
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "tests/support/JpegAllocationFailure.h"
#include "tests/support/JpegFixture.h"
#include "tests/thumbnail/TestPreviews.h"
#include "thumbnail/JpegCheck.h"
#include "thumbnail/ThumbnailJpeg.h"
#include "thumbnail/ThumbnailRaster.h"

namespace mendora {
namespace {

using test::JpegAllocationFailure;

struct EntryPoint {
  std::string name;
  std::function<bool()> run;
  bool answer;  // the true answer
};

TEST(JpegMemoryTest, AFailedLibraryAllocationThrowsInsteadOfAVerdict) {
  const std::vector<std::uint8_t> preview = test::DetailedPreview(320, 240);
  const std::vector<std::uint8_t> progressive = test::EncodeProgressiveJpeg(
      test::MakeRgbImage(320, 240, [](std::uint32_t x, std::uint32_t y) {
        return test::Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90};
      }));
  std::vector<std::uint8_t> cut = preview;
  cut.resize(cut.size() / 2);
  const std::optional<std::vector<std::uint8_t>> raster =
      MakeThumbnailRaster(preview.data(), static_cast<std::uint32_t>(preview.size()));
  ASSERT_TRUE(raster);
  const std::optional<std::vector<std::uint8_t>> thumbnail = EncodeThumbnail(*raster, 90);
  ASSERT_TRUE(thumbnail);

  const auto size = [](const std::vector<std::uint8_t>& v) { return static_cast<std::uint32_t>(v.size()); };
  const EntryPoint entries[] = {
      {"check of a baseline preview", [&] { return JpegDecodes(preview.data(), preview.size()); }, true},
      {"check of a progressive preview",
       [&] { return JpegDecodes(progressive.data(), progressive.size()); }, true},
      {"check of a cut preview", [&] { return JpegDecodes(cut.data(), cut.size()); }, false},
      {"check of a thumbnail's size",
       [&] { return JpegDecodesTo(thumbnail->data(), thumbnail->size(), kThumbnailWidth, kThumbnailHeight); },
       true},
      {"raster of a preview",
       [&] { return MakeThumbnailRaster(preview.data(), size(preview)).has_value(); }, true},
      {"raster of a progressive preview",
       [&] { return MakeThumbnailRaster(progressive.data(), size(progressive)).has_value(); }, true},
      {"encoding of a raster", [&] { return EncodeThumbnail(*raster, 75).has_value(); }, true},
  };
  for (const EntryPoint& entry : entries) {
    long failAt = 0;
    for (;; ++failAt) {
      SCOPED_TRACE(entry.name + ", allocation " + std::to_string(failAt));
      const JpegAllocationFailure failure(failAt);
      bool threw = false;
      bool answer = false;
      try {
        answer = entry.run();
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      ASSERT_EQ(threw, JpegAllocationFailure::Fired()) << "answer " << answer;
      if (!threw) {
        EXPECT_EQ(answer, entry.answer);
        break;
      }
    }
    // The library allocates several times for any picture: a sweep that
    // ended at once reached none of them.
    EXPECT_GT(failAt, 3) << entry.name;
  }
}

// After a decode that ran out of memory, the next one gets its answer: the
// decoder kept between checks is not left half-made.
TEST(JpegMemoryTest, TheCheckAfterALackOfMemoryDecodes) {
  const std::vector<std::uint8_t> preview = test::DetailedPreview(320, 240);
  for (long failAt = 0; failAt < 8; ++failAt) {
    {
      const JpegAllocationFailure failure(failAt, /*forGood=*/true);
      EXPECT_THROW((void)JpegDecodes(preview.data(), preview.size()), std::bad_alloc);
    }
    EXPECT_TRUE(JpegDecodes(preview.data(), preview.size())) << "after allocation " << failAt;
  }
}

}  // namespace
}  // namespace mendora
