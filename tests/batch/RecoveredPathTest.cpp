
#include <gtest/gtest.h>

#include "batch/RecoveredPath.h"
#include "io/Folder.h"
#include "tests/support/TestPlatform.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

using test::TempDir;

enum class Kind { kFile, kFolder, kDanglingLink };

struct Present {
  const char* name;
  Kind kind;
};

struct NamingCase {
  const char* testName;
  const char* input;
  std::vector<Present> present;
  const char* expected;
};

class RecoveredPathTest : public ::testing::TestWithParam<NamingCase> {};

TEST_P(RecoveredPathTest, ChoosesTheFirstFreeName) {
  const NamingCase& c = GetParam();
  TempDir dir;
  for (const Present& p : c.present) {
    switch (p.kind) {
      case Kind::kFile:
        test::WriteFileBytes(dir / p.name, std::vector<std::uint8_t>{1});
        break;
      case Kind::kFolder:
        std::filesystem::create_directory(dir / p.name);
        break;
      case Kind::kDanglingLink:
        if (!test::kHasSymbolicLinks) GTEST_SKIP() << "no symbolic links here";
        std::filesystem::create_symlink(dir / "nowhere", dir / p.name);
        break;
    }
  }
  const auto before = dir.List();
  EXPECT_EQ(MakeRecoveredPath(dir / c.input), dir / c.expected);
  EXPECT_EQ(dir.List(), before) << "naming creates nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Names, RecoveredPathTest,
    ::testing::Values(
        NamingCase{"KeepsUpperCaseExtension", "IMG_01.ZEF", {}, "IMG_01_recovered.ZEF"},
        NamingCase{"OnlyTheLastDot", "a.b.zef", {}, "a.b_recovered.zef"},
        NamingCase{"TakenByAFile", "a.zem", {{"a_recovered.zem", Kind::kFile}},
                   "a_recovered(1).zem"},
        NamingCase{"TwoTaken", "a.zem",
                   {{"a_recovered.zem", Kind::kFile}, {"a_recovered(1).zem", Kind::kFile}},
                   "a_recovered(2).zem"},
        NamingCase{"TakenByAFolder", "a.zef", {{"a_recovered.zef", Kind::kFolder}},
                   "a_recovered(1).zef"},
        NamingCase{"TakenByADanglingLink", "a.zef", {{"a_recovered.zef", Kind::kDanglingLink}},
                   "a_recovered(1).zef"},
        NamingCase{"LowestFreeNumberWins", "a.zef",
                   {{"a_recovered.zef", Kind::kFile}, {"a_recovered(2).zef", Kind::kFile}},
                   "a_recovered(1).zef"},
        // Another name where the file system tells letter case apart (Linux);
        // the same name where it does not (Windows).
        NamingCase{"OtherCase", "a.zef", {{"a_recovered.ZEF", Kind::kFile}},
                   test::kNamesIgnoreCase ? "a_recovered(1).zef" : "a_recovered.zef"},
        NamingCase{"DotNameIsAllExtension", ".zef", {}, "_recovered.zef"},
        NamingCase{"BackslashIsPartOfTheName", "x\\y.zef", {}, "x\\y_recovered.zef"},
        NamingCase{"ManyTaken", "a.zef",
                   {{"a_recovered.zef", Kind::kFile}, {"a_recovered(1).zef", Kind::kFile},
                    {"a_recovered(2).zef", Kind::kFolder}, {"a_recovered(3).zef", Kind::kFile},
                    {"a_recovered(4).zef", Kind::kFile}, {"a_recovered(5).zef", Kind::kFile},
                    {"a_recovered(6).zef", Kind::kFile}, {"a_recovered(7).zef", Kind::kFile},
                    {"a_recovered(8).zef", Kind::kFile}, {"a_recovered(9).zef", Kind::kFile}},
                   "a_recovered(10).zef"}),
    [](const auto& p) { return std::string(p.param.testName); });

// In a folder chosen for the copies, the names taken there count, not those
// beside the original.
TEST(RecoveredPathTest, NamesInAnOutputFolder) {
  TempDir dir;
  std::filesystem::create_directory(dir / "card");
  std::filesystem::create_directory(dir / "out");
  test::WriteFileBytes(dir / "card" / "a_recovered.zef", std::vector<std::uint8_t>{1});
  test::WriteFileBytes(dir / "card" / "b_recovered.zef", std::vector<std::uint8_t>{1});
  test::WriteFileBytes(dir / "out" / "b_recovered.zef", std::vector<std::uint8_t>{1});
  const std::filesystem::path out = dir / "out";
  EXPECT_EQ(MakeRecoveredPath(dir / "card" / "a.zef", out.native()), out / "a_recovered.zef");
  EXPECT_EQ(MakeRecoveredPath(dir / "card" / "b.zef", out.native()), out / "b_recovered(1).zef");
  EXPECT_EQ(MakeRecoveredPath(dir / "card" / "c.ZEM", (out / "missing").native()),
            out / "missing" / "c_recovered.ZEM")
      << "a folder not made yet holds no name";
}

TEST(RecoveredPathRootTest, InputInTheRootFolder) {
  // Nothing is created, so asking about the root is harmless.
  const std::filesystem::path output = MakeRecoveredPath("/mendora-test-a.zef");
  if (PathIsTaken("/mendora-test-a_recovered.zef")) GTEST_SKIP() << "name taken in /";
  EXPECT_EQ(output, "/mendora-test-a_recovered.zef");
}

TEST(RecoveredPathTest, QueryFailingForAnotherReasonCountsAsFree) {
  TempDir dir;
  // A path under a regular file fails with ENOTDIR, not ENOENT: nothing can
  // exist there, so the first candidate is returned.
  test::WriteFileBytes(dir / "file", std::vector<std::uint8_t>{1});
  EXPECT_FALSE(PathIsTaken(dir / "file" / "a_recovered.zef"));
  EXPECT_EQ(MakeRecoveredPath(dir / "file" / "a.zef"), dir / "file" / "a_recovered.zef");
  if (!test::PermissionsLockFiles()) return;
  std::filesystem::create_directory(dir / "locked");
  test::WriteFileBytes(dir / "locked" / "a_recovered.zef", std::vector<std::uint8_t>{1});
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::none);
  EXPECT_FALSE(PathIsTaken(dir / "locked" / "a_recovered.zef"));
}

}  // namespace
}  // namespace mendora
