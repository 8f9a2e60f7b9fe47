// Publishing where the file system offers neither files with no name, nor a
// rename that refuses an existing name, nor links, only a rename that
// replaces: FAT32 and exFAT through FUSE. The hooks below refuse those calls
// as such a file system does (EOPNOTSUPP, EINVAL, EPERM) on an ordinary
// folder, so that a copy is named by claim there. FAT32 through fusefat
// besides misplaces a write that goes back within the cluster where the
// write before it ended (MisplacingFat): a copy for such a folder is put
// together in the temporary folder and written into the folder in one
// ascending pass.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "io/HiddenTemporary.h"
#include "io/OutputFile.h"
#include "io/SourceFile.h"
#include "io/WriteHooks.h"
#include "tests/support/FaultyDisk.h"
#include "tests/support/StageFolder.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

using test::PatchMisplacer;
using test::ReadFileBytes;
using test::ScopedStageFolder;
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

// FAT32 through fusefat's experimental write support: names by claim only,
// and patched writes to hidden temporaries land elsewhere (PatchMisplacer).
// As chosen, the stages in `stageFolder` misplace patches too, or have
// room for only so many bytes (ENOSPC past it), and so may the copies in
// their folder.
struct MisplacingFat : RefusingDisk {
  explicit MisplacingFat(std::filesystem::path stage)
      : RefusingDisk(true, true), stageFolder(std::move(stage)) {}

  std::int64_t Pwrite(FileToken fd, const void* data, std::size_t length,
                      std::uint64_t offset) override {
    const std::filesystem::path path = CurrentPathOf(fd);
    const bool stage = path.parent_path() == stageFolder;
    std::uint64_t at = misplacer.WhereItLands(fd, offset, length);
    // A stage that misplaces: its first kilobyte lands a byte further on.
    if (stage && stageMisplaces && offset < 1024) at = offset + 1;
    const bool copy = IsHiddenTemporaryName(path.filename().c_str());
    std::optional<std::uint64_t>& room = stage ? stageRoom : copy ? copyRoom : none;
    if (room) {
      if (*room == 0) {
        errno = ENOSPC;
        return -1;
      }
      length = static_cast<std::size_t>(std::min<std::uint64_t>(length, *room));
    }
    const std::int64_t n = WriteHooks::Pwrite(fd, data, length, at);
    if (room && n > 0) *room -= static_cast<std::uint64_t>(n);
    return n;
  }

  std::filesystem::path stageFolder;
  PatchMisplacer misplacer;
  bool stageMisplaces = false;
  std::optional<std::uint64_t> stageRoom;
  std::optional<std::uint64_t> copyRoom;  // set once the copy's file exists
  std::optional<std::uint64_t> none;  // the room of every other file: no limit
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

// A copy written as a repair writes it: the bytes in order, then patches
// back within the cluster where the write before ended (at the start and
// near the end). Returns what the file must hold; whether the writes
// succeeded is the file's Failed().
std::vector<std::uint8_t> WriteWithPatches(OutputFile& out) {
  std::vector<std::uint8_t> expected = Payload();
  (void)out.Write(expected.data(), expected.size());
  const auto patch = [&](std::uint64_t at, const char* bytes) {
    const std::size_t length = std::strlen(bytes);
    std::memcpy(expected.data() + at, bytes, length);
    (void)(out.Seek(at) && out.Write(bytes, length) && out.Flush());
  };
  patch(1600, "PQRS");
  patch(1590, "TU");
  patch(expected.size() - 10, "VWXY");
  patch(expected.size() - 20, "Z");
  return expected;
}

std::vector<std::uint8_t> ReadBack(OutputFile& out) {
  const std::unique_ptr<SourceFile> reader = out.OpenForReading();
  if (!reader) return {};
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(reader->ReadBytes(reader->Size(), bytes));
  return bytes;
}

// The misplacing disk does what fusefat does: the same writes made in place
// leave other bytes than were written.
TEST(StagedCopyTest, TheDiskMisplacesPatchesMadeInPlace) {
  TempDir dir;
  ScopedStageFolder stage;
  MisplacingFat disk(stage.Path());
  ScopedWriteHooks scoped(disk);
  // Create never stages: the file is written where it is named.
  auto out = OutputFile::Create(dir / ".mendora-0123abcd.tmp", OutputFile::Mode::kCreateExclusive);
  ASSERT_NE(out, nullptr);
  const std::vector<std::uint8_t> expected = WriteWithPatches(*out);
  ASSERT_FALSE(out->Failed());
  ASSERT_TRUE(out->Close());
  EXPECT_FALSE(ReadFileBytes(dir / ".mendora-0123abcd.tmp") == expected);
}

// A folder that misplaces patches gets its copy all the same, byte for byte
// as one that keeps them: put together in a stage, then written into its
// hidden temporary when it is synced, from the first byte to the last, each
// write where the one before ended; read back from there; named by claim.
// Nothing is left in the folder or the temporary folder.
TEST(StagedCopyTest, ACopyIsStagedThenWrittenInOneAscendingPass) {
  for (const bool misplaces : {false, true}) {
    SCOPED_TRACE(misplaces ? "misplaces patches" : "keeps patches");
    TempDir dir;
    ScopedStageFolder stage;
    FatThroughFuse keeping;
    MisplacingFat misplacing(stage.Path());
    ScopedWriteHooks scoped(misplaces ? static_cast<WriteHooks&>(misplacing) : keeping);
    const std::filesystem::path path = dir / "shot_recovered.zef";
    auto out = OutputFile::CreateUnpublished(path, 0644);
    ASSERT_NE(out, nullptr);
    const std::vector<std::uint8_t> expected = WriteWithPatches(*out);
    ASSERT_FALSE(out->Failed());
    const std::vector<std::string> hidden = dir.List();
    ASSERT_EQ(hidden.size(), 1u);
    ASSERT_TRUE(IsHiddenTemporaryName(hidden[0].c_str()));
    // Staged: nothing in the folder yet, and nothing to read back there.
    EXPECT_EQ(std::filesystem::file_size(dir / hidden[0]) == 0, misplaces);
    EXPECT_EQ(out->OpenForReading() == nullptr, misplaces);
    if (misplaces) {
      EXPECT_EQ(out->Publish(), OutputFile::PublishResult::kFailed)
          << "a staged copy is named only after its pass";
    }
    ASSERT_TRUE(out->Sync());
    if (misplaces) {
      std::uint64_t next = 0;
      for (const PatchMisplacer::Written& w : misplacing.misplacer.WritesTo(dir / hidden[0])) {
        EXPECT_EQ(w.offset, next) << "a write that does not start where the one before ended";
        next = w.offset + w.length;
      }
      EXPECT_EQ(next, expected.size());
      // Passed: it takes no more bytes, and is not failed for that.
      EXPECT_FALSE(out->Seek(10));
      EXPECT_FALSE(out->Write("no", 2));
      EXPECT_FALSE(out->Failed());
    }
    EXPECT_TRUE(ReadBack(*out) == expected) << "read back from the folder";
    ASSERT_EQ(out->Publish(), OutputFile::PublishResult::kPublished);
    ASSERT_TRUE(out->Close());
    out.reset();
    EXPECT_EQ((misplaces ? misplacing : static_cast<RefusingDisk&>(keeping)).claims, 1);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"shot_recovered.zef"}));
    EXPECT_TRUE(ReadFileBytes(path) == expected);
    EXPECT_TRUE(stage.List().empty());
  }
}

// No stage to be had, or one that fills: the copy fails, as the stage's
// failure (a full card is the folder's), and nothing is left anywhere.
TEST(StagedCopyTest, AStageThatCannotBeHadOrFillsFailsTheCopyAndLeavesNothing) {
  enum class When { kCreated, kWritten, kPassed };
  struct Case {
    const char* name;
    const char* stageUnder;  // TMPDIR names this inside the test's folder
    std::function<void(MisplacingFat&)> set;
    When fails;
    bool stagingFailed;
  };
  const std::vector<Case> cases{
      {"missing", "missing", [](MisplacingFat&) {}, When::kCreated, true},
      {"full", nullptr, [](MisplacingFat& d) { d.stageRoom = 0; }, When::kCreated, true},
      {"misplacing patches itself", nullptr, [](MisplacingFat& d) { d.stageMisplaces = true; },
       When::kCreated, true},
      {"filling while written", nullptr, [](MisplacingFat& d) { d.stageRoom = 100 * 1024; },
       When::kWritten, true},
      {"the card filling in the pass", nullptr, [](MisplacingFat& d) { d.copyRoom = 300 * 1024; },
       When::kPassed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ScopedStageFolder stage(c.stageUnder);
    MisplacingFat disk(stage.Path());
    ScopedWriteHooks scoped(disk);
    // The folder is probed first, with room.
    auto probed = OutputFile::CreateUnpublished(dir / "probe_recovered.zef", 0644);
    ASSERT_EQ(probed == nullptr, c.stageUnder != nullptr);
    probed.reset();
    c.set(disk);
    bool stagingFailed = false;
    auto out = OutputFile::CreateUnpublished(dir / "shot_recovered.zef", 0644, &stagingFailed);
    if (c.fails == When::kCreated) {
      EXPECT_EQ(out, nullptr);
      EXPECT_TRUE(stagingFailed);
    } else {
      ASSERT_NE(out, nullptr);
      EXPECT_FALSE(stagingFailed);
      (void)WriteWithPatches(*out);
      EXPECT_EQ(out->Failed(), c.fails == When::kWritten);
      EXPECT_FALSE(out->Sync());
      EXPECT_TRUE(out->Failed());
      EXPECT_EQ(out->StagingFailed(), c.stagingFailed);
      EXPECT_EQ(out->Publish(), OutputFile::PublishResult::kFailed);
      out.reset();
    }
    EXPECT_TRUE(dir.List().empty());
    const std::vector<std::string> staged = stage.List();
    EXPECT_TRUE(staged.empty()) << staged.front();
  }
}

// A run log needs no stage (it is only ever added to at its end): where the
// folder misplaces patches it is created in place, as where names are
// claimed, even when no stage can be had.
TEST(StagedCopyTest, ARunLogNeedsNoStage) {
  for (const char* under : {static_cast<const char*>(nullptr), "missing"}) {
    SCOPED_TRACE(under == nullptr ? "a stage to be had" : "no stage to be had");
    TempDir dir;
    ScopedStageFolder stage(under);
    MisplacingFat disk(stage.Path());
    ScopedWriteHooks scoped(disk);
    auto log = OutputFile::CreateForAppending(dir / "run.log", "head\n");
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(log->Write("line\n", 5));
    ASSERT_TRUE(log->Close());
    EXPECT_EQ(disk.claims, 0);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"run.log"}));
    const std::vector<std::uint8_t> expected{'h', 'e', 'a', 'd', '\n', 'l', 'i', 'n', 'e', '\n'};
    EXPECT_EQ(ReadFileBytes(dir / "run.log"), expected);
    EXPECT_TRUE(stage.List().empty());
  }
}

}  // namespace
}  // namespace mendora
