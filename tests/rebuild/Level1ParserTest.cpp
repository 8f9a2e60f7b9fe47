// The level-1 plan: worked examples with round numbers, the conditions that
// refuse a file, and the bounds that keep a hostile plan from running away.
#include <gtest/gtest.h>

#include <unistd.h>

#include "rebuild/Level1Parser.h"
#include "rebuild/ParserShared.h"
#include "tests/rebuild/DirectoryBytes.h"
#include "tests/rebuild/ParseRefusals.h"
#include "tests/rebuild/WorkedPlanFile.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

using namespace test;

std::unique_ptr<SourceLayout> ParseBytes(const std::vector<std::uint8_t>& bytes,
                                         const char* name = "worked.zef") {
  return ParseBytesWith(ParseLevel1Source, bytes, name);
}

TEST(Level1ParserTest, WorkedPlanKeepsAThumbnailThatLiesBeyondTheNewIfd1) {
  const auto layout = ParseBytes(BuildWorkedPlanFile({}));
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->ifd0Offset, 8u);
  EXPECT_EQ(layout->ifd1Offset, 10000u);
  EXPECT_EQ(layout->subIfdOffset, 1200u);
  EXPECT_EQ(layout->exifBlockSize, 500u);
  EXPECT_EQ(layout->exifDataSize, 500u - 12 * 3 - 6);
  EXPECT_EQ(layout->makerNoteBlockSize, 4000u);
  EXPECT_EQ(layout->makerNoteDataSize, 4000u - 12 - 18);
  EXPECT_EQ(layout->ifd1BlockSize, 300u);
  EXPECT_EQ(layout->ifd1DataSize, 300u - 12 * 4 - 6);
  EXPECT_EQ(layout->removedSpan, 1800u);
  EXPECT_EQ(layout->newExifOffset, 1200u);
  EXPECT_EQ(layout->newMakerNoteOffset, 1700u);
  EXPECT_EQ(layout->newGpsOffset, 0u);
  EXPECT_EQ(layout->newInteropOffset, 5700u);
  EXPECT_EQ(layout->interopBlockSize, 30u);
  EXPECT_EQ(layout->newIfd1Offset, 5730u);
  EXPECT_EQ(layout->thumbnailOffset, 9000u);
  EXPECT_EQ(layout->thumbnailLength, 500u);
  EXPECT_EQ(layout->privateDataOffset, kWorkedPrivateDataOffset);
  EXPECT_EQ(layout->privateRawIfdOffset, kWorkedRawIfdOffset);
  EXPECT_FALSE(layout->hasCfaPatternEntry);  // a ".zef" is never scanned
  EXPECT_EQ(layout->rawImageWidth, 0u);
}

TEST(Level1ParserTest, ThumbnailOverlappingTheNewIfd1MovesUpAndShrinks) {
  struct Case {
    std::uint32_t offset, length, expectedOffset, expectedLength;
  } cases[] = {
      {6000, 5000, 6030, 4970},  // the worked example: E = 6030
      {6030, 100, 6030, 100},    // starting exactly at E: untouched
      {6000, 30, 6030, 0},       // the overlap eats the whole area
      {5000, 100, 6030, 0},      // more overlap than area: no room, not a wrapped length
  };
  for (const Case& c : cases) {
    WorkedPlanRecipe recipe;
    recipe.thumbnailOffset = c.offset;
    recipe.thumbnailLength = c.length;
    const auto layout = ParseBytes(BuildWorkedPlanFile(recipe));
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->thumbnailOffset, c.expectedOffset) << c.offset;
    EXPECT_EQ(layout->thumbnailLength, c.expectedLength) << c.offset;
  }
}

TEST(Level1ParserTest, GpsIfdIsPlacedAfterTheMakerNote) {
  WorkedPlanRecipe recipe;
  recipe.gpsIfd = true;
  const auto layout = ParseBytes(BuildWorkedPlanFile(recipe));
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->gpsOffset, 9800u);
  EXPECT_EQ(layout->gpsBlockSize, 100u);
  EXPECT_EQ(layout->gpsDataSize, 100u - 12 - 6);
  EXPECT_EQ(layout->newGpsOffset, 5700u);
  EXPECT_EQ(layout->newInteropOffset, 5800u);
  EXPECT_EQ(layout->newIfd1Offset, 5830u);
  EXPECT_FALSE(layout->gpsEntryEmpty);
}

TEST(Level1ParserTest, EmptyGpsEntryAtIndex3IsRecordedAndNeverFollowed) {
  WorkedPlanRecipe recipe;
  recipe.emptyGpsEntryAtIndex3 = true;  // its value 0xDEAD would be unreadable if followed
  const auto layout = ParseBytes(BuildWorkedPlanFile(recipe));
  ASSERT_NE(layout, nullptr);
  EXPECT_TRUE(layout->gpsEntryEmpty);
  EXPECT_EQ(layout->gpsCountFieldPos, 50u);
  EXPECT_EQ(layout->gpsValueFieldPos, 54u);
  EXPECT_EQ(layout->gpsOffset, 0u);
  EXPECT_EQ(layout->newGpsOffset, 0u);
  EXPECT_EQ(layout->newInteropOffset, 5700u);
}

TEST(Level1ParserTest, HeaderIfd0OffsetIsIgnored) {
  auto bytes = BuildWorkedPlanFile({});
  PutU32(bytes, 4, 12345);
  PutU16(bytes, 2, 43);
  EXPECT_NE(ParseBytes(bytes), nullptr);
}

TEST(Level1ParserTest, InteropSlotIsThirtyBytesUnlessTheTableIsLarger) {
  for (std::uint32_t k : {1u, 2u, 3u, 4u}) {
    ZefRecipe recipe;
    recipe.interopEntries = k;
    const ZefFile f = BuildZef(recipe);
    const auto layout = ParseBytes(f.bytes);
    ASSERT_NE(layout, nullptr) << k;
    const std::uint32_t slot = k <= 2 ? 30 : IfdSize(k);
    EXPECT_EQ(layout->interopBlockSize, slot) << k;
    EXPECT_EQ(layout->newIfd1Offset, layout->newInteropOffset + slot) << k;
  }
}

// A directory whose entries are all inline names no data: its block is its
// table alone (the MakerNote's counted from its 12-byte header), not a
// wrapped size of nearly 4 GiB.
TEST(Level1ParserTest, BlocksWithoutOutOfLineDataAreTheirTableAlone) {
  ZefRecipe recipe;
  recipe.omitMakerNoteTags = {0x2014, 0x202F, 0xB020, 0xB02A, 0xB02B, 0xB02C, 0xB04C};
  const ZefFile f = BuildZef(recipe);
  const auto layout = ParseBytes(f.bytes);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->makerNoteBlockSize, 12 + IfdSize(f.makerNoteEntries));
  EXPECT_EQ(layout->makerNoteDataSize, 0u);

  // Exif data end lying before the Exif table: also the table alone.
  ZefFile g = BuildZef({});
  SetEntryValue(g.bytes, g.exifOffset, 36867, 100);  // ASCII 20 bytes at 100: ends before the table
  SetEntryValue(g.bytes, g.exifOffset, 33434, 100);
  SetEntryValue(g.bytes, g.exifOffset, 33437, 100);
  const auto exifOnly = ParseBytes(g.bytes);
  ASSERT_NE(exifOnly, nullptr);
  EXPECT_EQ(exifOnly->exifBlockSize, IfdSize(g.exifEntries));
  EXPECT_EQ(exifOnly->exifDataSize, 0u);
}

TEST(Level1ParserTest, RefusedFilesGiveNoLayout) {
  ExpectRefused(ParseLevel1Source, SharedBlockRefusals());
  ExpectRefused(ParseLevel1Source, {
      {"GPS IFD unreadable", nullptr, [](ZefFile& f) { SetEntryValue(f.bytes, 8, 34853, 0x7FFFFFF0); }, "the GPS IFD runs past the end of the file"},
      {"IFD1 unreadable", [](ZefRecipe& s) { s.ifd1Damage = Ifd1Damage::kPastEnd; }, nullptr, "IFD1 lies past the end of the file"},
      {"IFD1 without 513", [](ZefRecipe& s) { s.omitIfd1Tags = {513}; }, nullptr, "IFD1 names no thumbnail"},
      {"IFD1 without 514", [](ZefRecipe& s) { s.omitIfd1Tags = {514}; }, nullptr, "IFD1 names no thumbnail"},
      {"raw-image directory count past the end", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.privateDataOffset, 0x7240, static_cast<std::uint32_t>(f.bytes.size() - 7)); }, "no 35-entry raw-image directory"},
      // Zeros up to a thumbnail area beyond the end of the source would be
      // bytes no source data backs, gigabytes of them.
      {"thumbnail area beyond the source", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.ifd1Offset, 513, 0xFFFFFF00); }, "the thumbnail area lies past the end of the file"},
  });
}

TEST(Level1ParserTest, MissingSourceGivesNoLayout) {
  TempDir dir;
  EXPECT_EQ(ParseLevel1Source(dir / "gone.zef"), nullptr);
  EXPECT_EQ(ParseLevel1Source(dir.Path()), nullptr);  // a folder
}

TEST(Level1ParserTest, ZemFilesHaveTheirRawDirectoryScanned) {
  const ZefFile f = BuildZef({});
  const std::uint32_t cfa = EntryPosition(f.bytes, f.privateRawIfdOffset, 33422);
  const std::uint32_t spp = EntryPosition(f.bytes, f.privateRawIfdOffset, 277);
  for (const char* name : {"shot.zem", "SHOT.ZEM", "a.zEm"}) {
    const auto layout = ParseBytes(f.bytes, name);
    ASSERT_NE(layout, nullptr) << name;
    EXPECT_TRUE(layout->hasCfaPatternEntry) << name;
    EXPECT_EQ(layout->cfaPatternEntryPos, cfa) << name;
    EXPECT_EQ(layout->samplesPerPixelEntryPos, spp) << name;
  }
  for (const char* name : {"shot.zef", "shot.zem.zef", "shot.zemx"}) {
    const auto layout = ParseBytes(f.bytes, name);
    ASSERT_NE(layout, nullptr) << name;
    EXPECT_FALSE(layout->hasCfaPatternEntry) << name;
    EXPECT_EQ(layout->samplesPerPixelEntryPos, 0u) << name;
  }
  ZefRecipe noCfa;
  noCfa.cfaPattern = false;
  const auto layout = ParseBytes(BuildZef(noCfa).bytes, "plain.zem");
  ASSERT_NE(layout, nullptr);
  EXPECT_FALSE(layout->hasCfaPatternEntry);
  EXPECT_NE(layout->samplesPerPixelEntryPos, 0u);
}

// A raw-image directory whose count reads 35 but whose table runs past the
// end: only the scan of a ZEM reads the table, so only a ZEM is refused.
TEST(Level1ParserTest, ZemScanFailsOnATableRunningPastTheEnd) {
  ZefFile f = BuildZef({});
  const auto size = static_cast<std::uint32_t>(f.bytes.size());
  PutU16(f.bytes, size - 20, 35);
  SetEntryValue(f.bytes, f.privateDataOffset, 0x7240, size - 20 - 6);
  EXPECT_NE(ParseBytes(f.bytes, "x.zef"), nullptr);
  EXPECT_EQ(ParseBytes(f.bytes, "x.zem"), nullptr);
}

// A path of exactly 5 characters is never a ZEM, even "x.zem" itself.
TEST(Level1ParserTest, FiveCharacterPathIsNotScanned) {
  EXPECT_FALSE(IsZemPath("x.zem"));
  EXPECT_TRUE(IsZemPath("xy.zem"));
  EXPECT_FALSE(IsZemPath(".zem"));
  EXPECT_FALSE(IsZemPath(std::filesystem::path(u8"\u00E9.zem")));  // "é.zem": 5 characters, 6 bytes
  EXPECT_TRUE(IsZemPath(std::filesystem::path(u8"\u00E9x.ZEM")));
  // Past the Basic Multilingual Plane: one character (two UTF-16 units, four bytes).
  EXPECT_FALSE(IsZemPath(std::filesystem::path(u8"\U0001F4F7.zem")));
  TempDir dir;
  WriteFileBytes(dir / "x.zem", BuildZef({}).bytes);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const auto layout = ParseLevel1Source("x.zem");
  std::filesystem::current_path(previous);
  ASSERT_NE(layout, nullptr);
  EXPECT_FALSE(layout->hasCfaPatternEntry);
}

}  // namespace
}  // namespace mendora
