// Publishing where the file system offers neither files with no name, nor a
// rename that refuses an existing name, nor links, only a rename that
// replaces: FAT32 and exFAT through FUSE. The hooks below refuse those calls
// as such a file system does (EOPNOTSUPP, EINVAL, EPERM) on an ordinary
// folder, so that a copy is named by claim there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "io/HiddenTemporary.h"
#include "io/OutputFile.h"
#include "io/WriteHooks.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

const std::vector<std::uint8_t> kTheirs{'t', 'h', 'e', 'i', 'r', 's'};

// A file system without files that have no name, and, as chosen, without
// the rename that refuses an existing name and without links. It counts the
// naming calls, and lets a test act right after the claim of a final name
// is created and right before a file is renamed to a final name.
struct RefusingDisk : WriteHooks {
  RefusingDisk(bool noReplaceRefused, bool linksRefused)
      : refuseNoReplace(noReplaceRefused), refuseLinks(linksRefused) {}

  FileToken OpenUnnamed(FileToken, unsigned int) override {
    errno = EOPNOTSUPP;
    return kNoFile;
  }
  int RenameNoReplace(FileToken file, FileToken a, const char* b, FileToken c,
                      const char* d) override {
    ++noReplaceRenames;
    if (refuseNoReplace) {
      errno = EINVAL;
      return -1;
    }
    return WriteHooks::RenameNoReplace(file, a, b, c, d);
  }
  int LinkAt(FileToken a, const char* b, FileToken c, const char* d, int flags) override {
    ++links;
    if (refuseLinks) {
      errno = EPERM;
      return -1;
    }
    return WriteHooks::LinkAt(a, b, c, d, flags);
  }
  int RenameReplace(FileToken a, const char* from, FileToken c, const char* to) override {
    ++replacingRenames;
    if (beforeRename && !IsHiddenTemporaryName(to) && !beforeRename()) {
      errno = EIO;
      return -1;
    }
    return WriteHooks::RenameReplace(a, from, c, to);
  }
  FileToken CreateClaim(FileToken folder, const char* name) override {
    ++claims;
    const FileToken fd = WriteHooks::CreateClaim(folder, name);
    if (fd >= 0 && afterClaim) std::exchange(afterClaim, nullptr)();
    return fd;
  }

  bool refuseNoReplace;
  bool refuseLinks;
  int noReplaceRenames = 0;
  int links = 0;
  int replacingRenames = 0;
  int claims = 0;
  std::function<void()> afterClaim;    // once, after the next claim is created
  std::function<bool()> beforeRename;  // false: the rename to a final name fails (EIO)
};

struct FatThroughFuse : RefusingDisk {
  FatThroughFuse() : RefusingDisk(true, true) {}
};

// Bytes enough to pass through the output's buffer more than once.
std::vector<std::uint8_t> Payload() {
  std::vector<std::uint8_t> bytes(700 * 1024 + 13);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  return bytes;
}

std::unique_ptr<OutputFile> WrittenUnpublished(const std::filesystem::path& path,
                                               const std::vector<std::uint8_t>& bytes) {
  auto out = OutputFile::CreateUnpublished(path, 0644);
  if (out && !(out->Write(bytes.data(), bytes.size()) && out->Sync())) out.reset();
  return out;
}

bool HasHiddenTemporary(const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(), [](const std::string& name) {
    return IsHiddenTemporaryName(name.c_str());
  });
}

// What the folder can do is found out before anything is written, and
// decides how the copy is named; the copy gets its name with its bytes
// exactly, and nothing else is left in the folder.
TEST(PublishByClaimTest, TheProbeChoosesTheWayAndTheCopyArrivesWhole) {
  struct Case {
    const char* name;
    bool refuseNoReplace;
    bool refuseLinks;
    int claims;  // at publishing
  };
  const std::vector<std::uint8_t> payload = Payload();
  for (const Case& c : {Case{"no-replace rename", false, false, 0},
                        Case{"link", true, false, 0}, Case{"claim", true, true, 1}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RefusingDisk disk(c.refuseNoReplace, c.refuseLinks);
    ScopedWriteHooks scoped(disk);
    auto out = WrittenUnpublished(dir / "shot_recovered.zef", payload);
    ASSERT_NE(out, nullptr);
    // The probe ran when the file was created, and left nothing.
    EXPECT_EQ(disk.noReplaceRenames, 1);
    EXPECT_EQ(disk.links, c.refuseNoReplace ? 1 : 0);
    EXPECT_EQ(disk.replacingRenames, c.refuseLinks ? 1 : 0);
    EXPECT_EQ(disk.claims, 0);
    EXPECT_EQ(dir.List().size(), 1u) << "only the copy's hidden temporary";
    ASSERT_EQ(out->Publish(), OutputFile::PublishResult::kPublished);
    ASSERT_TRUE(out->Close());
    out.reset();
    EXPECT_EQ(disk.claims, c.claims);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"shot_recovered.zef"}));
    EXPECT_TRUE(ReadFileBytes(dir / "shot_recovered.zef") == payload);
  }
}

// Once per folder, however many copies it takes and whatever else asks.
TEST(PublishByClaimTest, EachFolderIsProbedOnce) {
  TempDir first;
  TempDir second;
  FatThroughFuse disk;
  ScopedWriteHooks scoped(disk);
  const std::vector<std::uint8_t> bytes{'r', 'e', 'p', 'a', 'i', 'r'};
  for (const TempDir* dir : {&first, &second, &first, &second, &first}) {
    const std::filesystem::path path = *dir / ("shot" + std::to_string(dir->List().size()) + "_recovered.zef");
    auto out = WrittenUnpublished(path, bytes);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Publish(), OutputFile::PublishResult::kPublished);
  }
  WriteFileBytes(first / "left_recovered.zef", std::vector<std::uint8_t>{});
  EXPECT_TRUE(RemoveLeftoverClaim(first / "left_recovered.zef"));
  EXPECT_EQ(disk.noReplaceRenames, 2);
  EXPECT_EQ(disk.links, 2);
  EXPECT_EQ(disk.claims, 5);
  EXPECT_EQ(first.List().size(), 3u);
  EXPECT_EQ(second.List().size(), 2u);
}

// A name that exists when the copy is finished is refused whatever it is,
// an empty file too; what stands there keeps what it holds.
TEST(PublishByClaimTest, ATakenNameIsNeverReplaced) {
  enum class Kind { kFile, kEmptyFile, kFolder, kDanglingLink };
  for (const Kind kind : {Kind::kFile, Kind::kEmptyFile, Kind::kFolder, Kind::kDanglingLink}) {
    SCOPED_TRACE(static_cast<int>(kind));
    TempDir dir;
    FatThroughFuse disk;
    ScopedWriteHooks scoped(disk);
    const std::filesystem::path path = dir / "shot_recovered.zef";
    auto out = WrittenUnpublished(path, kTheirs);
    ASSERT_NE(out, nullptr);
    switch (kind) {
      case Kind::kFile: WriteFileBytes(path, kTheirs); break;
      case Kind::kEmptyFile: WriteFileBytes(path, std::vector<std::uint8_t>{}); break;
      case Kind::kFolder: std::filesystem::create_directory(path); break;
      case Kind::kDanglingLink: std::filesystem::create_symlink(dir / "nowhere", path); break;
    }
    EXPECT_EQ(out->Publish(), OutputFile::PublishResult::kNameTaken);
    out.reset();
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"shot_recovered.zef"}));
    switch (kind) {
      case Kind::kFile: EXPECT_EQ(ReadFileBytes(path), kTheirs); break;
      case Kind::kEmptyFile: EXPECT_TRUE(ReadFileBytes(path).empty()); break;
      case Kind::kFolder: EXPECT_TRUE(std::filesystem::is_directory(path)); break;
      case Kind::kDanglingLink: EXPECT_TRUE(std::filesystem::is_symlink(path)); break;
    }
  }
}

// The claim must still be the file created for it, and still empty, when the
// copy is renamed over it: a claim that someone wrote into, replaced or
// removed in the meantime is not renamed over, and what stands under the
// name then is left as it is.
TEST(PublishByClaimTest, TheClaimIsCheckedBeforeTheCopyReplacesIt) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> meddle;
    std::optional<std::vector<std::uint8_t>> left;  // under the name afterwards; none: nothing
  };
  const std::vector<Case> cases{
      {"written into",
       [](const std::filesystem::path& claim) {
         const int fd = ::open(claim.c_str(), O_WRONLY | O_APPEND);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::write(fd, kTheirs.data(), kTheirs.size()), static_cast<ssize_t>(kTheirs.size()));
         ::close(fd);
       },
       kTheirs},
      {"replaced",
       [](const std::filesystem::path& claim) {
         std::filesystem::remove(claim);
         WriteFileBytes(claim, kTheirs);
       },
       kTheirs},
      {"replaced by an empty file",
       [](const std::filesystem::path& claim) {
         std::filesystem::remove(claim);
         WriteFileBytes(claim, std::vector<std::uint8_t>{});
       },
       std::vector<std::uint8_t>{}},
      {"removed", [](const std::filesystem::path& claim) { std::filesystem::remove(claim); },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FatThroughFuse disk;
    ScopedWriteHooks scoped(disk);
    const std::filesystem::path path = dir / "shot_recovered.zef";
    auto out = WrittenUnpublished(path, Payload());
    ASSERT_NE(out, nullptr);
    disk.afterClaim = [&] { c.meddle(path); };
    EXPECT_EQ(out->Publish(), OutputFile::PublishResult::kNameTaken);
    EXPECT_EQ(disk.replacingRenames, 1) << "the probe's only";
    out.reset();
    if (c.left) {
      EXPECT_EQ(dir.List(), (std::vector<std::string>{"shot_recovered.zef"}));
      EXPECT_EQ(ReadFileBytes(path), *c.left);
    } else {
      EXPECT_TRUE(dir.List().empty());
    }
  }
}

// A rename to the final name that fails takes the claim away again, and the
// copy's object the hidden temporary: nothing stays.
TEST(PublishByClaimTest, AFailedRenameLeavesNeitherClaimNorTemporary) {
  TempDir dir;
  FatThroughFuse disk;
  ScopedWriteHooks scoped(disk);
  auto out = WrittenUnpublished(dir / "shot_recovered.zef", kTheirs);
  ASSERT_NE(out, nullptr);
  disk.beforeRename = [] { return false; };
  EXPECT_EQ(out->Publish(), OutputFile::PublishResult::kFailed);
  const std::vector<std::string> left = dir.List();
  EXPECT_EQ(left.size(), 1u);
  EXPECT_TRUE(HasHiddenTemporary(left)) << "the claim went at once";
  out.reset();
  EXPECT_TRUE(dir.List().empty());
}

// A second interrupt between the claim and the rename: the program removes
// the hidden temporary and the empty claim before it ends.
TEST(PublishByClaimTest, ASecondInterruptLeavesNeitherClaimNorTemporary) {
  TempDir dir;
  WriteFileBytes(dir / "theirs.zef", kTheirs);
  FatThroughFuse disk;
  ScopedWriteHooks scoped(disk);
  auto out = WrittenUnpublished(dir / "shot_recovered.zef", kTheirs);
  ASSERT_NE(out, nullptr);
  std::vector<std::string> whenItEnds;
  std::vector<std::string> beforeIt;
  disk.beforeRename = [&] {
    beforeIt = dir.List();
    RemovePendingTemporaryNow();
    whenItEnds = dir.List();
    return false;  // the program ends here
  };
  EXPECT_EQ(out->Publish(), OutputFile::PublishResult::kFailed);
  EXPECT_EQ(beforeIt.size(), 3u) << "the claim, the hidden temporary and theirs";
  EXPECT_EQ(whenItEnds, (std::vector<std::string>{"theirs.zef"}));
  out.reset();
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"theirs.zef"}));
}

// A kill between the claim and the rename leaves the empty claim beside the
// hidden temporary. The next run removes both (the claim as a batch does
// before it names a copy of the file), and the copy gets the name.
TEST(PublishByClaimTest, AClaimAKillLeftIsRemovedByTheNextRun) {
  TempDir dir;
  const std::filesystem::path path = dir / "shot_recovered.zef";
  const std::vector<std::uint8_t> payload = Payload();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FatThroughFuse disk;
    ScopedWriteHooks scoped(disk);
    disk.beforeRename = []() -> bool { std::_Exit(77); };
    auto out = WrittenUnpublished(path, payload);
    (void)(out && out->Publish() == OutputFile::PublishResult::kPublished);
    std::_Exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 77);
  const std::vector<std::string> left = dir.List();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_TRUE(HasHiddenTemporary(left));
  ASSERT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_TRUE(ReadFileBytes(path).empty());

  FatThroughFuse disk;
  ScopedWriteHooks scoped(disk);
  EXPECT_TRUE(RemoveLeftoverClaim(path));
  auto out = WrittenUnpublished(path, payload);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->Publish(), OutputFile::PublishResult::kPublished);
  ASSERT_TRUE(out->Close());
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"shot_recovered.zef"}));
  EXPECT_TRUE(ReadFileBytes(path) == payload);
  EXPECT_FALSE(RemoveLeftoverClaim(path)) << "a copy is never taken for a claim";
}

// Only an empty regular file that nobody holds, in a folder that names files
// by claim, is taken for a leftover claim.
TEST(PublishByClaimTest, NothingButALeftoverClaimIsRemoved) {
  struct Case {
    const char* name;
    bool claimingFolder;
    std::function<void(const std::filesystem::path&)> make;
    bool removed;
  };
  int held = -1;
  const std::vector<Case> cases{
      {"an empty file", true,
       [](const std::filesystem::path& p) { WriteFileBytes(p, std::vector<std::uint8_t>{}); }, true},
      {"a file with bytes", true, [](const std::filesystem::path& p) { WriteFileBytes(p, kTheirs); },
       false},
      {"an empty file that a live run holds", true,
       [&](const std::filesystem::path& p) {
         WriteFileBytes(p, std::vector<std::uint8_t>{});
         held = ::open(p.c_str(), O_RDONLY);
         ASSERT_GE(held, 0);
         ASSERT_EQ(::flock(held, LOCK_EX), 0);
       },
       false},
      {"a folder", true, [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
       false},
      {"a link to an empty file", true,
       [](const std::filesystem::path& p) {
         WriteFileBytes(p.parent_path() / "empty", std::vector<std::uint8_t>{});
         std::filesystem::create_symlink(p.parent_path() / "empty", p);
       },
       false},
      {"nothing", true, [](const std::filesystem::path&) {}, false},
      {"an empty file where names are not claimed", false,
       [](const std::filesystem::path& p) { WriteFileBytes(p, std::vector<std::uint8_t>{}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::filesystem::path path = dir / "shot_recovered.zef";
    c.make(path);
    const std::vector<std::string> before = dir.List();
    FatThroughFuse fat;
    RefusingDisk ordinary(false, false);
    ScopedWriteHooks scoped(c.claimingFolder ? static_cast<WriteHooks&>(fat) : ordinary);
    EXPECT_EQ(RemoveLeftoverClaim(path), c.removed);
    if (c.removed) {
      EXPECT_FALSE(std::filesystem::exists(path));
    } else {
      EXPECT_EQ(dir.List(), before);
    }
    if (held >= 0) ::close(held);
    held = -1;
  }
}

// A file that others add to is never named by claim (they could add to the
// empty claim just before it is replaced): it is created in place, its
// header first, as where no file can be named without replacing.
TEST(PublishByClaimTest, AFileToAddToIsCreatedInPlace) {
  TempDir dir;
  FatThroughFuse disk;
  ScopedWriteHooks scoped(disk);
  auto log = OutputFile::CreateForAppending(dir / "run.log", "head\n");
  ASSERT_NE(log, nullptr);
  EXPECT_FALSE(log->Appending());
  ASSERT_TRUE(log->Write("line\n", 5));
  ASSERT_TRUE(log->Close());
  EXPECT_EQ(disk.claims, 0);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"run.log"}));
  const std::vector<std::uint8_t> expected{'h', 'e', 'a', 'd', '\n', 'l', 'i', 'n', 'e', '\n'};
  EXPECT_EQ(ReadFileBytes(dir / "run.log"), expected);
}

}  // namespace
}  // namespace mendora
