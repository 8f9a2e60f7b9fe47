// The level-2 plan: IFD1 and any GPS IFD are never read, a new IFD1 is sized
// from IFD0's strings, and the thumbnail gets all the room up to the private
// data.
#include <gtest/gtest.h>

#include "io/SourceFile.h"
#include "tiff/IfdBlock.h"
#include "rebuild/Level2Parser.h"
#include "tests/rebuild/DirectoryBytes.h"
#include "tests/rebuild/ParseRefusals.h"
#include "tests/rebuild/WorkedPlanFile.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

using namespace test;

// Runs the level-2 parser on bytes in memory under a file name of the caller's choice. The name is
// part of the input: ZemScanRules gets different layouts from the same bytes by changing only the
// extension.
std::unique_ptr<SourceLayout> ParseBytes(const std::vector<std::uint8_t>& bytes,
                                         const char* name = "worked.zef") {
  return ParseBytesWith(ParseLevel2Source, bytes, name);
}

// The blocks abut, so one block's size fixes the next offset: Exif fills 1200 to 1700, the
// MakerNote 1700 to 5700, the interoperability IFD 30 bytes to 5730 and IFD1 273 bytes to 6003.
// The thumbnail's 13997 bytes then end at 20000, where the private data begins.
TEST(Level2ParserTest, WorkedPlan) {
  const auto layout = ParseBytes(BuildWorkedPlanFile({}));
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->removedSpan, 1800u);
  EXPECT_EQ(layout->newExifOffset, 1200u);
  EXPECT_EQ(layout->newMakerNoteOffset, 1700u);
  EXPECT_EQ(layout->newInteropOffset, 5700u);
  EXPECT_EQ(layout->interopBlockSize, 30u);
  EXPECT_EQ(layout->newIfd1Offset, 5730u);
  EXPECT_EQ(layout->ifd1BlockSize, 273u);  // 222 + 5 + 10 + 16 + 20
  // The data size is the block less its table: 273 - 174 = 99, where 174 is a 2-byte count, 14
  // entries of 12 bytes and a 4-byte next offset.
  EXPECT_EQ(layout->ifd1DataSize, 99u);
  EXPECT_EQ(layout->thumbnailOffset, 6003u);
  EXPECT_EQ(layout->thumbnailLength, 13997u);
  EXPECT_EQ(layout->rawImageWidth, 6048u);
  EXPECT_EQ(layout->privateRawIfdOffset, kWorkedRawIfdOffset);
  EXPECT_EQ(layout->ifd1Offset, 10000u);  // recorded, never followed
}

TEST(Level2ParserTest, GpsIsNeverCarriedOver) {
  WorkedPlanRecipe withGps;
  withGps.gpsIfd = true;
  const auto layout = ParseBytes(BuildWorkedPlanFile(withGps));
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->gpsOffset, 0u);
  EXPECT_EQ(layout->newGpsOffset, 0u);
  EXPECT_EQ(layout->gpsBlockSize, 0u);
  // Same offset as in WorkedPlan: a valid GPS IFD takes no room in the plan.
  EXPECT_EQ(layout->newInteropOffset, 5700u);
  EXPECT_FALSE(layout->gpsEntryEmpty);

  WorkedPlanRecipe empty;
  empty.emptyGpsEntryAtIndex3 = true;
  const auto emptyLayout = ParseBytes(BuildWorkedPlanFile(empty));
  ASSERT_NE(emptyLayout, nullptr);
  EXPECT_TRUE(emptyLayout->gpsEntryEmpty);
  // Entry 3 starts at 8 + 2 + 3 * 12 = 46; its count field lies 4 bytes on and its value field 8.
  EXPECT_EQ(emptyLayout->gpsCountFieldPos, 50u);
  EXPECT_EQ(emptyLayout->gpsValueFieldPos, 54u);
}

TEST(Level2ParserTest, RebuiltIfd1SizeComesFromIfd0Strings) {
  TempDir dir;
  WriteFileBytes(dir / "f", BuildWorkedPlanFile({}));
  auto source = SourceFile::Open(dir / "f");
  source->Seek(8);
  IfdBlock ifd0;
  ASSERT_TRUE(ifd0.ReadFrom(*source));
  EXPECT_EQ(RebuiltIfd1BlockSize(ifd0), 273u);
  // Make, Model, Software and DateTime are all needed: with one of them missing the size is 0, not
  // a smaller sum.
  for (const std::uint16_t missing : {std::uint16_t{271}, std::uint16_t{272}, std::uint16_t{305}, std::uint16_t{306}}) {
    IfdBlock without = ifd0;
    std::erase_if(without.entries, [&](const IfdEntry& e) { return e.tag == missing; });
    EXPECT_EQ(RebuiltIfd1BlockSize(without), 0u) << missing;
  }
}

// Without DateTime the IFD1 size is 0 and its data size wraps; the parse
// still succeeds and the IFD1 step fails later.
TEST(Level2ParserTest, MissingDateTimeStillParses) {
  ZefRecipe recipe;
  recipe.omitIfd0Tags = {306};
  const auto layout = ParseBytes(BuildZef(recipe).bytes);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->ifd1BlockSize, 0u);
  // 0 - 174 in 32 unsigned bits. A block size of 0 also leaves the thumbnail at the very offset of
  // IFD1.
  EXPECT_EQ(layout->ifd1DataSize, 0xFFFFFF52u);
  EXPECT_EQ(layout->thumbnailOffset, layout->newIfd1Offset);
}

TEST(Level2ParserTest, UnusableIfd1IsNeverRead) {
  for (Ifd1Damage damage : {Ifd1Damage::kGarbage, Ifd1Damage::kPastEnd, Ifd1Damage::kZeroOffset,
                            Ifd1Damage::kSeventeenEntries}) {
    ZefRecipe recipe;
    recipe.ifd1Damage = damage;
    const ZefFile f = BuildZef(recipe);
    const auto layout = ParseBytes(f.bytes);
    ASSERT_NE(layout, nullptr) << static_cast<int>(damage);
    EXPECT_EQ(layout->ifd1Offset, f.ifd1Offset);
    EXPECT_EQ(layout->privateDataOffset - layout->thumbnailOffset, layout->thumbnailLength);
  }
}

TEST(Level2ParserTest, RefusedFilesGiveNoLayout) {
  ExpectRefused(ParseLevel2Source, SharedBlockRefusals());
  ExpectRefused(ParseLevel2Source, {
      {"raw-image directory without ImageWidth", [](ZefRecipe& s) { s.omitRawIfdTags = {256}; }, nullptr, "the raw-image directory gives no image size"},
      {"raw-image directory without ImageLength", [](ZefRecipe& s) { s.omitRawIfdTags = {257}; }, nullptr, "the raw-image directory gives no image size"},
      {"raw-image directory running past the end", nullptr,
       [](ZefFile& f) {
         const auto size = static_cast<std::uint32_t>(f.bytes.size());
         // A count of 35 needs 420 bytes of entries, but only 20 bytes are left from here to the
         // end of the file.
         PutU16(f.bytes, size - 20, 35);
         // The value written is 6 less than the position of the count above.
         SetEntryValue(f.bytes, f.privateDataOffset, 0x7240, size - 20 - 6);
       }, "no 35-entry raw-image directory"},
      // The thumbnail room would start beyond the private data.
      {"thumbnail beyond the private data", nullptr,
       [](ZefFile& f) {
         const std::uint32_t newIfd1 =
             f.printImOffset + f.printImCount + f.exifBlockSize + f.makerNoteBlockSize + 30;
         const std::uint32_t others = 222 + DirectoryAt(f.bytes, 8).Find(271)->count +
                                      DirectoryAt(f.bytes, 8).Find(272)->count +
                                      DirectoryAt(f.bytes, 8).Find(306)->count;
         // Makes newIfd1 + others + Software come to privateDataOffset + 2, so the thumbnail would
         // start 2 bytes inside the private data. Only the count is edited and no string bytes are
         // added, so the refusal rests on the count alone.
         SetEntryCount(f.bytes, 8, 305, f.privateDataOffset + 2 - newIfd1 - others);
       }, "the rebuilt blocks would run into the private data"},
  });
}

// One byte less of Software and the room ends exactly at the private data.
TEST(Level2ParserTest, ThumbnailRoomMayEndExactlyAtThePrivateData) {
  ZefFile f = BuildZef({});
  const std::uint32_t newIfd1 = f.printImOffset + f.printImCount + f.exifBlockSize + f.makerNoteBlockSize + 30;
  const DirectoryView ifd0 = DirectoryAt(f.bytes, 8);
  const std::uint32_t others = 222 + ifd0.Find(271)->count + ifd0.Find(272)->count + ifd0.Find(306)->count;
  // Here the same sum comes to exactly privateDataOffset. The parser accepts the empty room that
  // results, so a layout with a thumbnail length of 0 is a valid result.
  SetEntryCount(f.bytes, 8, 305, f.privateDataOffset - newIfd1 - others);
  const auto layout = ParseBytes(f.bytes);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->thumbnailOffset, f.privateDataOffset);
  EXPECT_EQ(layout->thumbnailLength, 0u);
}

TEST(Level2ParserTest, ZemScanRules) {
  const ZefFile f = BuildZef({});
  // The upper-case extension counts as ZEM too. Under the .zef name the flag stays false although
  // the bytes are the same.
  const auto zem = ParseBytes(f.bytes, "shot.ZEM");
  const auto zef = ParseBytes(f.bytes, "shot.zef");
  ASSERT_NE(zem, nullptr);
  ASSERT_NE(zef, nullptr);
  EXPECT_TRUE(zem->hasCfaPatternEntry);
  EXPECT_FALSE(zef->hasCfaPatternEntry);
}

}  // namespace
}  // namespace mendora
