// Folders in a drop: replaced by the .zef/.zem files under them, in byte
// order of names, without hidden entries or links to folders, with a note for
// a folder that gives nothing; the run log's folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "batch/DropList.h"
#include "tests/batch/BatchTestSupport.h"

namespace mendora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// root/                         outside/o.zef
//   .cache/x.zef   ._a.ZEM   .hidden.zef   B.zef   a.ZEM   c.txt
//   dangling.zef -> nowhere     fifo.zef          link-to-file.zef -> outside/o.zef
//   link-to-folder -> outside   sub/{z.zef, a_recovered.zef}   sub.zef/y.zef
//   é.zef (bytes C3 A9: after every ASCII name)
// empty/
class DropListTest : public ::testing::Test {
 protected:
  DropListTest() {
    for (const char* folder : {"root", "root/.cache", "root/sub", "root/sub.zef", "outside", "empty"}) {
      fs::create_directory(dir / folder);
    }
    for (const char* file : {"root/.cache/x.zef", "root/._a.ZEM", "root/.hidden.zef", "root/a.ZEM",
                             "root/c.txt", "root/sub/z.zef", "root/sub/a_recovered.zef",
                             "root/sub.zef/y.zef", "root/\xC3\xA9.zef", "outside/o.zef"}) {
      test::WriteText(dir / file, "x");
    }
    test::WriteText(dir / "root/B.zef", "12345");
    fs::create_symlink("nowhere", dir / "root/dangling.zef");
    fs::create_symlink(dir / "outside/o.zef", dir / "root/link-to-file.zef");
    fs::create_symlink(dir / "outside", dir / "root/link-to-folder");
    EXPECT_EQ(::mkfifo((dir / "root/fifo.zef").c_str(), 0600), 0);
  }

  // Each entry as "file:PATH" or "note:KIND:PATH", paths relative to `dir`.
  std::vector<std::string> Describe(const DropList& list) const {
    std::vector<std::string> lines;
    const std::string prefix = dir.Path().string() + "/";
    for (const DropEntry& entry : list.entries) {
      std::string path = entry.path.string();
      if (path.rfind(prefix, 0) == 0) path = path.substr(prefix.size());
      if (entry.isNote) {
        lines.push_back(std::string("note:") +
                        (entry.note == NoteKind::kNoRawFiles ? "none:" : "unreadable:") + path);
      } else {
        lines.push_back("file:" + path);
      }
    }
    return lines;
  }

  TempDir dir;
};

struct ExpandCase {
  const char* name;
  std::vector<std::string> given;  // relative to the test folder
  std::vector<std::string> entries;
  std::string logFolder;           // relative to the test folder
};

TEST_F(DropListTest, Table) {
  const ExpandCase cases[] = {
      {"a folder",
       {"root"},
       {"file:root/B.zef", "file:root/a.ZEM", "file:root/link-to-file.zef",
        "file:root/sub/a_recovered.zef", "file:root/sub/z.zef", "file:root/sub.zef/y.zef",
        "file:root/\xC3\xA9.zef"},
       "root"},
      {"a file, then a folder",
       {"root/B.zef", "root/sub"},
       {"file:root/B.zef", "file:root/sub/a_recovered.zef", "file:root/sub/z.zef"},
       "root"},
      {"an empty folder first, then a file given by name",
       {"empty", "root/c.txt"},
       {"note:none:empty", "file:root/c.txt"},
       "empty"},
      {"a link to a folder given as such is followed",
       {"root/link-to-folder"},
       {"file:root/link-to-folder/o.zef"},
       "root/link-to-folder"},
      {"a folder given with a trailing slash",
       {"root/sub/"},
       {"file:root/sub/a_recovered.zef", "file:root/sub/z.zef"},
       "root/sub/"},
      {"paths that are not folders stay as given",
       {"root/missing.zef", "root/fifo.zef", "root/.hidden.zef"},
       {"file:root/missing.zef", "file:root/fifo.zef", "file:root/.hidden.zef"},
       "root"},
      {"a hidden folder given by name is walked", {"root/.cache"}, {"file:root/.cache/x.zef"}, "root/.cache"},
  };
  for (const ExpandCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<fs::path> given;
    for (const std::string& g : c.given) given.push_back(dir.Path().string() + "/" + g);
    const DropList list = ExpandDrop(given);
    EXPECT_EQ(Describe(list), c.entries);
    EXPECT_EQ(list.logFolder, dir.Path().string() + "/" + c.logFolder);
  }
}

TEST_F(DropListTest, SizesAndFiles) {
  const DropList list = ExpandDrop({dir / "root/B.zef", dir / "empty", dir / "root/sub"});
  ASSERT_EQ(list.entries.size(), 4u);
  EXPECT_EQ(list.entries[0].bytes, 5u);
  EXPECT_EQ(list.Files(), (std::vector<fs::path>{dir / "root/B.zef", dir / "root/sub/a_recovered.zef",
                                                 dir / "root/sub/z.zef"}));
  EXPECT_EQ(list.TotalBytes(), 7u);
  EXPECT_TRUE(ExpandDrop({}).entries.empty());
}

// With an output folder, each file's copy goes to the same place under it as
// the file has under its given folder; a path given as it is goes straight
// into it; the run log goes into it.
TEST_F(DropListTest, CopiesMirrorTheFoldersUnderEachGivenFolder) {
  fs::create_directories(dir / "card/DCIM/100");
  test::WriteText(dir / "card/DCIM/100/d.zef", "x");
  test::WriteText(dir / "card/top.zef", "x");
  const fs::path out = "/out";
  const DropList list =
      ExpandDrop({dir / "card", dir / "outside/o.zef", dir / "card/DCIM"}, out);
  const struct {
    const char* path;  // relative to the test folder
    const char* subfolder;
    const char* destination;
  } rows[] = {
      {"card/DCIM/100/d.zef", "DCIM/100", "/out/DCIM/100"},
      {"card/top.zef", "", "/out"},
      {"outside/o.zef", "", "/out"},
      {"card/DCIM/100/d.zef", "100", "/out/100"},
  };
  ASSERT_EQ(list.entries.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].path);
    const DropEntry& entry = list.entries[i];
    EXPECT_EQ(entry.path, dir / rows[i].path);
    EXPECT_EQ(entry.subfolder, rows[i].subfolder);
    EXPECT_EQ(DestinationFolder(entry, out.native()), rows[i].destination);
    EXPECT_EQ(DestinationFolder(entry, {}), entry.path.parent_path())
        << "without an output folder, beside the file";
  }
  EXPECT_EQ(list.logFolder, "/out");
}

// An output folder under a given folder holds Mendora's own outputs: the
// walk leaves it out, but takes it when it is given itself.
TEST_F(DropListTest, TheOutputFolderIsNotWalked) {
  fs::create_directories(dir / "card/rescued/sub");
  test::WriteText(dir / "card/x.zef", "x");
  test::WriteText(dir / "card/rescued/x_recovered.zef", "x");
  test::WriteText(dir / "card/rescued/sub/y_recovered.zef", "x");
  EXPECT_EQ(Describe(ExpandDrop({dir / "card"}, dir / "card/rescued")),
            (std::vector<std::string>{"file:card/x.zef"}));
  EXPECT_EQ(Describe(ExpandDrop({dir / "card"}, dir / "card/rescued/../rescued")),
            (std::vector<std::string>{"file:card/x.zef"}))
      << "the same folder, named otherwise";
  EXPECT_EQ(Describe(ExpandDrop({dir / "card/rescued"}, dir / "card/rescued")),
            (std::vector<std::string>{"file:card/rescued/sub/y_recovered.zef",
                                      "file:card/rescued/x_recovered.zef"}));
  EXPECT_EQ(Describe(ExpandDrop({dir / "card"})).size(), 3u) << "no output folder: all walked";
}

// Mendora's own copies beside their originals are left out of a walk; a
// name like a copy's without its original beside it is taken.
TEST_F(DropListTest, CopiesBesideTheirOriginalsAreLeftOut) {
  fs::create_directories(dir / "card/d.zef");
  for (const char* file : {"a.zef", "a_recovered.zef", "a_recovered(2).zef", "a_recovered(2).ZEF",
                           "b_recovered.zef", "C.ZEM", "C_recovered(1).ZEM", "C_recovered(01).ZEM",
                           "d_recovered.zef"}) {
    test::WriteText(dir / "card" / file, "x");
  }
  EXPECT_EQ(Describe(ExpandDrop({dir / "card"})),
            (std::vector<std::string>{"file:card/C.ZEM", "file:card/C_recovered(01).ZEM",
                                      "file:card/a.zef", "file:card/a_recovered(2).ZEF",
                                      "file:card/b_recovered.zef", "file:card/d_recovered.zef"}));
  EXPECT_EQ(Describe(ExpandDrop({dir / "card/a_recovered.zef"})),
            (std::vector<std::string>{"file:card/a_recovered.zef"}))
      << "a path given as it is is taken";
}

TEST_F(DropListTest, UnreadableFolderIsNotedAndTheListGoesOn) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  fs::create_directory(dir / "card");
  fs::create_directory(dir / "card/locked");
  test::WriteText(dir / "card/locked/in.zef", "x");
  test::WriteText(dir / "card/ok.zef", "x");
  fs::permissions(dir / "card/locked", fs::perms::none);
  const DropList list = ExpandDrop({dir / "card", dir / "card/locked"});
  fs::permissions(dir / "card/locked", fs::perms::owner_all);
  EXPECT_EQ(Describe(list), (std::vector<std::string>{"note:unreadable:card/locked", "file:card/ok.zef",
                                                      "note:unreadable:card/locked"}));
}

// `levels` folders of 200-byte names, one in the other, under `root`: a
// path longer than PATH_MAX, made and removed a folder at a time.
class DeepFolders {
 public:
  DeepFolders(const fs::path& root, int levels) : root_(root), levels_(levels) {
    int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels && at >= 0; ++i) {
      (void)::mkdirat(at, kName.c_str(), 0755);
      const int next = ::openat(at, kName.c_str(), O_RDONLY | O_DIRECTORY);
      if (i + 1 == levels && next >= 0) {
        const int file = ::openat(next, "deep.zef", O_WRONLY | O_CREAT, 0644);
        if (file >= 0) ::close(file);
      }
      ::close(at);
      at = next;
    }
    if (at >= 0) ::close(at);
  }
  ~DeepFolders() {
    for (int depth = levels_; depth > 0; --depth) {
      int at = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY);
      for (int i = 0; i + 1 < depth && at >= 0; ++i) {
        const int next = ::openat(at, kName.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(at);
        at = next;
      }
      if (at < 0) return;
      if (depth == levels_) {
        const int last = ::openat(at, kName.c_str(), O_RDONLY | O_DIRECTORY);
        if (last >= 0) {
          (void)::unlinkat(last, "deep.zef", 0);
          ::close(last);
        }
      }
      (void)::unlinkat(at, kName.c_str(), AT_REMOVEDIR);
      ::close(at);
    }
  }
  DeepFolders(const DeepFolders&) = delete;
  DeepFolders& operator=(const DeepFolders&) = delete;

  // The folder at `depth` (from 1).
  [[nodiscard]] fs::path At(int depth) const {
    fs::path path = root_;
    for (int i = 0; i < depth; ++i) path /= kName;
    return path;
  }

  inline static const std::string kName = std::string(200, 'd');

 private:
  fs::path root_;
  int levels_;
};

// What the system says of a folder it refuses to read is kept with its note,
// whatever the rights of the test; the log goes into a folder that can be
// read.
TEST_F(DropListTest, FoldersTheSystemRefusesCarryTheReason) {
  fs::create_symlink("loop", dir / "loop");
  fs::create_symlink("loop.zef", dir / "loop.zef");
  const DeepFolders deep(dir / "empty", 25);  // some 5,000 bytes
  // The first folder whose path the system refuses: PATH_MAX bytes or more.
  int tooLong = 1;
  while (deep.At(tooLong).native().size() < 4096) ++tooLong;
  const DropList list = ExpandDrop({dir / "loop", dir / "loop.zef", dir / "empty"});
  ASSERT_EQ(Describe(list),
            (std::vector<std::string>{"note:unreadable:loop", "file:loop.zef",
                                      "note:unreadable:" + deep.At(tooLong).string().substr(
                                                               dir.Path().string().size() + 1),
                                      "note:none:empty"}));
  EXPECT_EQ(list.entries[0].failure.kind, SystemFailure::kLinkLoop);
  EXPECT_EQ(list.entries[2].failure.kind, SystemFailure::kPathTooLong);
  EXPECT_FALSE(list.entries[1].failure);  // the triage says why it cannot be opened
  EXPECT_EQ(list.logFolder, (dir / "empty").native()) << "neither the loop nor the link";
  EXPECT_TRUE(list.NeedsLog());

  const DropList nothing = ExpandDrop({dir / "loop"});
  EXPECT_TRUE(nothing.logFolder.empty());
  EXPECT_FALSE(nothing.NeedsLog());
}

}  // namespace
}  // namespace mendora
