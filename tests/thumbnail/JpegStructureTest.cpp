// The markers a JPEG needs, found without decoding it: what each kind of
// broken JPEG lacks, that JPEGs followed by padding in their area are whole,
// and that nothing outside the JPEG's range is looked at.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/SourceFile.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/TiffBuilder.h"
#include "tests/thumbnail/TestPreviews.h"
#include "thumbnail/JpegCheck.h"
#include "thumbnail/JpegStructure.h"

namespace mendora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// FindMarker looks for this byte right after an 0xFF. A progressive file carries 0xC2 there
// instead, so searching kProgressive for it would not find the frame.
constexpr std::uint8_t kSof0 = 0xC0;

// The sample values stay below 256 (at most 95 * 2 = 190 and 63 * 3 = 189), so the casts do not
// wrap. The cases count back from the end of this picture and rely on its last two bytes being the
// EOI.
const Bytes kBaseline = test::EncodeJpeg(96, 64, [](std::uint32_t x, std::uint32_t y) {
  return test::Rgb{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 3), 90};
});
// Its frame marker is SOF2, so the search must accept more than the baseline SOF0.
const Bytes kProgressive = test::EncodeProgressiveJpeg(
    test::MakeRgbImage(64, 48, [](std::uint32_t x, std::uint32_t y) {
      return test::Rgb{static_cast<std::uint8_t>(x * 3), 40, static_cast<std::uint8_t>(y * 5)};
    }));

// This and the next three helpers take the JPEG by value, so the shared pictures stay unchanged
// from case to case.
Bytes Padded(Bytes jpeg, std::size_t bytes, std::uint8_t value = 0x00) {
  jpeg.insert(jpeg.end(), bytes, value);
  return jpeg;
}

// Keeps the first `size` bytes. `size` must not exceed the JPEG's own, or resize would append
// zeros instead of cutting.
Bytes Cut(Bytes jpeg, std::size_t size) {
  jpeg.resize(size);
  return jpeg;
}

// Overwrites in place, so later offsets and segment lengths still hold. `at` must lie inside the
// JPEG, since the index is not checked.
Bytes WithByte(Bytes jpeg, std::size_t at, std::uint8_t value) {
  jpeg[at] = value;
  return jpeg;
}

// The bytes go in front of the one at `at`: 2 puts them right after SOI, end - 2 right before EOI.
Bytes Inserted(Bytes jpeg, std::size_t at, const Bytes& bytes) {
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
  return jpeg;
}

// `flaw` is the first thing missing in the order start, frame, end: SOI alone lacks a frame and an
// EOI, yet expects kNoFrame.
struct StructureCase {
  std::string name;
  Bytes jpeg;
  JpegFlaw flaw;
};

std::vector<StructureCase> Cases() {
  // Offset of the marker's 0xFF, so sof + 1 is its code. The header's length is 17 and does not
  // count the two marker bytes: sof + 2 + 17 is the first byte after it, while sof + 6 leaves only
  // 6 of its 19 bytes.
  const std::size_t sof = test::FindMarker(kBaseline, kSof0);
  const std::size_t end = kBaseline.size();
  // In the case that runs past the range, the segment claims 0x0100 = 256 bytes of a 13-byte JPEG.
  // The FF C0 inside it is payload and must not count as a frame.
  return {
      {"baseline", kBaseline, JpegFlaw::kNone},
      {"progressive", kProgressive, JpegFlaw::kNone},
      {"scans without coded data", test::BareScansPreview(16, 3), JpegFlaw::kNone},
      // An area larger than its JPEG: the rest is padding or junk.
      {"baseline, then zeros", Padded(kBaseline, 3000), JpegFlaw::kNone},
      {"baseline, then FF bytes", Padded(kBaseline, 50, 0xFF), JpegFlaw::kNone},
      {"progressive, then junk", Padded(kProgressive, 700, 0x5A), JpegFlaw::kNone},
      {"scans without coded data, then zeros", Padded(test::BareScansPreview(16, 3), 9),
       JpegFlaw::kNone},
      {"fill bytes before EOI, then zeros", Padded(Inserted(kBaseline, end - 2, {0xFF, 0xFF}), 20),
       JpegFlaw::kNone},
      {"FF 00 after fill bytes in the coded data, then zeros",
       Padded(Inserted(kBaseline, end - 2, {0xFF, 0xFF, 0x00}), 20), JpegFlaw::kNone},
      // A decoder skips a segment whose length is shorter than its own field.
      {"a segment length shorter than its field", Inserted(kBaseline, 2, {0xFF, 0xE1, 0x00, 0x01}),
       JpegFlaw::kNone},
      {"restart markers in the coded data, then zeros",
       Padded(Inserted(kBaseline, end - 2, {0xFF, 0xD0, 0x12, 0xFF, 0xD7}), 20), JpegFlaw::kNone},

      {"junk", Bytes(4096, 0x42), JpegFlaw::kNoStart},
      {"second byte of SOI wrong", WithByte(kBaseline, 1, 0xD9), JpegFlaw::kNoStart},
      {"one byte", Bytes{0xFF}, JpegFlaw::kNoStart},

      {"SOI alone", Bytes{0xFF, 0xD8}, JpegFlaw::kNoFrame},
      {"SOI, then EOI", Bytes{0xFF, 0xD8, 0xFF, 0xD9}, JpegFlaw::kNoFrame},
      {"SOF0 turned into APP5: a scan before any frame", WithByte(kBaseline, sof + 1, 0xE5),
       JpegFlaw::kNoFrame},
      {"a byte where a marker belongs", Inserted(kBaseline, 2, {0x42}), JpegFlaw::kNoFrame},
      {"a segment that runs past the range",
       Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x01, 0x00, 1, 2, 3, 0xFF, 0xC0, 0x00, 0x11}, JpegFlaw::kNoFrame},
      {"cut inside the frame header", Cut(kBaseline, sof + 6), JpegFlaw::kNoFrame},
      {"a second SOI before the frame", Inserted(kBaseline, 2, {0xFF, 0xD8}), JpegFlaw::kNoFrame},

      {"cut in half", Cut(kBaseline, end / 2), JpegFlaw::kNoEnd},
      {"progressive cut in half", Cut(kProgressive, kProgressive.size() / 2), JpegFlaw::kNoEnd},
      {"cut in half, then zeros", Padded(Cut(kBaseline, end / 2), 400), JpegFlaw::kNoEnd},
      {"EOI's second byte zeroed", WithByte(kBaseline, end - 1, 0x00), JpegFlaw::kNoEnd},
      {"EOI dropped", Cut(kBaseline, end - 2), JpegFlaw::kNoEnd},
      {"cut right after the frame header", Cut(kBaseline, sof + 2 + 17), JpegFlaw::kNoEnd},
  };
}

TEST(JpegStructureTest, FindsWhatEachJpegLacks) {
  test::TempDir dir;
  for (const StructureCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // The JPEG lies between bytes that would complete any JPEG: an EOI and
    // more right after its range, SOI before it.
    Bytes file = {0xFF, 0xD8, 0xFF, 0xC0};
    // Taken before the JPEG is appended, so it is 4, the length of the bytes in front.
    const std::uint64_t offset = file.size();
    file.insert(file.end(), c.jpeg.begin(), c.jpeg.end());
    file.insert(file.end(), {0xFF, 0xD9, 0xFF, 0xD9});
    test::WriteFileBytes(dir / "a.zef", file);
    const std::unique_ptr<SourceFile> source = SourceFile::Open(dir / "a.zef");
    ASSERT_NE(source, nullptr);
    // The size leaves out the trailing guard bytes. With EOI dropped, reading just two bytes too
    // far would find FF D9 and wrongly give kNone.
    EXPECT_EQ(FindJpegFlaw(*source, offset, c.jpeg.size()), c.flaw);
    // A JPEG that lacks a marker never decodes.
    if (c.flaw != JpegFlaw::kNone) {
      // The reverse is not asserted: kNone speaks for the markers only, not for the coded data
      // between them.
      EXPECT_FALSE(JpegDecodes(c.jpeg.data(), c.jpeg.size()));
    }
  }
}

TEST(JpegStructureTest, ARangeOutsideTheFileHasNoStart) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "a.zef", kBaseline);
  const std::unique_ptr<SourceFile> source = SourceFile::Open(dir / "a.zef");
  ASSERT_NE(source, nullptr);
  // The exact range is whole, so the refusals below come from the range alone.
  EXPECT_EQ(FindJpegFlaw(*source, 0, kBaseline.size()), JpegFlaw::kNone);
  // One byte too many refuses the whole range, although the complete JPEG lies inside the file.
  EXPECT_EQ(FindJpegFlaw(*source, 0, kBaseline.size() + 1), JpegFlaw::kNoStart);
  // The offset is 2^64 - 1, so adding 2 wraps to 1, which would look like an end inside the file.
  EXPECT_EQ(FindJpegFlaw(*source, ~std::uint64_t{0}, 2), JpegFlaw::kNoStart);
}

TEST(JpegStructureTest, MissingMarkerNames) {
  // No flaw gives an empty string, not a null pointer: EXPECT_STREQ tells the two apart.
  EXPECT_STREQ(MissingMarkerOf(JpegFlaw::kNone), "");
  EXPECT_STREQ(MissingMarkerOf(JpegFlaw::kNoStart), "SOI");
  EXPECT_STREQ(MissingMarkerOf(JpegFlaw::kNoFrame), "SOF");
  EXPECT_STREQ(MissingMarkerOf(JpegFlaw::kNoEnd), "EOI");
}

}  // namespace
}  // namespace mendora
