// The fixture builder is what every repair test trusts, so its files are
// checked against the shapes they claim to have.
#include <gtest/gtest.h>

#include "tests/support/ZefFixture.h"

namespace mendora::test {
namespace {

TEST(ZefFixtureTest, DamagedFileHasTheLevel1ShapeAndShuffledBlocks) {
  ZefRecipe recipe;
  recipe.order = {Block::kIfd1, Block::kInterop, Block::kGps, Block::kMakerNote, Block::kExif};
  const ZefFile f = BuildZef(recipe);
  EXPECT_LE(f.subIfdOffset, f.exifOffset);
  EXPECT_EQ(f.subIfdOffset, f.printImOffset + f.printImCount);
  // In this order the blocks land at 580, 686, 716, 830 and 1042, behind the junk that starts at
  // 380.
  EXPECT_LT(f.ifd1Offset, f.interopOffset);
  EXPECT_LT(f.makerNoteOffset, f.exifOffset);
  // IFD1 begins 07 00 FE 00 04 00 01 00: seven entries, NewSubfileType, LONG, 1.
  const std::vector<std::uint8_t> expected = {7, 0, 0xFE, 0, 4, 0, 1, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(f.bytes.begin() + f.ifd1Offset,
                                      f.bytes.begin() + f.ifd1Offset + 8),
            expected);
  EXPECT_EQ(ReadU16At(f.bytes, f.privateRawIfdOffset), 35);
  // The value field is 8 bytes into a 12-byte row; GPS is entry 14, so this reads at 8 + 2 + 168 +
  // 8 = 186.
  EXPECT_EQ(ReadU32At(f.bytes, 8 + 2 + 12 * f.gpsEntryIndex + 8), f.gpsOffset);
  EXPECT_EQ(f.bytes.size(), f.rawDataOffset + recipe.rawDataLength);
}

TEST(ZefFixtureTest, SoundFileHasExifBeforeTheRawDirectory) {
  ZefRecipe recipe;
  recipe.sound = true;
  const ZefFile f = BuildZef(recipe);
  EXPECT_LT(f.exifOffset, f.subIfdOffset);
  EXPECT_EQ(f.subIfdOffset, f.privateRawIfdOffset);
  // Exact only because the PrintIM data ends on an even offset, 380; after an odd end Align2 would
  // put Exif one byte later.
  EXPECT_EQ(f.exifOffset, f.printImOffset + f.printImCount);
}

TEST(ZefFixtureTest, Level2DamageKinds) {
  for (Ifd1Damage damage : {Ifd1Damage::kGarbage, Ifd1Damage::kPastEnd, Ifd1Damage::kZeroOffset,
                            Ifd1Damage::kSeventeenEntries}) {
    ZefRecipe recipe;
    recipe.ifd1Damage = damage;
    const ZefFile f = BuildZef(recipe);
    switch (damage) {
      // The pointer lies 4096 bytes past the end, so it is compared with the size and not used as
      // an index.
      case Ifd1Damage::kPastEnd: EXPECT_GT(f.ifd1Offset, f.bytes.size()); break;
      case Ifd1Damage::kZeroOffset: EXPECT_EQ(f.ifd1Offset, 0u); break;
      case Ifd1Damage::kGarbage: EXPECT_EQ(f.bytes[f.ifd1Offset], 0xEE); break;
      // Only the seventeen-entry kind gets here. Its IFD1 is really written, so the count can be
      // read from the file.
      default: EXPECT_EQ(ReadU16At(f.bytes, f.ifd1Offset), 17); break;
    }
  }
}

}  // namespace
}  // namespace mendora::test
