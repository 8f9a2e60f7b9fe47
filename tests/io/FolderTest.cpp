// CreateFolders: the folder of the repaired copies and the folders under it,
// made as needed; what already stands in the way is never replaced. And
// ListFolder, the listing the walk of a folder reads, with FolderNames, the
// names the look for earlier copies reads; LongestNameIn,
// the limit a copy's name is held to before anything is written.

#include <algorithm>
#include <string_view>
#include <vector>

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

// What CreateFolders made, and only that, can be taken away again, and only
// while nothing has been put in it.
TEST(CreateFoldersTest, WhatWasMadeGoesAgainOnlyWhileEmpty) {
  TempDir dir;
  fs::create_directory(dir / "a");
  std::vector<fs::path> made;
  ASSERT_TRUE(CreateFolders(dir / "a" / "b" / "c", &made));
  EXPECT_EQ(made, (std::vector<fs::path>{dir / "a" / "b", dir / "a" / "b" / "c"}));
  test::WriteText(dir / "a" / "b" / "c" / "copy.zef", "x");
  RemoveFoldersIfEmpty(made);
  EXPECT_TRUE(fs::exists(dir / "a" / "b" / "c" / "copy.zef")) << "a folder in use stays";
  fs::remove(dir / "a" / "b" / "c" / "copy.zef");
  RemoveFoldersIfEmpty(made);
  EXPECT_FALSE(fs::exists(dir / "a" / "b"));
  EXPECT_TRUE(fs::is_directory(dir / "a")) << "there before";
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

// Each entry once, with the kind the listing gives it: a link is a link,
// whatever it points to (or not); a folder that is not there, or is a file,
// is not opened and says why.
TEST(ListFolderTest, EachEntryOnceWithItsOwnKind) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  test::WriteText(dir / "a.zef", "x");
  test::WriteText(dir / ".hidden", "x");
  struct Row {
    const char* name;
    EntryKind kind;
    bool hidden;
  };
  std::vector<Row> rows = {
      {".hidden", EntryKind::kFile, true},
      {"a.zef", EntryKind::kFile, false},
      {"sub", EntryKind::kFolder, false},
  };
  if (test::kHasSymbolicLinks) {
    fs::create_symlink(dir / "a.zef", dir / "to-file");
    fs::create_directory_symlink(dir / "sub", dir / "to-folder");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    rows.push_back({"dangling", EntryKind::kLink, false});
    rows.push_back({"to-file", EntryKind::kLink, false});
    rows.push_back({"to-folder", EntryKind::kLink, false});
  }
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return std::string_view(a.name) < b.name; });
  FolderListing listing = ListFolder(dir.Path());
  ASSERT_TRUE(listing.opened);
  EXPECT_FALSE(listing.failure);
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  ASSERT_EQ(listing.entries.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(listing.entries[i].name, fs::path(rows[i].name).native());
    EXPECT_EQ(listing.entries[i].kind, rows[i].kind);
    EXPECT_EQ(listing.entries[i].hidden, rows[i].hidden);
  }

  for (const char* notAFolder : {"missing", "a.zef"}) {
    SCOPED_TRACE(notAFolder);
    const FolderListing none = ListFolder(dir / notAFolder);
    EXPECT_FALSE(none.opened);
    EXPECT_TRUE(none.failure);
    EXPECT_TRUE(none.entries.empty());
  }
  EXPECT_EQ(ListFolder(dir / "missing").failure.kind, SystemFailure::kNotFound);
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
