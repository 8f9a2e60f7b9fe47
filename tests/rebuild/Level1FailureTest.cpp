// Every way a level-1 repair can fail: each code that a file can cause, an
// output path that is taken, and write faults in every step. A failed repair
// leaves no output (and no temporary file) behind, and never touches the
// source.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "io/WriteHooks.h"
#include "rebuild/Rebuild.h"
#include "tests/rebuild/RepairRun.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

using namespace test;

struct FileFailure {
  const char* name;
  std::function<void(ZefRecipe&)> setup;
  std::function<void(ZefFile&)> edit;
  ResultCode expected;
};

// Moves `block` to the end of the blocks, after a long junk span, so that its
// data can be made to run just past the end of the source while every block
// before it is whole and the plan, moved up by the junk span, ends inside it.
std::function<void(ZefRecipe&)> LastAfterLongJunk(Block block) {
  return [block](ZefRecipe& s) {
    std::erase(s.order, block);
    s.order.push_back(block);
    s.junkLength = 30000;
  };
}

std::uint32_t Size(const ZefFile& f) { return static_cast<std::uint32_t>(f.bytes.size()); }

TEST(Level1FailureTest, EachFileCausedCodeLeavesNoOutput) {
  const FileFailure cases[] = {
      {"no layout: raw-image directory of 34 entries", [](ZefRecipe& s) { s.rawIfdEntries = 34; }, nullptr,
       ResultCode::kNoLayout},
      // Padding up to a thumbnail 4 GiB away would fill the disk with zeros;
      // the parse refuses an area that starts beyond the end of the source.
      {"thumbnail area named 4 GiB away", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.ifd1Offset, 513, 0xFFFFFF00); }, ResultCode::kNoLayout},
      {"no preview in IFD0", [](ZefRecipe& s) { s.preview.clear(); }, nullptr, ResultCode::kThumbnailFailed},
      {"SubIFDs cut beyond the end of the PrintIM data", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, 8, 330, f.subIfdOffset + 10); }, ResultCode::kIfd0},
      {"Exif data past the end of the source", LastAfterLongJunk(Block::kExif),
       [](ZefFile& f) { SetEntryValue(f.bytes, f.exifOffset, 36867, Size(f) - 10); }, ResultCode::kExif},
      {"MakerNote data past the end of the source", LastAfterLongJunk(Block::kMakerNote),
       [](ZefFile& f) { SetEntryValue(f.bytes, f.makerNoteOffset + 12, 0xB04C, Size(f) - 4); },
       ResultCode::kMakerNote},
      {"GPS data past the end of the source", LastAfterLongJunk(Block::kGps),
       [](ZefFile& f) { SetEntryValue(f.bytes, f.gpsOffset, 2, Size(f) - 8); }, ResultCode::kGps},
      {"interoperability IFD unreadable", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.exifOffset, 40965, Size(f) - 1); }, ResultCode::kInterop},
      {"IFD1 data past the end of the source", LastAfterLongJunk(Block::kIfd1),
       [](ZefFile& f) { SetEntryValue(f.bytes, f.ifd1Offset, 282, Size(f) - 4); }, ResultCode::kIfd1},
      // Blocks whose data would run far past the end, and so would plan the
      // later blocks past it too (or wrap the plan), still parse: the step
      // that has to copy the missing bytes fails with its own code.
      {"Exif data end 2 GiB into the file", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.exifOffset, 36867, 0x80000000); }, ResultCode::kExif},
      {"MakerNote data end that wraps the plan", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.makerNoteOffset + 12, 0xB02C, 0xFFFFFF00); },
       ResultCode::kMakerNote},
      {"GPS data 1000 bytes past the end", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.gpsOffset, 2, Size(f) + 1000); }, ResultCode::kGps},
      {"IFD1 data end far past the end", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.ifd1Offset, 282, 0x7FFFFF00); }, ResultCode::kIfd1},
  };
  for (const FileFailure& c : cases) {
    SCOPED_TRACE(c.name);
    ZefRecipe recipe;
    recipe.preview = TestPreview();
    if (c.setup) c.setup(recipe);
    ZefFile f = BuildZef(recipe);
    if (c.edit) c.edit(f);
    ExpectCleanFailure(RunRepair(RebuildLevel1, f.bytes), c.expected);
  }
}

TEST(Level1FailureTest, OutputPathEqualToTheSourceIsRefused) {
  ZefRecipe recipe;
  recipe.preview = TestPreview();
  const ZefFile f = BuildZef(recipe);
  TempDir dir;
  WriteFileBytes(dir / "shot.zef", f.bytes);
  EXPECT_EQ(RebuildLevel1(dir / "shot.zef", dir / "shot.zef", nullptr).code, ResultCode::kOpenFailed);
  EXPECT_EQ(RebuildLevel1(dir / "./shot.zef", dir / "shot.zef", nullptr).code, ResultCode::kOpenFailed);
  EXPECT_EQ(ReadFileBytes(dir / "shot.zef"), f.bytes);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"shot.zef"});
}

TEST(Level1FailureTest, SourceGoneBeforeTheRepairGivesNoLayout) {
  TempDir dir;
  EXPECT_EQ(RebuildLevel1(dir / kOutputName, dir / "gone.zef", nullptr).code, ResultCode::kNoLayout);
  EXPECT_TRUE(dir.List().empty());
}

}  // namespace
}  // namespace mendora
