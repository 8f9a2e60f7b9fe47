// The pictures a window shows: a repaired copy's thumbnail (IFD1) and a
// source's preview (IFD0), read through the bounds-checked readers and
// decoded into a box; a file or JPEG that is cut, lies or does not decode
// cleanly gives none, and a picture too large for its bytes is refused
// before its pixels are allocated.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "io/LittleEndian.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/SoundZef.h"
#include "tests/support/TiffBuilder.h"
#include "tests/support/ZefFixture.h"
#include "tests/thumbnail/TestPreviews.h"
#include "thumbnail/Picture.h"

namespace mendora {
namespace {

using test::BuildSoundZef;
using test::Rgb;
using test::TempDir;
using test::ZefFile;
using test::ZefRecipe;

constexpr PictureBox kThumbnailBox{160, 120};
constexpr PictureBox kIconBox{32, 24};

// A sound file: its thumbnail is what a repaired copy carries (160 x 120, red
// rising with x, green with y), its preview a 1616 x 1080 picture of one
// colour.
const Rgb kPreviewColour{200, 40, 90};

ZefFile SoundFile() {
  ZefRecipe recipe;
  recipe.preview = test::UniformPreview(1616, 1080, kPreviewColour);
  recipe.thumbnailLength = 16384;
  return BuildSoundZef(recipe);
}

std::uint32_t Ifd0NextField(const ZefFile& file) {
  return 8 + 2 + 12 * file.ifd0Entries;
}

std::vector<std::uint8_t> With(std::vector<std::uint8_t> bytes,
                               const std::function<void(std::vector<std::uint8_t>&)>& change) {
  change(bytes);
  return bytes;
}

struct PictureCase {
  std::string name;
  std::vector<std::uint8_t> bytes;
  PictureKind kind;
  PictureBox box;
  std::optional<PictureBox> size;  // none: no picture
};

std::vector<PictureCase> Cases() {
  const ZefFile sound = SoundFile();
  const std::vector<std::uint8_t>& b = sound.bytes;
  const std::uint32_t ifd1 = sound.ifd1Offset;
  const std::uint32_t ifd0 = 8;
  using K = PictureKind;
  // The thumbnail's JPEG replaced by `jpeg` (it must fit the area).
  const auto thumbnailBytes = [&](const std::vector<std::uint8_t>& jpeg) {
    return With(b, [&](std::vector<std::uint8_t>& bytes) {
      std::copy(jpeg.begin(), jpeg.end(), bytes.begin() + sound.thumbnailOffset);
      test::SetEntryValue(bytes, ifd1, 514, static_cast<std::uint32_t>(jpeg.size()));
    });
  };
  const std::vector<std::uint8_t> gradient =
      test::EncodeJpeg(160, 120, [](std::uint32_t x, std::uint32_t y) {
        return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 60};
      });
  return {
      {"ThumbnailWhole", b, K::kCopyThumbnail, kThumbnailBox, PictureBox{160, 120}},
      // 1/4 inside the DCT gives 40 x 30, averaged down to the icon.
      {"ThumbnailAsIcon", b, K::kCopyThumbnail, kIconBox, PictureBox{32, 24}},
      // A box larger than the picture: it keeps its size.
      {"ThumbnailInLargerBox", b, K::kCopyThumbnail, {400, 400}, PictureBox{160, 120}},
      // 1616 x 1080 at 1/8 is 202 x 135, then 160 x 106 with its aspect kept.
      {"PreviewScaled", b, K::kSourcePreview, kThumbnailBox, PictureBox{160, 106}},
      {"PreviewAsIcon", b, K::kSourcePreview, kIconBox, PictureBox{32, 21}},
      {"NoIfd1", With(b, [&](auto& bytes) { StoreU32(bytes.data() + Ifd0NextField(sound), 0); }),
       K::kCopyThumbnail, kThumbnailBox, std::nullopt},
      {"Ifd1PastEnd",
       With(b, [&](auto& bytes) { StoreU32(bytes.data() + Ifd0NextField(sound), 0xFFFFFF00u); }),
       K::kCopyThumbnail, kThumbnailBox, std::nullopt},
      {"Ifd1Cut", std::vector<std::uint8_t>(b.begin(), b.begin() + ifd1 + 20), K::kCopyThumbnail,
       kThumbnailBox, std::nullopt},
      {"ThumbnailOffsetPastEnd", With(b, [&](auto& bytes) { test::SetEntryValue(bytes, ifd1, 513, 0xFFFFFFF0u); }),
       K::kCopyThumbnail, kThumbnailBox, std::nullopt},
      {"ThumbnailLengthHuge", With(b, [&](auto& bytes) { test::SetEntryValue(bytes, ifd1, 514, 0xFFFFFFF0u); }),
       K::kCopyThumbnail, kThumbnailBox, std::nullopt},
      {"ThumbnailLengthZero", With(b, [&](auto& bytes) { test::SetEntryValue(bytes, ifd1, 514, 0); }),
       K::kCopyThumbnail, kThumbnailBox, std::nullopt},
      {"ThumbnailWithoutEoi", thumbnailBytes(test::DamagedJpeg(gradient, test::JpegDamage::kNoEoi)),
       K::kCopyThumbnail, kThumbnailBox, std::nullopt},
      {"ThumbnailCodedDataBroken",
       thumbnailBytes(test::DamagedJpeg(
           test::EncodeJpeg(160, 120, [](std::uint32_t x, std::uint32_t y) {
             return Rgb{static_cast<std::uint8_t>(x * y), static_cast<std::uint8_t>(x + y), 7};
           }),
           test::JpegDamage::kCodedData)),
       K::kCopyThumbnail, kThumbnailBox, std::nullopt},
      {"ThumbnailNotAJpeg", thumbnailBytes(std::vector<std::uint8_t>(4000, 0x41)),
       K::kCopyThumbnail, kThumbnailBox, std::nullopt},
      // A header claiming 65,000 x 65,000 pixels in a few bytes: refused
      // before anything is allocated for it.
      {"ThumbnailClaimsTooManyPixels", thumbnailBytes(test::BareScansPreview(65000, 1)),
       K::kCopyThumbnail, kThumbnailBox, std::nullopt},
      {"ThumbnailTooManyScans", thumbnailBytes(test::BareScansPreview(64, 300)),
       K::kCopyThumbnail, kThumbnailBox, std::nullopt},
      {"PreviewPastEnd",
       std::vector<std::uint8_t>(b.begin(), b.begin() + sound.previewOffset + sound.previewLength / 2),
       K::kSourcePreview, kThumbnailBox, std::nullopt},
      {"PreviewLengthHuge", With(b, [&](auto& bytes) { test::SetEntryValue(bytes, ifd0, 514, 0xFFFFFFF0u); }),
       K::kSourcePreview, kThumbnailBox, std::nullopt},
      {"HeaderOnly", std::vector<std::uint8_t>(b.begin(), b.begin() + 8), K::kCopyThumbnail,
       kThumbnailBox, std::nullopt},
      {"Empty", {}, K::kSourcePreview, kThumbnailBox, std::nullopt},
  };
}

class PictureCaseTest : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureCaseTest, GivesItsPictureOrNone) {
  const PictureCase& c = GetParam();
  TempDir dir;
  const std::filesystem::path path = dir / "IMG_0001.ZEF";
  test::WriteFileBytes(path, c.bytes);
  const std::optional<Picture> picture = LoadPicture(path, c.kind, c.box);
  ASSERT_EQ(picture.has_value(), c.size.has_value());
  if (!picture) return;
  EXPECT_EQ(picture->width, c.size->width);
  EXPECT_EQ(picture->height, c.size->height);
  ASSERT_EQ(picture->rgb.size(), std::size_t{picture->width} * picture->height * 3);
}

INSTANTIATE_TEST_SUITE_P(Files, PictureCaseTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<PictureCase>& param) { return param.param.name; });

bool Near(std::uint8_t value, int expected, int tolerance = 10) {
  return std::abs(static_cast<int>(value) - expected) <= tolerance;
}

// The pixels are the picture's: the thumbnail's gradient where it is, the
// preview's colour all over, whatever the scale.
TEST(PictureTest, PixelsAreThePicturesOwn) {
  TempDir dir;
  const std::filesystem::path path = dir / "IMG_0001.ZEF";
  test::WriteFileBytes(path, SoundFile().bytes);

  const std::optional<Picture> thumbnail = LoadPicture(path, PictureKind::kCopyThumbnail, kThumbnailBox);
  ASSERT_TRUE(thumbnail);
  for (const auto& [x, y] : {std::pair{10u, 10u}, {100u, 50u}, {150u, 110u}}) {
    const std::uint8_t* pixel = thumbnail->rgb.data() + (std::size_t{y} * 160 + x) * 3;
    EXPECT_TRUE(Near(pixel[0], static_cast<int>(x)) && Near(pixel[1], static_cast<int>(y)))
        << x << "," << y << ": " << int(pixel[0]) << " " << int(pixel[1]);
  }
  const std::optional<Picture> icon = LoadPicture(path, PictureKind::kCopyThumbnail, kIconBox);
  ASSERT_TRUE(icon);
  // Icon pixel (16, 12) covers thumbnail pixels 80..84 x 60..64.
  const std::uint8_t* middle = icon->rgb.data() + (std::size_t{12} * 32 + 16) * 3;
  EXPECT_TRUE(Near(middle[0], 82) && Near(middle[1], 62)) << int(middle[0]) << " " << int(middle[1]);

  const std::optional<Picture> preview = LoadPicture(path, PictureKind::kSourcePreview, kThumbnailBox);
  ASSERT_TRUE(preview);
  for (std::size_t i = 0; i < preview->rgb.size(); i += 3) {
    ASSERT_TRUE(Near(preview->rgb[i], kPreviewColour.r) && Near(preview->rgb[i + 1], kPreviewColour.g) &&
                Near(preview->rgb[i + 2], kPreviewColour.b))
        << "pixel " << i / 3;
  }
}

// A grey JPEG (one component) gives RGB pixels, each its grey three times,
// at the full size and shrunk to an icon.
TEST(PictureTest, GreyPictureGivesGreyRgbPixels) {
  const std::vector<std::uint8_t> grey = test::EncodeGreyJpeg(test::MakeRgbImage(
      160, 120, [](std::uint32_t x, std::uint32_t) {
        const auto v = static_cast<std::uint8_t>(x);
        return Rgb{v, v, v};
      }));
  ASSERT_EQ(test::JpegComponentCount(grey), 1);
  for (const PictureBox box : {kThumbnailBox, kIconBox}) {
    SCOPED_TRACE(box.width);
    const std::optional<Picture> picture = DecodePicture(grey.data(), grey.size(), box, nullptr);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, box.width);
    ASSERT_EQ(picture->rgb.size(), std::size_t{box.width} * box.height * 3);
    for (std::uint32_t x = 2; x + 2 < box.width; x += 7) {
      const std::uint8_t* pixel = picture->rgb.data() + (std::size_t{box.height / 2} * box.width + x) * 3;
      const int expected = static_cast<int>((x * 160 + 80) / box.width);
      EXPECT_TRUE(pixel[0] == pixel[1] && pixel[1] == pixel[2] && Near(pixel[0], expected))
          << x << ": " << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
    }
  }
}

TEST(PictureTest, NothingToOpenGivesNone) {
  TempDir dir;
  EXPECT_FALSE(LoadPicture(dir / "missing.ZEF", PictureKind::kSourcePreview, kThumbnailBox));
  EXPECT_FALSE(LoadPicture(dir.Path(), PictureKind::kCopyThumbnail, kThumbnailBox));
}

// An abandoned decode ends with none at the library's next row.
TEST(PictureTest, AbandonedDecodeGivesNone) {
  const std::vector<std::uint8_t> jpeg = test::DetailedPreview(640, 480);
  const std::atomic<bool> abandon{true};
  EXPECT_FALSE(DecodePicture(jpeg.data(), jpeg.size(), kThumbnailBox, &abandon));
  const std::atomic<bool> wanted{false};
  EXPECT_TRUE(DecodePicture(jpeg.data(), jpeg.size(), kThumbnailBox, &wanted));
}

TEST(PictureTest, FitKeepsTheAspectAndNeverGrows) {
  struct Fit {
    std::uint32_t width, height;
    PictureBox box;
    std::uint32_t fitWidth, fitHeight;
  };
  for (const Fit& f : std::vector<Fit>{{160, 120, {32, 24}, 32, 24},
                                       {1616, 1080, {160, 120}, 160, 106},
                                       {1080, 1616, {160, 120}, 80, 120},
                                       {100, 50, {160, 120}, 100, 50},
                                       {65535, 1, {160, 120}, 160, 1},
                                       {1, 65535, {160, 120}, 1, 120},
                                       {0, 0, {160, 120}, 1, 1}}) {
    const PictureBox fit = FitInto(f.width, f.height, f.box);
    EXPECT_EQ(fit.width, f.fitWidth) << f.width << "x" << f.height;
    EXPECT_EQ(fit.height, f.fitHeight) << f.width << "x" << f.height;
  }
}

}  // namespace
}  // namespace mendora
