
/*
 * Checks how the batch picks a name for a repaired copy and how it reads such a name back. Table
 * rows fill a temporary folder, ask MakeRecoveredPath for a path, then compare both the answer and
 * the folder's listing, so a lookup that creates something is caught. Later tests go the other
 * way: OriginalNameOf takes a copy's name apart, and RecoveredCopiesOf finds a file's copies in a
 * folder and orders them by number. The rest covers a separate output folder, the root folder and
 * lookups that fail.
 */
#include <gtest/gtest.h>

#include "batch/RecoveredPath.h"
#include "io/Folder.h"
#include "tests/support/TestPlatform.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

using test::TempDir;

// What can occupy a candidate name. A dangling link has its own kind because a lookup that follows
// links finds nothing there, although the name is in use.
enum class Kind { kFile, kFolder, kDanglingLink };

struct Present {
  const char* name;
  Kind kind;
};

// One row of the naming table. The names in present are created before the call; input and
// expected are relative to the same temporary folder, and input itself is not created, since
// naming does not need the original to exist.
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
        // The skip leaves the test body at once, so a row with a link is dropped whole where links
        // cannot be made.
        if (!test::kHasSymbolicLinks) GTEST_SKIP() << "no symbolic links here";
        // Nothing named "nowhere" is created, which is what makes the link dangle.
        std::filesystem::create_symlink(dir / "nowhere", dir / p.name);
        break;
    }
  }
  // Taken after the row's entries are in place, so that a difference later can come only from
  // MakeRecoveredPath.
  const auto before = dir.List();
  EXPECT_EQ(MakeRecoveredPath(dir / c.input), dir / c.expected);
  EXPECT_EQ(dir.List(), before) << "naming creates nothing";
}

// The number goes before the extension, starts at 1 and is the lowest that is free. In TwoTaken,
// a_recovered.zem and a_recovered(1).zem exist, so the answer is (2). In LowestFreeNumberWins the
// plain name and (2) exist, so the gap at (1) is used. ManyTaken occupies the plain name and 1 to
// 9, which takes the search to two digits.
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
  // card holds an a_recovered.zef but out does not, so this copy gets the plain name. For b.zef
  // the name is taken in out as well, hence (1) on the next line.
  EXPECT_EQ(MakeRecoveredPath(dir / "card" / "a.zef", out.native()), out / "a_recovered.zef");
  EXPECT_EQ(MakeRecoveredPath(dir / "card" / "b.zef", out.native()), out / "b_recovered(1).zef");
  EXPECT_EQ(MakeRecoveredPath(dir / "card" / "c.ZEM", (out / "missing").native()),
            out / "missing" / "c_recovered.ZEM")
      << "a folder not made yet holds no name";
}

// The names MakeRecoveredPath gives, read back; no other name.
TEST(RecoveredPathTest, OriginalNameOfACopysName) {
  // A number must be one that naming could have written: no zero, because the plain name stands
  // for that, no leading zero, and nothing between the bracket and the extension. Nineteen digits
  // are accepted and twenty refused, although the twenty-digit value here would still fit an
  // unsigned 64-bit integer.
  const struct {
    const char* name;
    const char* original;  // null: not a copy's name
    unsigned long long number;
  } rows[] = {
      {"a_recovered.zef", "a.zef", 0},
      {"IMG_01_recovered(12).ZEM", "IMG_01.ZEM", 12},
      {"a.b_recovered.zef", "a.b.zef", 0},
      {"a_recovered(1234567890123456789).zef", "a.zef", 1234567890123456789ULL},
      {"_recovered.zef", ".zef", 0},
      {"a_recovered_recovered.zef", "a_recovered.zef", 0},
      {"a.zef", nullptr, 0},
      {"a_recovered(0).zef", nullptr, 0},
      {"a_recovered(01).zef", nullptr, 0},
      {"a_recovered().zef", nullptr, 0},
      {"a_recovered(1x).zef", nullptr, 0},
      {"a_recovered (1).zef", nullptr, 0},
      {"a_recovered(1)(2).zef", nullptr, 0},
      {"a_recovered(12345678901234567890).zef", nullptr, 0},
      {"a_Recovered.zef", nullptr, 0},
      {"a_recovered.zef.bak", nullptr, 0},
      {"a)_recovered.zef", "a).zef", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // No row expects 99, so a call that leaves the number unset fails even where 0 is the right
    // answer.
    unsigned long long number = 99;
    const std::optional<NativeString> original = OriginalNameOf(NativeFromAscii(row.name), &number);
    if (row.original == nullptr) {
      EXPECT_FALSE(original.has_value());
    } else {
      // Must end the test on failure, because the next line dereferences the optional.
      ASSERT_TRUE(original.has_value());
      EXPECT_EQ(*original, NativeFromAscii(row.original));
      EXPECT_EQ(number, row.number);
    }
  }
}

// The copies of a file in a folder, in the order names are given to them;
// other names and other files' copies are not among them.
TEST(RecoveredPathTest, RecoveredCopiesInNamingOrder) {
  TempDir dir;
  // Sorted as text, (10) would come before (2), so this list tells numeric order from text order.
  // The names with (02), with another stem or without the suffix must all be left out.
  for (const char* name : {"a_recovered(10).zef", "a_recovered(2).zef", "a_recovered.zef",
                           "b_recovered.zef", "a_recovered(02).zef", "a.zef", "xa_recovered.zef"}) {
    test::WriteFileBytes(dir / name, std::vector<std::uint8_t>{1});
  }
  // A folder under a copy's name is listed too, in line with naming, which treats such a name as
  // taken.
  std::filesystem::create_directory(dir / "a_recovered(3).zef");
  // This path lies outside the temporary folder: the copies are looked for in the folder given as
  // the second argument, not beside the input.
  const std::filesystem::path input = "/card/a.zef";
  EXPECT_EQ(RecoveredCopiesOf(input, dir.Path().native()),
            (std::vector<std::filesystem::path>{dir / "a_recovered.zef", dir / "a_recovered(2).zef",
                                                dir / "a_recovered(3).zef",
                                                dir / "a_recovered(10).zef"}));
  EXPECT_TRUE(RecoveredCopiesOf(input, (dir / "missing").native()).empty());
}

TEST(RecoveredPathRootTest, InputInTheRootFolder) {
  // Nothing is created, so asking about the root is harmless.
  const std::filesystem::path output = MakeRecoveredPath("/mendora-test-a.zef");
  // The expected answer holds only while this name is free in the machine's real root folder,
  // which the test does not control.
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
  // Without permissions that really lock, the file below could be seen and the last expectation
  // would not hold.
  if (!test::PermissionsLockFiles()) return;
  std::filesystem::create_directory(dir / "locked");
  test::WriteFileBytes(dir / "locked" / "a_recovered.zef", std::vector<std::uint8_t>{1});
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::none);
  // The file does exist, but the locked folder hides it, and a lookup that cannot tell counts the
  // name as free.
  EXPECT_FALSE(PathIsTaken(dir / "locked" / "a_recovered.zef"));
}

}  // namespace
}  // namespace mendora
