// A repair interrupted at any moment: a forked child runs it and is ended
// with _exit at its k-th write, copy, sync, link or rename, for every k until
// one run gets through. After each, the folder holds no "_recovered" name
// unless it is byte-identical to the undisturbed repair, nothing of ours is
// left that a later run does not remove, and a fresh run gives the repair.
// Both levels, on a file system that offers files with no name, on one
// that refuses them (where a hidden temporary stands in), and on one that
// has neither a rename refusing an existing name nor links (FAT32 and exFAT
// through FUSE), where the name is claimed by an empty file first: a kill
// between the claim and the rename leaves that empty claim, which the next
// run removes as a batch does before it names a copy. And on such a file
// system that also misplaces patched writes (FAT32 through fusefat), where
// the copy is put together in a file with no name in the temporary folder
// first: nothing of it may ever be left there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "io/OutputFile.h"
#include "io/WriteHooks.h"
#include "rebuild/Rebuild.h"
#include "tests/rebuild/RepairRun.h"
#include "tests/support/FaultyDisk.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/StageFolder.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

using namespace test;

constexpr int kCrashed = CrashingDisk::kCrashedExit;
constexpr int kFinished = 78;

// How the disk names a finished copy.
enum class Naming {
  kUnnamed,  // a file with no name, linked to its name
  kHidden,   // no files without a name: a hidden temporary, renamed
  kClaim,    // no refusing rename and no links either: by claim
  kStaged,   // by claim, and patched writes misplaced: staged elsewhere first
};

CrashingDisk DiskFor(long crashAt, Naming naming) {
  const bool byClaim = naming == Naming::kClaim || naming == Naming::kStaged;
  return CrashingDisk(crashAt, naming != Naming::kUnnamed, byClaim, naming == Naming::kStaged);
}

// Runs `rebuild` in a child on a CrashingDisk; returns how the child ended
// (kCrashed, kFinished) or -1 when it ended any other way.
int RunInChild(RebuildDriverFunction rebuild, const std::filesystem::path& output,
               const std::filesystem::path& source, long crashAt, Naming naming,
               ResultCode* code = nullptr) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    CrashingDisk disk = DiskFor(crashAt, naming);
    ScopedWriteHooks hooks(disk);
    const ResultCode result = rebuild(output, source, nullptr).code;
    (void)!::write(pipeFds[1], &result, sizeof result);
    ::_exit(kFinished);
  }
  ::close(pipeFds[1]);
  ResultCode result = ResultCode::kClose;
  const bool reported = ::read(pipeFds[0], &result, sizeof result) == sizeof result;
  ::close(pipeFds[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  if (code != nullptr && reported) *code = result;
  return WEXITSTATUS(status);
}

bool IsHiddenTemporary(const std::string& name) {
  return name.rfind(".mendora-", 0) == 0 && name.size() > 4 &&
         name.compare(name.size() - 4, 4, ".tmp") == 0;
}

struct CrashCase {
  const char* name;
  Ifd1Damage damage;  // None: level 1; Garbage: level 2
  RebuildDriverFunction rebuild;
  Naming naming;
};

class CrashSafetyTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashSafetyTest, AKillAtAnyCallLeavesTheWholeRepairOrNothing) {
  const CrashCase& c = GetParam();
  ZefRecipe recipe;
  recipe.ifd1Damage = c.damage;
  recipe.preview = EncodeJpeg(320, 240, [](std::uint32_t x, std::uint32_t y) {
    return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 40};
  });
  // Large enough that the tail goes in several pieces.
  recipe.rawDataLength = 5 * 1024 * 1024;
  const std::vector<std::uint8_t> source = BuildZef(recipe).bytes;
  TempDir dir;
  // A ZEM file where patched writes are misplaced: its repair patches two
  // entries of the raw-image directory, the second a little before the first.
  const bool zem = c.naming == Naming::kStaged;
  const std::string sourceName = zem ? "shot.zem" : "shot.zef";
  const std::string outputName = zem ? "shot_recovered.zem" : kOutputName;
  const auto sourcePath = dir / sourceName;
  const auto outputPath = dir / outputName;
  WriteFileBytes(sourcePath, source);
  const ScopedStageFolder stage;

  ResultCode code = ResultCode::kNoLayout;
  // The reference from a disk that keeps every write where it is made.
  const Naming honest = c.naming == Naming::kStaged ? Naming::kClaim : c.naming;
  ASSERT_EQ(RunInChild(c.rebuild, outputPath, sourcePath, 0, honest, &code), kFinished);
  ASSERT_EQ(code, ResultCode::kSuccess);
  const std::vector<std::uint8_t> reference = ReadFileBytes(outputPath);
  std::filesystem::remove(outputPath);

  long crashAt = 1;
  bool claimsLeft = false;
  for (;; ++crashAt) {
    SCOPED_TRACE(testing::Message() << "ended at call " << crashAt);
    const int ended = RunInChild(c.rebuild, outputPath, sourcePath, crashAt, c.naming);
    ASSERT_TRUE(ended == kCrashed || ended == kFinished) << ended;
    EXPECT_EQ(ReadFileBytes(sourcePath), source);
    bool published = false;
    bool claimLeft = false;
    for (const std::string& name : dir.List()) {
      if (name == sourceName) continue;
      if (name == outputName && c.naming >= Naming::kClaim && ended == kCrashed &&
          ReadFileBytes(outputPath).empty()) {
        claimLeft = claimsLeft = true;  // killed between the claim and the rename
      } else if (name == outputName) {
        published = true;
        EXPECT_TRUE(ReadFileBytes(outputPath) == reference) << "a partial or wrong repair was named";
      } else {
        EXPECT_TRUE(c.naming != Naming::kUnnamed && IsHiddenTemporary(name))
            << "left behind: " << name;
      }
    }
    EXPECT_TRUE(stage.List().empty()) << "a stage was left in the temporary folder";
    if (ended == kFinished) {
      EXPECT_TRUE(published);
      break;
    }
    if (claimLeft) {
      // As a batch does before it chooses the copy's name.
      CrashingDisk disk = DiskFor(0, c.naming);
      ScopedWriteHooks hooks(disk);
      EXPECT_TRUE(RemoveLeftoverClaim(outputPath));
    }
    if (!published) {
      // The next run removes what the killed one left, and repairs.
      ASSERT_EQ(RunInChild(c.rebuild, outputPath, sourcePath, 0, c.naming, &code),
                kFinished);
      EXPECT_EQ(code, ResultCode::kSuccess);
      EXPECT_TRUE(ReadFileBytes(outputPath) == reference);
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{sourceName, outputName}));
    std::filesystem::remove(outputPath);
  }
  // Writes, syncs and the link: far more than a handful of crash points.
  EXPECT_GT(crashAt, 8);
  EXPECT_EQ(claimsLeft, c.naming >= Naming::kClaim);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, CrashSafetyTest,
    ::testing::Values(CrashCase{"Level1Unnamed", Ifd1Damage::kNone, RebuildLevel1, Naming::kUnnamed},
                      CrashCase{"Level1Hidden", Ifd1Damage::kNone, RebuildLevel1, Naming::kHidden},
                      CrashCase{"Level1Claim", Ifd1Damage::kNone, RebuildLevel1, Naming::kClaim},
                      CrashCase{"Level2Unnamed", Ifd1Damage::kGarbage, RebuildLevel2, Naming::kUnnamed},
                      CrashCase{"Level2Hidden", Ifd1Damage::kGarbage, RebuildLevel2, Naming::kHidden},
                      CrashCase{"Level2Claim", Ifd1Damage::kGarbage, RebuildLevel2, Naming::kClaim},
                      CrashCase{"Level1Staged", Ifd1Damage::kNone, RebuildLevel1, Naming::kStaged},
                      CrashCase{"Level2Staged", Ifd1Damage::kGarbage, RebuildLevel2, Naming::kStaged}),
    [](const auto& p) { return std::string(p.param.name); });

// What a run finds in the destination folder: a leftover of a killed run is
// removed, a hidden temporary that a live process holds (locked) and every
// other name are left alone.
TEST(PublishTest, LeftoversOfKilledRunsGoButNothingElse) {
  TempDir dir;
  ZefRecipe recipe;
  recipe.preview = EncodeJpeg(320, 240, [](std::uint32_t, std::uint32_t) { return Rgb{9, 99, 199}; });
  WriteFileBytes(dir / "shot.zef", BuildZef(recipe).bytes);
  WriteFileBytes(dir / ".mendora-0badf00d.tmp", std::vector<std::uint8_t>{1, 2, 3});   // a killed run's
  WriteFileBytes(dir / ".mendora-1234.tmp", std::vector<std::uint8_t>{4});             // not our pattern
  WriteFileBytes(dir / ".mendora-abcdefgh.tmp", std::vector<std::uint8_t>{5});         // not our pattern
  WriteFileBytes(dir / "mendora-0badf00d.tmp", std::vector<std::uint8_t>{6});          // not hidden
  const int held = ::open((dir / ".mendora-00c0ffee.tmp").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);  // a repair in progress elsewhere

  ResultCode code = ResultCode::kNoLayout;
  ASSERT_EQ(RunInChild(RebuildLevel1, dir / kOutputName, dir / "shot.zef", 0, Naming::kHidden,
                       &code),
            kFinished);
  EXPECT_EQ(code, ResultCode::kSuccess);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{".mendora-00c0ffee.tmp", ".mendora-1234.tmp",
                                                  ".mendora-abcdefgh.tmp", "mendora-0badf00d.tmp",
                                                  "shot.zef", kOutputName}));
  ::close(held);
}

// A name taken before the repair starts, by anything: refused with 3 at
// either level, and what stands there is left exactly as it was.
TEST(PublishTest, ATakenOutputPathIsRefusedAndUntouched) {
  ZefRecipe recipe;
  recipe.preview = EncodeJpeg(320, 240, [](std::uint32_t, std::uint32_t) { return Rgb{8, 9, 10}; });
  for (const Ifd1Damage damage : {Ifd1Damage::kNone, Ifd1Damage::kGarbage}) {
    recipe.ifd1Damage = damage;
    const ZefFile f = BuildZef(recipe);
    const RebuildDriverFunction rebuild =
        damage == Ifd1Damage::kNone ? RebuildDriverFunction{RebuildLevel1}
                                   : RebuildDriverFunction{RebuildLevel2};
    for (const char* kind : {"file", "empty file", "folder", "dangling symlink"}) {
      SCOPED_TRACE(testing::Message() << kind << (damage == Ifd1Damage::kNone ? ", level 1" : ", level 2"));
      TempDir dir;
      WriteFileBytes(dir / "shot.zef", f.bytes);
      const std::filesystem::path out = dir / kOutputName;
      const std::string k = kind;
      if (k == "file") WriteFileBytes(out, std::vector<std::uint8_t>{1, 2, 3});
      if (k == "empty file") WriteFileBytes(out, std::vector<std::uint8_t>{});
      if (k == "folder") std::filesystem::create_directory(out);
      if (k == "dangling symlink") std::filesystem::create_symlink(dir / "nowhere", out);
      EXPECT_EQ(rebuild(out, dir / "shot.zef", nullptr).code, ResultCode::kOpenFailed);
      if (k == "file") {
        EXPECT_EQ(ReadFileBytes(out), (std::vector<std::uint8_t>{1, 2, 3}));
      }
      if (k == "empty file") {
        EXPECT_TRUE(ReadFileBytes(out).empty());
      }
      if (k == "folder") {
        EXPECT_TRUE(std::filesystem::is_directory(out));
      }
      if (k == "dangling symlink") {
        EXPECT_TRUE(std::filesystem::is_symlink(out));
        EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
      }
      EXPECT_EQ(ReadFileBytes(dir / "shot.zef"), f.bytes);
      EXPECT_EQ(dir.List(), (std::vector<std::string>{"shot.zef", kOutputName}))
          << "the source and what was there; no temporary";
    }
  }
}

// A name taken by the time the repair is finished is never replaced: the
// repair is dropped with result 3, whatever stands there.
TEST(PublishTest, ANameTakenWhileTheRepairRunsIsNeverReplaced) {
  for (const Naming naming : {Naming::kUnnamed, Naming::kHidden, Naming::kClaim, Naming::kStaged}) {
    SCOPED_TRACE(naming == Naming::kUnnamed  ? "unnamed file"
                 : naming == Naming::kHidden ? "hidden temporary"
                 : naming == Naming::kClaim  ? "claim"
                                             : "staged, then by claim");
    TempDir dir;
    ZefRecipe recipe;
    recipe.preview = EncodeJpeg(320, 240, [](std::uint32_t, std::uint32_t) { return Rgb{1, 2, 3}; });
    WriteFileBytes(dir / "shot.zef", BuildZef(recipe).bytes);
    // The name appears once the repair has started: at the first write.
    struct LateTaker : CrashingDisk {
      explicit LateTaker(const std::filesystem::path& name, Naming naming)
          : CrashingDisk(DiskFor(0, naming)), name_(name) {}
      std::int64_t Pwrite(FileToken fd, const void* data, std::size_t length,
                          std::uint64_t offset) override {
        if (!std::filesystem::exists(name_)) WriteFileBytes(name_, std::vector<std::uint8_t>{'t', 'h', 'e', 'i', 'r', 's'});
        return CrashingDisk::Pwrite(fd, data, length, offset);
      }
      std::filesystem::path name_;
    } disk(dir / kOutputName, naming);
    ResultCode code = ResultCode::kSuccess;
    {
      ScopedWriteHooks hooks(disk);
      code = RebuildLevel1(dir / kOutputName, dir / "shot.zef", nullptr).code;
    }
    EXPECT_EQ(code, ResultCode::kOpenFailed);
    EXPECT_EQ(ReadFileBytes(dir / kOutputName), (std::vector<std::uint8_t>{'t', 'h', 'e', 'i', 'r', 's'}));
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"shot.zef", kOutputName}));
  }
}

// A folder that misplaces patched writes and no stage to be had for its
// copy (TMPDIR names a folder that is missing): the repair fails at the
// destination, saying so, before anything is written, and nothing is left.
TEST(PublishTest, NoStageToBeHadIsAFailureOfTheDestination) {
  TempDir dir;
  ZefRecipe recipe;
  recipe.preview = EncodeJpeg(320, 240, [](std::uint32_t, std::uint32_t) { return Rgb{1, 2, 3}; });
  const std::vector<std::uint8_t> source = BuildZef(recipe).bytes;
  WriteFileBytes(dir / "shot.zem", source);
  const ScopedStageFolder stage("missing");
  CrashingDisk disk = DiskFor(0, Naming::kStaged);
  ScopedWriteHooks hooks(disk);
  const RebuildResult result = RebuildLevel1(dir / "shot_recovered.zem", dir / "shot.zem", nullptr);
  EXPECT_EQ(result.code, ResultCode::kOpenFailed);
  EXPECT_TRUE(result.destinationFailed);
  EXPECT_NE(result.reason.find("temporary folder"), std::string_view::npos) << result.reason;
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"shot.zem"}));
  EXPECT_EQ(ReadFileBytes(dir / "shot.zem"), source);
  EXPECT_TRUE(stage.List().empty());
}

// The repair keeps the source's privacy: its read and write bits, limited
// by the umask, never more.
TEST(PublishTest, TheRepairTakesTheSourcesPermissionBitsWithinTheUmask) {
  struct Case {
    mode_t source;
    mode_t umask;
    mode_t expected;
  };
  const mode_t saved = ::umask(0);
  for (const Case& k : {Case{0600, 022, 0600}, Case{0644, 022, 0644}, Case{0666, 022, 0644},
                        Case{0666, 0, 0666}, Case{0640, 027, 0640}, Case{0755, 022, 0644},
                        Case{0400, 022, 0400}}) {
    SCOPED_TRACE(testing::Message() << std::oct << k.source << " umask " << k.umask);
    TempDir dir;
    ZefRecipe recipe;
    recipe.preview = EncodeJpeg(320, 240, [](std::uint32_t, std::uint32_t) { return Rgb{5, 6, 7}; });
    WriteFileBytes(dir / "shot.zef", BuildZef(recipe).bytes);
    ASSERT_EQ(::chmod((dir / "shot.zef").c_str(), k.source), 0);
    ::umask(k.umask);
    const ResultCode code = RebuildLevel1(dir / kOutputName, dir / "shot.zef", nullptr).code;
    ::umask(0);
    ASSERT_EQ(code, ResultCode::kSuccess);
    struct stat st {};
    ASSERT_EQ(::stat((dir / kOutputName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, k.expected);
  }
  ::umask(saved);
}

// Steps that each succeed can still write a wrong file: here IFD1 names a
// thumbnail area inside the private data, so the new thumbnail overwrites the
// raw-image directory. The check of the finished copy refuses it.
TEST(PublishTest, AFinishedRepairThatFailsItsCheckIsDroppedWithCode2) {
  ZefRecipe recipe;
  recipe.preview = EncodeJpeg(320, 240, [](std::uint32_t x, std::uint32_t) {
    return Rgb{static_cast<std::uint8_t>(x), 50, 60};
  });
  const ZefFile plain = BuildZef(recipe);
  recipe.thumbnailOffsetOverride = plain.privateRawIfdOffset - 64;
  const ZefFile f = BuildZef(recipe);
  ASSERT_EQ(f.privateRawIfdOffset, plain.privateRawIfdOffset);
  ExpectCleanFailure(RunRepair(RebuildLevel1, f.bytes), ResultCode::kUnsoundRepair);
}

}  // namespace
}  // namespace mendora
