// A repair that runs out of memory has no result: the lack of memory is no
// verdict on the source (no result 1, 5 or 2) and no fault of the disk (not
// marked destinationFailed). The rebuild throws std::bad_alloc for the
// batch, and leaves nothing behind.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "rebuild/Rebuild.h"
#include "rebuild/RebuildDriver.h"
#include "io/SourceFile.h"
#include "tests/support/JpegAllocationFailure.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/TiffBuilder.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

using namespace test;

// Each allocation the JPEG library makes for the thumbnail (the preview's
// decode, the encodes) and the read-back (the new thumbnail's decode) fails
// in turn: the repair then throws, or, when the allocation was not needed
// after all, writes the copy it writes when nothing fails.
TEST(MemoryFailureTest, AFailedJpegAllocationThrowsAndLeavesNothing) {
  ZefRecipe recipe;
  recipe.preview = EncodeJpeg(640, 480, [](std::uint32_t x, std::uint32_t y) {
    return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 40};
  });
  struct Level {
    const char* name;
    Ifd1Damage damage;
    RebuildResult (*rebuild)(const std::filesystem::path&, const std::filesystem::path&,
                             RebuildProgress*);
  };
  const Level levels[] = {{"level 1", Ifd1Damage::kNone, RebuildLevel1},
                          {"level 2", Ifd1Damage::kGarbage, RebuildLevel2}};
  for (const Level& level : levels) {
    recipe.ifd1Damage = level.damage;
    const std::vector<std::uint8_t> source = BuildZef(recipe).bytes;
    TempDir dir;
    WriteFileBytes(dir / "shot.zef", source);
    ASSERT_EQ(level.rebuild(dir / "reference.zef", dir / "shot.zef", nullptr).code,
              ResultCode::kSuccess);
    const std::vector<std::uint8_t> reference = ReadFileBytes(dir / "reference.zef");
    long failAt = 0;
    for (;; ++failAt) {
      SCOPED_TRACE(std::string(level.name) + ", allocation " + std::to_string(failAt));
      const JpegAllocationFailure failure(failAt);
      bool threw = false;
      RebuildResult result;
      try {
        result = level.rebuild(dir / "shot_recovered.zef", dir / "shot.zef", nullptr);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      ASSERT_EQ(threw, JpegAllocationFailure::Fired())
          << "code " << CodeNumber(result.code) << ": " << result.reason;
      EXPECT_EQ(ReadFileBytes(dir / "shot.zef"), source);
      if (!threw) {
        EXPECT_EQ(result.code, ResultCode::kSuccess);
        EXPECT_TRUE(ReadFileBytes(dir / "shot_recovered.zef") == reference);
        break;
      }
      EXPECT_EQ(dir.List(), (std::vector<std::string>{"reference.zef", "shot.zef"}));
    }
    EXPECT_GT(failAt, 10) << level.name;
  }
}

// Memory that runs out while the source is planned is not "the file's
// directories cannot be planned" (result 1).
TEST(MemoryFailureTest, APlanThatRunsOutOfMemoryIsNoRefusal) {
  TempDir dir;
  WriteFileBytes(dir / "shot.zef", BuildZef({}).bytes);
  const std::unique_ptr<SourceFile> file = SourceFile::Open(dir / "shot.zef");
  ASSERT_TRUE(file);
  const SourceParser parse = [](RepairSource, std::string_view*) -> std::unique_ptr<SourceLayout> {
    throw std::bad_alloc();
  };
  EXPECT_THROW((void)RunRebuild(OutputName(dir / "shot_recovered.zef"),
                                RepairSource{*file, dir / "shot.zef"}, parse, {}),
               std::bad_alloc);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"shot.zef"}));
}

}  // namespace
}  // namespace mendora
