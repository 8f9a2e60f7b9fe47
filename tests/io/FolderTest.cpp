// CreateFolders: the folder of the repaired copies and the folders under it,
// made as needed; what already stands in the way is never replaced. And
// FolderNames, the listing the look for earlier copies reads; LongestNameIn,
// the limit a copy's name is held to before anything is written.

#include <algorithm>

#include <gtest/gtest.h>

#include "io/Folder.h"
#include "io/OutputFile.h"
#include "tests/support/TestPlatform.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(CreateFoldersTest, MakesWhatIsMissingAndRefusesWhatStandsInTheWay) {
  TempDir dir;
  fs::create_directory(dir / "there");
  test::WriteText(dir / "file", "x");
  const struct {
    const char* name;
    const char* path;  // under the test folder
    bool made;
  } rows[] = {
      {"a folder that stands", "there", true},
      {"one missing folder", "new", true},
      {"three missing levels", "deep/er/still", true},
      {"a missing folder under one that stands", "there/inner", true},
      {"a trailing separator", "trailing/", true},
      {"a file in the way", "file", false},
      {"a file in the way above", "file/below", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path path = dir.Path() / row.path;
    EXPECT_EQ(CreateFolders(path), row.made);
    EXPECT_EQ(fs::is_directory(path), row.made);
  }
  EXPECT_TRUE(fs::is_regular_file(dir / "file")) << "left as it was";
  EXPECT_TRUE(CreateFolders({})) << "no folder asked for";
}

TEST(CreateFoldersTest, FolderThatCannotBeWrittenMakesNothing) {
  if (!test::PermissionsLockFiles()) GTEST_SKIP() << "permissions lock nothing here";
  TempDir dir;
  fs::create_directory(dir / "card");
  fs::permissions(dir / "card", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(CreateFolders(dir / "card" / "DCIM" / "100"));
  EXPECT_TRUE(CreateFolders(dir / "card")) << "a read-only folder that stands is a folder";
  fs::permissions(dir / "card", fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(dir / "card" / "DCIM"));
}

TEST(CreateFoldersTest, LinksToFoldersCountDanglingOnesDoNot) {
  if (!test::kHasSymbolicLinks) GTEST_SKIP() << "no symbolic links here";
  TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  EXPECT_TRUE(CreateFolders(dir / "link" / "sub"));
  EXPECT_TRUE(fs::is_directory(dir / "real" / "sub"));
  EXPECT_FALSE(CreateFolders(dir / "dangling"));
  EXPECT_FALSE(fs::exists(dir / "nowhere")) << "a link is never followed into a new folder";
}

TEST(FolderNamesTest, EveryEntryOnceAndNothingOfAFolderThatIsNot) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  test::WriteText(dir / "a.zef", "x");
  test::WriteText(dir / ".hidden", "x");
  auto names = FolderNames(dir.Path());
  ASSERT_TRUE(names.has_value());
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<fs::path::string_type>{fs::path(".hidden").native(),
                                                        fs::path("a.zef").native(),
                                                        fs::path("sub").native()}));
  EXPECT_EQ(FolderNames(dir / "sub"), std::vector<fs::path::string_type>{});
  EXPECT_FALSE(FolderNames(dir / "missing").has_value());
  EXPECT_FALSE(FolderNames(dir / "a.zef").has_value());
}

// The limit is the file system's own: a name of that length can be
// created, one a character longer cannot. A folder that does not exist yet
// has the limit of the folder it would be made in.
TEST(LongestNameTest, TheFileSystemsOwnLimit) {
  TempDir dir;
  const std::size_t longest = LongestNameIn(dir.Path());
  ASSERT_GE(longest, 14u);
  ASSERT_LT(longest, 4096u);
  const fs::path::string_type name(longest, fs::path::value_type('n'));
  EXPECT_NE(OutputFile::Create(dir.Path() / name, OutputFile::Mode::kCreateExclusive), nullptr);
  EXPECT_EQ(OutputFile::Create(dir.Path() / (name + fs::path::value_type('n')),
                               OutputFile::Mode::kCreateExclusive),
            nullptr);
  EXPECT_EQ(LongestNameIn(dir / "missing" / "deeper"), longest);
}

}  // namespace
}  // namespace mendora
