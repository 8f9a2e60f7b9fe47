// A repaired copy's name taken by someone else between its choice and the
// moment the finished copy is given it (another batch in the same folder):
// the copy takes the next free name as it is, the batch goes on, and the
// line, the log and the report name the file that was really written. What
// took the name is never touched. Real repairs, with the name taken by the
// write hooks right before the call that names the copy.

#include <gtest/gtest.h>

#include <cerrno>

#include "batch/Batch.h"
#include "batch/OutcomeTable.h"
#include "io/Folder.h"
#include "io/SourceFile.h"
#include "io/WriteHooks.h"
#include "rebuild/OutputName.h"
#include "rebuild/Rebuild.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/SoundZef.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

namespace fs = std::filesystem;
using test::FakeView;
using test::TempDir;

// Puts a file of its own under a repaired copy's name right before the call
// that would give the copy that name, `times` times (-1: every time). The
// run log's naming is left alone. It can also refuse files with no name, so
// that the copy is a hidden temporary renamed into place.
class NameTaker : public WriteHooks {
 public:
  NameTaker(fs::path folder, int times, bool refuseUnnamed)
      : folder_(std::move(folder)), left_(times), refuseUnnamed_(refuseUnnamed) {}

  FileToken OpenUnnamed(FileToken folder, unsigned int permissions) override {
    if (refuseUnnamed_) {
      errno = EOPNOTSUPP;
      return kNoFile;
    }
    return WriteHooks::OpenUnnamed(folder, permissions);
  }
  int LinkAt(FileToken oldFolder, const NativeChar* oldName, FileToken newFolder,
             const NativeChar* newName, int flags) override {
    Take(newName);
    return WriteHooks::LinkAt(oldFolder, oldName, newFolder, newName, flags);
  }
  int RenameNoReplace(FileToken file, FileToken oldFolder, const NativeChar* oldName,
                      FileToken newFolder, const NativeChar* newName) override {
    Take(newName);
    return WriteHooks::RenameNoReplace(file, oldFolder, oldName, newFolder, newName);
  }

  // The names it took, in order.
  std::vector<fs::path> taken;

 private:
  void Take(const NativeChar* name) {
    const fs::path path = folder_ / name;
    if (left_ == 0 || PathText(path.filename()).find("_recovered") == std::string::npos) return;
    if (left_ > 0) --left_;
    test::WriteText(path, "someone else's");
    taken.push_back(path);
  }

  fs::path folder_;
  int left_;
  bool refuseUnnamed_;
};

test::ZefFile Repairable(test::Ifd1Damage damage, std::string dateTime) {
  test::ZefRecipe recipe;
  recipe.preview = test::SmallPreview(320, 240);
  recipe.ifd1Damage = damage;
  recipe.dateTime = std::move(dateTime);
  return test::BuildZef(recipe);
}

// The repair of `bytes`, made alone in a folder of its own.
std::vector<std::uint8_t> RepairedAlone(const std::vector<std::uint8_t>& bytes,
                                        RecoveryLevel level) {
  TempDir alone;
  test::WriteFileBytes(alone / "a.zef", bytes);
  const fs::path output = alone / "a_recovered.zef";
  const RebuildResult result = level == RecoveryLevel::Level1
                                   ? RebuildLevel1(output, alone / "a.zef", nullptr)
                                   : RebuildLevel2(output, alone / "a.zef", nullptr);
  EXPECT_EQ(result.code, ResultCode::kSuccess) << result.reason;
  return test::ReadFileBytes(output);
}

struct TakenCase {
  const char* name;
  int times;             // how often the name is taken at the last moment
  bool refuseUnnamed;    // the copy is a hidden temporary until it is named
  const char* expected;  // the name the copy of a.zef takes
};

class BatchInOneFolder : public ::testing::Test {
 protected:
  BatchInOneFolder() {
    environment.clock = test::SteppingClock(&now);
    environment.counterPlace = dir / "QLV.conf";
  }

  test::UtcTimeZone utc;
  TempDir dir;
  std::time_t now = 0;
  BatchEnvironment environment;
  FakeView view;
};

class NameTakenTest : public BatchInOneFolder, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(NameTakenTest, TheCopyTakesTheNextFreeNameAndTheBatchGoesOn) {
  const TakenCase& c = GetParam();
  const test::ZefFile first = Repairable(test::Ifd1Damage::kNone, "2026:12:15 10:00:00");
  const test::ZefFile second = Repairable(test::Ifd1Damage::kGarbage, "2026:12:15 10:00:01");
  test::WriteFileBytes(dir / "a.zef", first.bytes);
  test::WriteFileBytes(dir / "b.zef", second.bytes);
  const std::vector<std::uint8_t> firstRepair = RepairedAlone(first.bytes, RecoveryLevel::Level1);
  const std::vector<std::uint8_t> secondRepair = RepairedAlone(second.bytes, RecoveryLevel::Level2);

  NameTaker taker(dir.Path(), c.times, c.refuseUnnamed);
  BatchOutcome outcome;
  {
    ScopedWriteHooks hooks(taker);
    outcome = RunDrop({dir / "a.zef", dir / "b.zef"}, view, environment);
  }

  ASSERT_EQ(view.reports.size(), 2u) << view.output;
  const FileReport& report = view.reports[0];
  EXPECT_EQ(report.outcome, FileOutcome::kRecovered) << report.reason;
  EXPECT_EQ(report.output, dir / c.expected);
  EXPECT_EQ(report.text, std::string("Recovered. [") + c.expected + "]");
  EXPECT_EQ(test::ReadFileBytes(dir / c.expected), firstRepair);
  EXPECT_EQ(view.reports[1].outcome, FileOutcome::kRecovered) << "the batch goes on";
  EXPECT_EQ(test::ReadFileBytes(view.reports[1].output), secondRepair);
  EXPECT_EQ(outcome.tally.recovered, 2u);
  EXPECT_FALSE(outcome.endedByDriveFailure);

  ASSERT_EQ(taker.taken.size(), static_cast<std::size_t>(c.times));
  for (const fs::path& name : taker.taken) {
    EXPECT_EQ(test::ReadText(name), "someone else's") << name << " was not touched";
  }
  const std::string log = test::ReadText(view.endLog);
  EXPECT_NE(log.find((dir / "a.zef").string() + "\r\nCorrupted. Recovery OK. (L1) \r\n" +
                     (dir / c.expected).string() + "\r\n"),
            std::string::npos)
      << log;
  // The originals, what took the names, the two copies and the log: no
  // temporary is left behind.
  EXPECT_EQ(dir.List().size(), 2u + taker.taken.size() + 2u + 1u)
      << ::testing::PrintToString(dir.List());
}

INSTANTIATE_TEST_SUITE_P(
    Taken, NameTakenTest,
    ::testing::Values(TakenCase{"OnceUnnamed", 1, false, "a_recovered(1).zef"},
                      TakenCase{"OnceHidden", 1, true, "a_recovered(1).zef"},
                      TakenCase{"ThriceUnnamed", 3, false, "a_recovered(3).zef"},
                      TakenCase{"ThriceHidden", 3, true, "a_recovered(3).zef"}),
    [](const auto& p) { return std::string(p.param.name); });

// The name taken at the last moment from a file whose next name would be
// too long for the folder: the finished copy is dropped and the file fails
// alone with the reason and code of a name too long; the batch goes on.
// One byte shorter, the next name just fits and the copy takes it.
struct LongTakenCase {
  const char* name;
  std::size_t length;  // of the damaged file's name, ".zef" included
  bool nextFits;       // NAME_recovered(1).zef, 13 longer, fits in 255
};

class LongNameTakenTest : public BatchInOneFolder,
                          public ::testing::WithParamInterface<LongTakenCase> {};

TEST_P(LongNameTakenTest, TheNextNameMustFitToo) {
  const LongTakenCase& c = GetParam();
  ASSERT_EQ(LongestNameIn(dir.Path()), 255u) << "the cases are for names of up to 255";
  const std::string stem(c.length - 4, 'n');
  const test::ZefFile file = Repairable(test::Ifd1Damage::kNone, "2026:12:15 10:00:00");
  test::WriteFileBytes(dir / (stem + ".zef"), file.bytes);
  test::WriteFileBytes(dir / "z.zef",
                       Repairable(test::Ifd1Damage::kNone, "2026:12:15 10:00:01").bytes);

  NameTaker taker(dir.Path(), 1, false);
  {
    ScopedWriteHooks hooks(taker);
    (void)RunDrop({dir / (stem + ".zef"), dir / "z.zef"}, view, environment);
  }
  ASSERT_EQ(view.reports.size(), 2u) << view.output;
  ASSERT_EQ(taker.taken.size(), 1u);
  EXPECT_EQ(taker.taken[0], dir / (stem + "_recovered.zef"));
  const FileReport& report = view.reports[0];
  if (c.nextFits) {
    EXPECT_EQ(report.outcome, FileOutcome::kRecovered) << report.reason;
    EXPECT_EQ(report.output, dir / (stem + "_recovered(1).zef"));
  } else {
    EXPECT_EQ(report.outcome, FileOutcome::kUnrecoverable);
    EXPECT_EQ(report.loggedCode, kNameTooLongCode);
    EXPECT_EQ(report.reason, "the repaired copy's name would be longer than a name may be");
    EXPECT_NE(test::ReadText(view.endLog)
                  .find((dir / (stem + ".zef")).string() +
                        "\r\nCorrupted. Name too long. (L1) \r\nRecovery error. (20000003)\r\n"),
              std::string::npos);
    EXPECT_EQ(dir.List().size(), 5u) << "the two files, the taken name, the copy of z.zef, the log";
  }
  EXPECT_EQ(view.reports[1].outcome, FileOutcome::kRecovered) << "the batch goes on";
  EXPECT_EQ(test::ReadText(taker.taken[0]), "someone else's");
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongNameTakenTest,
                         ::testing::Values(LongTakenCase{"NextJustFits", 242, true},
                                           LongTakenCase{"NextTooLong", 243, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// A name taken as often as the copy is given one: after kMostOutputNames
// names the rebuild gives up on the copy, which is dropped; nothing of
// anyone else's is touched.
TEST(NameTakenEveryTimeTest, GivesUpAfterTheMostNames) {
  TempDir dir;
  const test::ZefFile file = Repairable(test::Ifd1Damage::kNone, "2026:12:15 10:00:00");
  test::WriteFileBytes(dir / "a.zef", file.bytes);
  NameTaker taker(dir.Path(), -1, false);
  int asked = 0;
  const OutputName output(dir / "a_recovered.zef", [&](const fs::path&) {
    ++asked;
    return dir / ("a_recovered(" + std::to_string(asked) + ").zef");
  });
  RebuildResult result;
  {
    ScopedWriteHooks hooks(taker);
    const std::unique_ptr<SourceFile> source = SourceFile::Open(dir / "a.zef");
    ASSERT_NE(source, nullptr);
    result = RebuildLevel1(output, RepairSource{*source, dir / "a.zef"}, nullptr);
  }
  EXPECT_EQ(result.code, ResultCode::kOpenFailed);
  EXPECT_EQ(result.reason, "the repaired copy's name was taken meanwhile");
  EXPECT_TRUE(result.output.empty());
  EXPECT_EQ(asked, kMostOutputNames - 1);
  ASSERT_EQ(taker.taken.size(), static_cast<std::size_t>(kMostOutputNames));
  for (const fs::path& name : taker.taken) EXPECT_EQ(test::ReadText(name), "someone else's");
  EXPECT_EQ(dir.List().size(), 1u + taker.taken.size()) << "the copy is dropped";
}

// A next name in another folder is refused: the copy is created in the
// folder of its first name and only ever named there.
TEST(NameTakenElsewhereTest, ANameInAnotherFolderIsRefused) {
  TempDir dir;
  const test::ZefFile file = Repairable(test::Ifd1Damage::kNone, "2026:12:15 10:00:00");
  test::WriteFileBytes(dir / "a.zef", file.bytes);
  fs::create_directory(dir / "other");
  NameTaker taker(dir.Path(), 1, false);
  const OutputName output(dir / "a_recovered.zef",
                          [&](const fs::path&) { return dir / "other" / "a_recovered.zef"; });
  RebuildResult result;
  {
    ScopedWriteHooks hooks(taker);
    const std::unique_ptr<SourceFile> source = SourceFile::Open(dir / "a.zef");
    ASSERT_NE(source, nullptr);
    result = RebuildLevel1(output, RepairSource{*source, dir / "a.zef"}, nullptr);
  }
  EXPECT_EQ(result.code, ResultCode::kOpenFailed);
  EXPECT_TRUE(fs::is_empty(dir / "other"));
}

}  // namespace
}  // namespace mendora
