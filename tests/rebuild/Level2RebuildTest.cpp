// Whole level-2 repairs of fixture files, checked against the level-2 output
// layout: relocated MakerNote with its patched fields, the interoperability
// IFD of constants, the 14-entry IFD1 built from IFD0, the thumbnail right
// after it, and the source's own bytes from the end of the thumbnail on.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "io/WriteHooks.h"
#include "rebuild/Level2Tables.h"
#include "rebuild/Rebuild.h"
#include "tests/rebuild/RepairRun.h"
#include "tests/support/FaultyDisk.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

using namespace test;

// Where the output's blocks should lie, worked out from the fixture's own sizes and not from the
// parser's layout, so that an error in the plan shows up as a mismatch.
struct Level2Plan {
  std::uint32_t newExif = 0, newMakerNote = 0, newInterop = 0, newIfd1 = 0, ifd1Block = 0,
                thumbnail = 0, thumbnailLength = 0;
};

// Chains the blocks without gaps: Exif after the PrintIM data, then MakerNote, interoperability
// IFD, IFD1 and thumbnail. The fixture must hold its block sizes and offsets as built, because
// edits made to the bytes afterwards are not seen here.
Level2Plan ExpectedPlan(const ZefRecipe& recipe, const ZefFile& f) {
  Level2Plan p;
  p.newExif = f.printImOffset + f.printImCount;
  p.newMakerNote = p.newExif + f.exifBlockSize;
  p.newInterop = p.newMakerNote + f.makerNoteBlockSize;
  p.newIfd1 = p.newInterop + 30;
  // 222 is the 174-byte table, 32 bytes of description and two 8-byte rationals; the 4 at the end
  // is one NUL for each of the four strings. Strings of 4, 9, 15 and 19 characters give 222 + 47 +
  // 4 = 273.
  p.ifd1Block = static_cast<std::uint32_t>(222 + recipe.make.size() + recipe.model.size() +
                                           recipe.software.size() + recipe.dateTime.size() + 4);
  p.thumbnail = p.newIfd1 + p.ifd1Block;
  // This is the whole room up to the private data, not the size of the JPEG put into it. IFD1's
  // tag 514 is expected to hold this room.
  p.thumbnailLength = f.privateDataOffset - p.thumbnail;
  return p;
}

// Adds the NUL that a TIFF ASCII value includes in its count, so the result compares directly with
// the bytes stored in the file.
std::vector<std::uint8_t> Bytes(std::string_view text, bool nul = true) {
  std::vector<std::uint8_t> b(text.begin(), text.end());
  if (nul) b.push_back(0);
  return b;
}

// Two 32-bit values in a row, which serves both for the MakerNote's size pairs and for a TIFF
// rational, such as 72/1 for the resolution.
std::vector<std::uint8_t> Pair(std::uint32_t a, std::uint32_t b) {
  std::vector<std::uint8_t> out(8);
  PutU32(out, 0, a);
  PutU32(out, 4, b);
  return out;
}

// Tags whose value bytes the rebuild overwrites. The comparison with the source has to skip them,
// and ExpectLevel2Output checks their new bytes one by one; a tag added here without such a check
// would go untested.
const std::uint16_t kPatchedTags[] = {0xB020, 0xB02A, 0x2014, 0x202F, 0xB02B, 0xB02C, 0xB04C};

// Checks a finished output from front to back against the source and the expected plan. The recipe
// must be the one that built f, since the strings and the style index are taken from it while
// offsets come from f. The ASSERT lines leave only this function, so a caller's loop goes on to
// its next case.
void ExpectLevel2Output(const ZefRecipe& recipe, const ZefFile& f, const std::vector<std::uint8_t>& out,
                        bool zem, FullSize fullSize = {}) {
  const std::vector<std::uint8_t>& src = f.bytes;
  const Level2Plan p = ExpectedPlan(recipe, f);
  EXPECT_EQ(Slice(out, 0, 8), Slice(src, 0, 8));

  const DirectoryView ifd0 = DirectoryAt(out, 8);
  const DirectoryView srcIfd0 = DirectoryAt(src, 8);
  // The loop below indexes both lists with one counter, so a difference in length has to stop the
  // check here.
  ASSERT_EQ(ifd0.entries.size(), srcIfd0.entries.size());
  for (std::size_t i = 0; i < ifd0.entries.size(); ++i) {
    Entry expected = srcIfd0.entries[i];
    // IFD0 stays in place, so its other entries must equal the source's. Only the three pointers
    // differ: SubIFDs names the raw-image directory, Exif names the relocated block and GPS
    // becomes 0.
    if (expected.tag == 330) expected.value = f.privateRawIfdOffset;
    if (expected.tag == 34665) expected.value = p.newExif;
    // A GPS count of 0 is raised to 1, while any other count is kept.
    if (expected.tag == 34853) expected = {34853, expected.type, expected.count ? expected.count : 1, 0};
    EXPECT_EQ(ifd0.entries[i].count, expected.count) << "IFD0 tag " << expected.tag;
    EXPECT_EQ(ifd0.entries[i].value, expected.value) << "IFD0 tag " << expected.tag;
  }
  // The link must name the new IFD1 whatever the source held there, be it 0 or an offset past the
  // end.
  EXPECT_EQ(ifd0.next, p.newIfd1);
  // The bytes between IFD0's table and the new Exif block hold IFD0's values and the PrintIM data,
  // and stay as they were.
  EXPECT_EQ(Slice(out, ifd0.TableEnd(), p.newExif - ifd0.TableEnd()),
            Slice(src, ifd0.TableEnd(), p.newExif - ifd0.TableEnd()));

  // 37500 and 40965 point at blocks that move, so they are left out of the comparison and checked
  // on their own below.
  ExpectSameValueBytes(out, p.newExif, src, f.exifOffset, {37500, 40965});
  const DirectoryView exif = DirectoryAt(out, p.newExif);
  EXPECT_EQ(exif.Find(37500)->value, p.newMakerNote + 12);
  EXPECT_EQ(exif.Find(40965)->value, p.newInterop);

  // MakerNote: header, relocated directory, data with the fixed fields patched.
  EXPECT_EQ(Slice(out, p.newMakerNote, 12), Slice(src, f.makerNoteOffset, 12));
  const std::vector<std::uint16_t> patched(std::begin(kPatchedTags), std::end(kPatchedTags));
  ExpectSameValueBytes(out, p.newMakerNote + 12, src, f.makerNoteOffset + 12, patched);
  const DirectoryView makerNote = DirectoryAt(out, p.newMakerNote + 12);
  const std::string_view style = styleNames[recipe.styleIndex];
  // The style name is written as text with its NUL, so the number of bytes to compare depends on
  // the style.
  EXPECT_EQ(Slice(out, makerNote.Find(0xB020)->value, style.size() + 1), Bytes(style));
  EXPECT_EQ(Slice(out, makerNote.Find(0xB02A)->value, 8), std::vector<std::uint8_t>(8, 0));
  EXPECT_EQ(Slice(out, makerNote.Find(0x2014)->value, 8), std::vector<std::uint8_t>(8, 0));
  // 0x202F is the one patched tag that may be absent. Without any of the others the repair ends in
  // kMakerNote, so their lookups rely on the entry being there.
  if (makerNote.Find(0x202F)) {
    EXPECT_EQ(Slice(out, makerNote.Find(0x202F)->value, 6), std::vector<std::uint8_t>(6, 0));
  }
  EXPECT_EQ(Slice(out, makerNote.Find(0xB02B)->value, 8), Pair(fullSize.first, fullSize.second));
  // This pair and the next are the same for all recipes; only the 0xB02B pair above depends on the
  // model code and the raw image width.
  EXPECT_EQ(Slice(out, makerNote.Find(0xB02C)->value, 8), Pair(1080, 1616));
  EXPECT_EQ(Slice(out, makerNote.Find(0xB04C)->value, 8), Pair(10, 10));

  // The interoperability IFD of constants, right after the MakerNote.
  const std::vector<std::uint8_t> interop = {2, 0, 1, 0, 2, 0, 4, 0, 0, 0, 'R', '0', '3', 0, 2, 0,
                                             7, 0, 4, 0, 0, 0, '0', '1', '0', '0', 0, 0, 0, 0};
  EXPECT_EQ(Slice(out, p.newInterop, 30), interop);

  // IFD1 of 14 entries built from IFD0's strings, then its data.
  const DirectoryView ifd1 = DirectoryAt(out, p.newIfd1);
  ASSERT_EQ(ifd1.entries.size(), 14u);
  EXPECT_EQ(ifd1.next, 0u);
  // The data starts right after the table: 2 + 14 * 12 + 4 = 174.
  const std::uint32_t d = p.newIfd1 + 174;
  const auto make = static_cast<std::uint32_t>(recipe.make.size() + 1);
  const auto model = static_cast<std::uint32_t>(recipe.model.size() + 1);
  const auto software = static_cast<std::uint32_t>(recipe.software.size() + 1);
  const auto dateTime = static_cast<std::uint32_t>(recipe.dateTime.size() + 1);
  // Tags ascend as TIFF requires, and the data lies in the same order as the entries that use it:
  // description, Make, Model, two resolutions, Software, DateTime. The 40 is 32 + 8 and the 48 is
  // 32 + 16, that is, the description plus one or both resolutions.
  const std::vector<Entry> expected = {
      {254, kLong, 1, 1},
      {259, kShort, 1, 1},
      {270, kAscii, 32, d},
      {271, kAscii, make, d + 32},
      {272, kAscii, model, d + 32 + make},
      {274, kShort, 1, 1},
      {282, kRational, 1, d + 32 + make + model},
      {283, kRational, 1, d + 40 + make + model},
      {296, kShort, 1, 2},
      {305, kAscii, software, d + 48 + make + model},
      {306, kAscii, dateTime, d + 48 + make + model + software},
      {513, kLong, 1, p.thumbnail},
      {514, kLong, 1, p.thumbnailLength},
      {531, kShort, 1, 2},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(ifd1.entries[i].tag, expected[i].tag) << i;
    EXPECT_EQ(ifd1.entries[i].type, expected[i].type) << i;
    EXPECT_EQ(ifd1.entries[i].count, expected[i].count) << i;
    EXPECT_EQ(ifd1.entries[i].value, expected[i].value) << i;
  }
  // The description is 32 zero bytes. The values are then appended in the order of the offsets
  // above, so a swap in either place makes the comparison fail.
  std::vector<std::uint8_t> data(32, 0);
  for (const std::string& s : {recipe.make, recipe.model}) {
    const auto b = Bytes(s);
    data.insert(data.end(), b.begin(), b.end());
  }
  const auto resolution = Pair(72, 1);
  data.insert(data.end(), resolution.begin(), resolution.end());
  data.insert(data.end(), resolution.begin(), resolution.end());
  for (const std::string& s : {recipe.software, recipe.dateTime}) {
    const auto b = Bytes(s);
    data.insert(data.end(), b.begin(), b.end());
  }
  EXPECT_EQ(Slice(out, d, data.size()), data);
  // No gap and no overlap: the last byte of DateTime is followed directly by the thumbnail.
  EXPECT_EQ(d + data.size(), p.thumbnail);

  // The end of the JPEG is needed for the tail check below. From there on the output must hold the
  // source's bytes again, even inside the room that tag 514 counts as thumbnail.
  const std::uint32_t jpegEnd = ExpectThumbnail(out, p.thumbnail, ThumbnailBytes(TestPreview(), 90));
  // Positions in the tail that may differ from the source. The list stays empty for a ZEF, whose
  // tail must match byte for byte.
  std::vector<std::uint32_t> changed;
  if (zem) {
    // The raw-image directory does not move, so positions found in the source hold for the output
    // too. An entry is tag, type, count and value at 0, 2, 4 and 8: the CFAPattern entry changes
    // in its 2 tag bytes, SamplesPerPixel in its 4 value bytes.
    const std::uint32_t cfa = EntryPosition(src, f.privateRawIfdOffset, 33422);
    const std::uint32_t spp = EntryPosition(src, f.privateRawIfdOffset, 277);
    changed = {cfa, cfa + 1, spp + 8, spp + 9, spp + 10, spp + 11};
    EXPECT_EQ(ReadU16At(out, cfa), 50710);
    EXPECT_EQ(ReadU32At(out, spp + 8), 4u);
  }
  ExpectTailMatches(out, src, jpegEnd, changed);
  ExpectSoundOrder(out);
  ExpectValuesInside(out, {8, p.newExif, p.newMakerNote + 12, p.newInterop, p.newIfd1});
}

// The starting point of the level-2 cases: a preview to make the thumbnail from, and an IFD1 that
// can't be used. The setup runs last, so a case can override both, as the ones that clear the
// preview do.
ZefRecipe Level2Recipe(const std::function<void(ZefRecipe&)>& setup = {}) {
  ZefRecipe recipe;
  recipe.preview = TestPreview();
  recipe.ifd1Damage = Ifd1Damage::kGarbage;
  if (setup) setup(recipe);
  return recipe;
}

// A null setup leaves the recipe of Level2Recipe as it is. The extension of sourceName selects the
// ZEM or ZEF rules.
struct Level2Case {
  const char* name;
  std::function<void(ZefRecipe&)> setup;
  const char* sourceName = "shot.zef";
};

TEST(Level2RebuildTest, RepairedFilesFollowTheLevel2Layout) {
  const Level2Case cases[] = {
      {"IFD1 garbage", nullptr},
      {"IFD1 past the end", [](ZefRecipe& s) { s.ifd1Damage = Ifd1Damage::kPastEnd; }},
      {"IFD1 offset 0", [](ZefRecipe& s) { s.ifd1Damage = Ifd1Damage::kZeroOffset; }},
      {"IFD1 of 17 entries", [](ZefRecipe& s) { s.ifd1Damage = Ifd1Damage::kSeventeenEntries; }},
      {"valid GPS IFD not carried over", [](ZefRecipe& s) { s.gps = GpsMode::kPresent; }},
      {"GPS pointer of count 0", [](ZefRecipe& s) { s.gps = GpsMode::kEmptyEntry; }},
      {"no GPS pointer, blocks shuffled",
       [](ZefRecipe& s) {
         // With the GPS entry gone and the source blocks in another order, the output must still
         // have Exif, MakerNote and interoperability IFD in the fixed order of ExpectedPlan.
         s.gps = GpsMode::kAbsent;
         s.order = {Block::kInterop, Block::kMakerNote, Block::kExif};
       }},
      {"style 12", [](ZefRecipe& s) { s.styleIndex = 12; }},
      {"MakerNote without 0x202F", [](ZefRecipe& s) { s.omitMakerNoteTags = {0x202F}; }},
      {"short Make and Model inside their entries",
       [](ZefRecipe& s) {
         // Two characters and a NUL are 3 bytes, which fit in the 4-byte value field of an IFD0
         // entry. The rebuild has to take the string from the entry itself and not read the field
         // as an offset.
         s.make = "Tw";
         s.model = "T1";
       }},
      {"ZEM with CFAPattern", nullptr, "shot.zem"},
  };
  for (const Level2Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZefRecipe recipe = Level2Recipe(c.setup);
    const ZefFile f = BuildZef(recipe);
    const RepairRun run = RunRepair(RebuildLevel2, f.bytes, c.sourceName);
    EXPECT_EQ(run.code, ResultCode::kSuccess);
    EXPECT_TRUE(run.sourceUnchanged);
    // The folder must hold just the source and the output, so a temporary file left behind fails
    // the case.
    EXPECT_EQ(run.folder, (std::vector<std::string>{c.sourceName, kOutputName}));
    ASSERT_TRUE(run.output.has_value());
    ExpectLevel2Output(recipe, f, *run.output, std::string(c.sourceName).ends_with(".zem"));
  }
}

TEST(Level2RebuildTest, GpsPointerOfAValidGpsIfdBecomesZero) {
  const ZefRecipe recipe = Level2Recipe([](ZefRecipe& s) { s.gps = GpsMode::kPresent; });
  const ZefFile f = BuildZef(recipe);
  const RepairRun run = RunRepair(RebuildLevel2, f.bytes);
  ASSERT_TRUE(run.output.has_value());
  const DirectoryView ifd0 = DirectoryAt(*run.output, 8);
  const Entry* gps = ifd0.Find(34853);
  ASSERT_NE(gps, nullptr);
  EXPECT_EQ(gps->value, 0u);
  // The entry stays in IFD0 with its count of 1, and only the pointer is cleared.
  EXPECT_EQ(gps->count, 1u);
}

// The worked example: Make 5, Model 10, Software 16, DateTime 20 bytes.
TEST(Level2RebuildTest, Ifd1DataOffsetsOfTheWorkedExample) {
  const ZefRecipe recipe = Level2Recipe([](ZefRecipe& s) {
    s.make = "Tarn";
    s.model = "TW-100 II";
    s.software = "Firmware 1.00.0";
    s.dateTime = "2026:12:15 10:00:00";
  });
  const ZefFile f = BuildZef(recipe);
  const RepairRun run = RunRepair(RebuildLevel2, f.bytes);
  ASSERT_TRUE(run.output.has_value());
  const std::uint32_t newIfd1 = DirectoryAt(*run.output, 8).next;
  const DirectoryView ifd1 = DirectoryAt(*run.output, newIfd1);
  // The offsets below are plain numbers, so they also check the formulas in ExpectLevel2Output: 32
  // + 5 = 37, + 10 = 47, + 8 = 55, + 8 = 63, + 16 = 79, + 20 = 99.
  const std::uint32_t d = newIfd1 + 174;
  EXPECT_EQ(ifd1.Find(271)->value, d + 32);
  EXPECT_EQ(ifd1.Find(272)->value, d + 37);
  EXPECT_EQ(ifd1.Find(282)->value, d + 47);
  EXPECT_EQ(ifd1.Find(283)->value, d + 55);
  EXPECT_EQ(ifd1.Find(305)->value, d + 63);
  EXPECT_EQ(ifd1.Find(306)->value, d + 79);
  EXPECT_EQ(ifd1.Find(513)->value, d + 99);
  ExpectLevel2Output(recipe, f, *run.output, false);
}

// The model code selects the sizes and the raw image width chooses between them: 0x80000321 gives
// its larger pair at 8000 and its smaller one at 6048, while 0x80000331 gives one pair for both
// widths. An unknown code gives zeros and the repair still succeeds. The last row differs from a
// known code only in a high bit, so the whole code has to be compared.
TEST(Level2RebuildTest, FullSizeByModelCodeAndWidth) {
  struct Case {
    std::uint32_t code, width;
    FullSize expected;
  } cases[] = {
      {0x80000311, 6048, {4000, 6000}}, {0x80000311, 6000, {2624, 3936}},
      {0x80000312, 6048, {4000, 6000}}, {0x80000312, 8000, {2624, 3936}},
      {0x80000321, 8000, {5304, 7952}}, {0x80000321, 6048, {3448, 5168}},
      {0x80000331, 6048, {3684, 5472}}, {0x80000331, 8000, {3684, 5472}},
      {0x00001234, 6048, {0, 0}},       {0x80000311 + 0x100000, 6048, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << std::dec << " width " << c.width);
    const ZefRecipe recipe = Level2Recipe([&](ZefRecipe& s) {
      s.modelCode = c.code;
      s.rawImageWidth = c.width;
    });
    const ZefFile f = BuildZef(recipe);
    const RepairRun run = RunRepair(RebuildLevel2, f.bytes);
    EXPECT_EQ(run.code, ResultCode::kSuccess);
    ASSERT_TRUE(run.output.has_value());
    ExpectLevel2Output(recipe, f, *run.output, false, c.expected);
  }
}

// The setup changes the recipe before the file is built, and the edit changes the finished bytes,
// for damage that a recipe can't express. Either may be null.
struct FileFailure {
  const char* name;
  std::function<void(ZefRecipe&)> setup;
  std::function<void(ZefFile&)> edit;
  ResultCode expected;
};

TEST(Level2RebuildTest, EachFileCausedCodeLeavesNoOutput) {
  const FileFailure cases[] = {
      {"no layout: raw-image directory without ImageLength", [](ZefRecipe& s) { s.omitRawIfdTags = {257}; },
       nullptr, ResultCode::kNoLayout},
      {"no preview", [](ZefRecipe& s) { s.preview.clear(); }, nullptr, ResultCode::kThumbnailFailed},
      {"SubIFDs cut beyond the PrintIM data", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, 8, 330, f.subIfdOffset + 10); }, ResultCode::kIfd0},
      // The junk span is longer than everything after the private data (no
      // preview there), so the plan still ends the thumbnail room before it.
      {"Exif data past the end",
       [](ZefRecipe& s) {
         // The edit starts the value of 36867 10 bytes before the end of the file, too few for the
         // 20 bytes Exif gives that tag. The expected code is kExif although there is no preview
         // either, so the Exif step must fail before the lack of a thumbnail is reported.
         s.order = {Block::kMakerNote, Block::kInterop, Block::kExif};
         s.junkLength = 30000;
         s.preview.clear();
       },
       [](ZefFile& f) { SetEntryValue(f.bytes, f.exifOffset, 36867, static_cast<std::uint32_t>(f.bytes.size()) - 10); },
       ResultCode::kExif},
      // A plan wrapped by a huge Exif block still ends before the private
      // data, so the file parses and the Exif step finds its data missing.
      {"Exif data end that wraps the plan", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.exifOffset, 36867, 0xFFFFFF00); }, ResultCode::kExif},
      {"style index 13", [](ZefRecipe& s) { s.styleIndex = 13; }, nullptr, ResultCode::kMakerNote},
      {"MakerNote without 0xB04C", [](ZefRecipe& s) { s.omitMakerNoteTags = {0xB04C}; }, nullptr, ResultCode::kMakerNote},
      {"MakerNote without 0xB001", [](ZefRecipe& s) { s.omitMakerNoteTags = {0xB001}; }, nullptr, ResultCode::kMakerNote},
      {"MakerNote without 0xB029", [](ZefRecipe& s) { s.omitMakerNoteTags = {0xB029}; }, nullptr, ResultCode::kMakerNote},
      {"MakerNote without 0xB020", [](ZefRecipe& s) { s.omitMakerNoteTags = {0xB020}; }, nullptr, ResultCode::kMakerNote},
      {"MakerNote without 0xB02A", [](ZefRecipe& s) { s.omitMakerNoteTags = {0xB02A}; }, nullptr, ResultCode::kMakerNote},
      {"MakerNote without 0x2014", [](ZefRecipe& s) { s.omitMakerNoteTags = {0x2014}; }, nullptr, ResultCode::kMakerNote},
      {"MakerNote without 0xB02B", [](ZefRecipe& s) { s.omitMakerNoteTags = {0xB02B}; }, nullptr, ResultCode::kMakerNote},
      {"MakerNote without 0xB02C", [](ZefRecipe& s) { s.omitMakerNoteTags = {0xB02C}; }, nullptr, ResultCode::kMakerNote},
      // A patch place outside the data block: before it, and running past its end.
      {"size patch before the MakerNote data", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.makerNoteOffset + 12, 0xB02B, f.makerNoteOffset); },
       ResultCode::kMakerNote},
      {"style name running past the MakerNote data", nullptr,
       [](ZefFile& f) {
         // A sizeless type keeps the entry out of the block's measure and its value unmoved.
         SetEntryValue(f.bytes, f.makerNoteOffset + 12, 0xB020, f.makerNoteOffset + f.makerNoteBlockSize - 3);
         // The type field lies 2 bytes into the entry. The value set above leaves 3 bytes before
         // the end of the block, which is room for two characters and a NUL.
         PutU16(f.bytes, EntryPosition(f.bytes, f.makerNoteOffset + 12, 0xB020) + 2, kSShort);
       },
       ResultCode::kMakerNote},
      // Outside the source's block, so it keeps its value, which in the
      // output names the data's first bytes: the patch must not go there.
      {"size patch before the MakerNote block, where the output's data lies", nullptr,
       [](ZefFile& f) {
         // The new MakerNote starts right after the Exif block; adding its 12-byte header and the
         // directory gives the first byte of its data in the output.
         const std::uint32_t outputData =
             f.printImOffset + f.printImCount + f.exifBlockSize + 12 + IfdSize(f.makerNoteEntries);
         // If these 8 bytes reached into the source's own block, the value would be relocated with
         // it and the case would test something else. A failed ASSERT leaves only this lambda: the
         // repair then runs on the unedited file, and the test is already marked as failed.
         ASSERT_LE(outputData + 8, f.makerNoteOffset) << "the fixture's MakerNote must move down past it";
         SetEntryValue(f.bytes, f.makerNoteOffset + 12, 0xB02B, outputData);
       },
       ResultCode::kMakerNote},
      {"IFD0 without Orientation", [](ZefRecipe& s) { s.omitIfd0Tags = {274}; }, nullptr, ResultCode::kIfd1},
      {"IFD0 without DateTime", [](ZefRecipe& s) { s.omitIfd0Tags = {306}; }, nullptr, ResultCode::kIfd1},
      {"Make string past the end", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, 8, 271, static_cast<std::uint32_t>(f.bytes.size()) - 3); },
       ResultCode::kIfd1},
  };
  // The file is built afresh for each case, so one case's edit can't reach the next.
  for (const FileFailure& c : cases) {
    SCOPED_TRACE(c.name);
    ZefFile f = BuildZef(Level2Recipe(c.setup));
    if (c.edit) c.edit(f);
    ExpectCleanFailure(RunRepair(RebuildLevel2, f.bytes), c.expected);
  }
}

// A MakerNote value that names bytes outside the block keeps the source's
// value at level 2 too, and the repair goes through when no patch needs it.
TEST(Level2RebuildTest, MakerNoteValuesOutsideTheBlockKeepTheSourcesValue) {
  // 0x202F, renamed so that no patch looks for it; its 6 bytes at 0xFFFFFFFC
  // end at 2 in 32 bits, so the block's measure passes over them.
  constexpr std::uint16_t kUnpatched = 0x2030;
  // 48 lies far before the MakerNote block. The other value is past any end, and 0xFFFFFFFC + 6
  // wraps to 2.
  for (const std::uint32_t value : {48u, 0xFFFFFFFCu}) {
    SCOPED_TRACE(value);
    const ZefRecipe recipe = Level2Recipe();
    ZefFile f = BuildZef(recipe);
    const std::uint32_t directory = f.makerNoteOffset + 12;
    // Rename first, because the next call looks the entry up by its new tag. 0x2030 comes directly
    // after 0x202F, so the directory's ascending order is kept.
    SetEntryTag(f.bytes, directory, 0x202F, kUnpatched);
    SetEntryValue(f.bytes, directory, kUnpatched, value);
    const RepairRun run = RunRepair(RebuildLevel2, f.bytes);
    // The output is dereferenced next, so a failed repair has to stop the test here.
    ASSERT_EQ(run.code, ResultCode::kSuccess) << run.reason;
    const std::vector<std::uint8_t>& out = *run.output;
    const Level2Plan p = ExpectedPlan(recipe, f);
    EXPECT_EQ(DirectoryAt(out, p.newMakerNote + 12).Find(kUnpatched)->value, value);
    std::vector<std::uint16_t> skip(std::begin(kPatchedTags), std::end(kPatchedTags));
    // The renamed entry is skipped as well: its unchanged value is checked above, and it names no
    // bytes of the block that could be compared.
    skip.push_back(kUnpatched);
    ExpectSameValueBytes(out, p.newMakerNote + 12, f.bytes, directory, skip);
    ExpectSoundOrder(out);
  }
}

}  // namespace
}  // namespace mendora
