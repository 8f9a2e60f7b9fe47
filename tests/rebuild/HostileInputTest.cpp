// Damaged copies of a sound repair candidate: 32-bit words of the directory
// region overwritten with hostile values. Whatever the file states, a repair
// ends with a defined code, leaves no output when it fails, never writes the
// source, and never produces a file much longer than its source.
#include <gtest/gtest.h>

#include "rebuild/Rebuild.h"
#include "tests/rebuild/RepairRun.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

using namespace test;

bool IsDefinedCode(ResultCode code) {
  return code == ResultCode::kSuccess || code == ResultCode::kNoLayout ||
         code == ResultCode::kUnsoundRepair || code == ResultCode::kOpenFailed ||
         code == ResultCode::kThumbnailFailed || (code >= ResultCode::kHeaderWrite && code <= ResultCode::kGps);
}

void RunHostileVariants(RebuildDriverFunction rebuild, const ZefRecipe& recipe) {
  const ZefFile f = BuildZef(recipe);
  // Values that break offset arithmetic: zero, small, around the file's
  // size, and near 2^32 where sums wrap.
  const auto size = static_cast<std::uint32_t>(f.bytes.size());
  const std::uint32_t hostile[] = {0, 1, 7, 0xFFFF, size - 1, size, size + 4, 0x7FFFFFFF, 0xFFFFFFF0, 0xFFFFFFFF};
  // Every count field, value field and next offset of every directory, and
  // every directory's entry count (overwritten together with its first tag).
  std::vector<std::uint32_t> fields;
  for (std::uint32_t dir : {8u, f.exifOffset, f.makerNoteOffset + 12, f.gpsOffset, f.interopOffset,
                            f.ifd1Offset, f.privateDataOffset, f.privateRawIfdOffset}) {
    if (dir == 0 || dir >= size || ReadU16At(f.bytes, dir) > 64) continue;  // absent or garbage
    const DirectoryView d = DirectoryAt(f.bytes, dir);
    fields.push_back(dir);
    for (std::uint32_t i = 0; i < d.entries.size(); ++i) {
      fields.push_back(dir + 2 + 12 * i + 4);
      fields.push_back(dir + 2 + 12 * i + 8);
    }
    fields.push_back(d.TableEnd() - 4);
  }
  std::uint32_t seed = 12345;
  for (int i = 0; i < 200; ++i) {
    seed = seed * 1103515245u + 12345u;
    const std::uint32_t position = fields[(seed >> 8) % fields.size()];
    const std::uint32_t value = hostile[(seed >> 3) % std::size(hostile)];
    std::vector<std::uint8_t> bytes = f.bytes;
    PutU32(bytes, position, value);
    SCOPED_TRACE(testing::Message() << "word at " << position << " := " << value);
    const RepairRun run = RunRepair(rebuild, bytes);
    EXPECT_TRUE(IsDefinedCode(run.code)) << run.code;
    EXPECT_TRUE(run.sourceUnchanged);
    if (run.code != ResultCode::kSuccess) {
      EXPECT_EQ(run.folder, std::vector<std::string>{"shot.zef"});
    } else {
      ASSERT_TRUE(run.output.has_value());
      EXPECT_LE(run.output->size(), bytes.size() + 64 * 1024);
    }
  }
}

ZefRecipe SmallPreviewRecipe() {
  ZefRecipe recipe;
  // A small preview keeps each conversion quick.
  recipe.preview = EncodeJpeg(320, 240, [](std::uint32_t x, std::uint32_t y) {
    return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90};
  });
  return recipe;
}

TEST(HostileInputTest, Level1RepairsOfOverwrittenDirectoriesEndCleanly) {
  RunHostileVariants(RebuildLevel1, SmallPreviewRecipe());
}

TEST(HostileInputTest, Level2RepairsOfOverwrittenDirectoriesEndCleanly) {
  ZefRecipe recipe = SmallPreviewRecipe();
  recipe.ifd1Damage = Ifd1Damage::kGarbage;
  RunHostileVariants(RebuildLevel2, recipe);
}

}  // namespace
}  // namespace mendora
