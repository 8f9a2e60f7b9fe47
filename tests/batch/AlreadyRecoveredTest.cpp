// A second run repairs nothing twice: a damaged file whose sound repair
// stands beside it, or in the output folder, under one of its copy's names
// is reported as already recovered, nothing is written for it and the
// counter does not move. A file under such a name that is not a sound
// repair of this very file does not count; --again repairs anyway. Real
// repairs throughout: the test of a repair must see real copies.

#include <gtest/gtest.h>

#include <cerrno>

#include "batch/Batch.h"
#include "io/WriteHooks.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/FaultyDisk.h"
#include "tests/support/SoundZef.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

namespace fs = std::filesystem;
using test::FakeView;
using test::TempDir;

// A file of each repair level that the real repair recovers.
test::ZefFile Repairable(RecoveryLevel level, std::string dateTime = "2026:12:15 10:00:00") {
  test::ZefRecipe recipe;
  recipe.preview = test::SmallPreview(320, 240);
  recipe.dateTime = std::move(dateTime);
  if (level == RecoveryLevel::Level2) recipe.ifd1Damage = test::Ifd1Damage::kGarbage;
  return test::BuildZef(recipe);
}

const std::string kCounter = "[StatisticsInformation]\nMendora_FixedImageCount=7\n";

class AlreadyRecoveredTest : public ::testing::Test {
 protected:
  AlreadyRecoveredTest() {
    environment.clock = test::SteppingClock(&now);
    environment.counterPlace = dir / "QLV.conf";
    test::WriteText(environment.counterPlace, kCounter);
  }

  // A batch over `paths`; its view is kept in `view`.
  BatchOutcome Drop(const std::vector<fs::path>& paths) {
    view = FakeView();
    return RunDrop(paths, view, environment);
  }

  // The entries under `folder`, run logs left out, relative to it.
  static std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Mendora_", 0) == 0 || name == "QLV.conf") continue;
      entries.push_back(entry.path().lexically_relative(folder).generic_string());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  [[nodiscard]] std::string Counter() const { return test::ReadText(environment.counterPlace); }

  test::UtcTimeZone utc;
  TempDir dir;
  std::time_t now = 0;
  BatchEnvironment environment;
  FakeView view;
};

struct SecondRunCase {
  const char* name;
  RecoveryLevel level;
  const char* file;
  bool intoOutputFolder;
};

class SecondRunTest : public AlreadyRecoveredTest,
                      public ::testing::WithParamInterface<SecondRunCase> {};

TEST_P(SecondRunTest, FindsTheRepairAndWritesNothing) {
  const SecondRunCase& c = GetParam();
  fs::create_directory(dir / "card");
  const fs::path input = dir / "card" / c.file;
  test::WriteFileBytes(input, Repairable(c.level).bytes);
  if (c.intoOutputFolder) environment.choices.outputFolder = dir / "out";
  const fs::path copies = c.intoOutputFolder ? dir / "out" : dir / "card";

  BatchOutcome first = Drop({input});
  ASSERT_EQ(first.tally.recovered, 1u) << view.output;
  const fs::path copy = view.reports.at(0).output;
  const auto entries = Entries(dir.Path());
  const std::string counter = Counter();
  if (test::kCounterIsAFile) {
    EXPECT_NE(counter, kCounter);
  }

  const BatchOutcome second = Drop({input});
  ASSERT_EQ(view.reports.size(), 1u);
  const FileReport& report = view.reports[0];
  EXPECT_EQ(report.outcome, FileOutcome::kAlreadyRecovered);
  EXPECT_EQ(report.message, MessageId::kAlreadyRecovered);
  EXPECT_EQ(report.text, "Skipped. Already recovered as " + copy.filename().string() + ".");
  EXPECT_EQ(report.output, copy);
  EXPECT_EQ(copy.parent_path(), copies);
  EXPECT_EQ(report.loggedCode, 0u);
  EXPECT_EQ(second.tally.recovered, 0u);
  EXPECT_EQ(second.tally.uncorrupted, 1u) << "counted with the files that need nothing";
  EXPECT_EQ(second.worst, Severity::kGood);
  EXPECT_EQ(Entries(dir.Path()), entries) << "nothing written but the run log";
  EXPECT_EQ(Counter(), counter) << "the counter does not move";
  const std::string level = c.level == RecoveryLevel::Level1 ? "(L1)" : "(L2)";
  EXPECT_NE(test::ReadText(view.endLog)
                .find(input.string() + "\r\nCorrupted. Already recovered. " + level + " \r\n" +
                      copy.string() + "\r\n"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SecondRunTest,
    ::testing::Values(SecondRunCase{"Level1Beside", RecoveryLevel::Level1, "a.zef", false},
                      SecondRunCase{"Level2ZemBeside", RecoveryLevel::Level2, "b.ZEM", false},
                      SecondRunCase{"Level1InTheOutputFolder", RecoveryLevel::Level1, "c.zef", true},
                      SecondRunCase{"Level2InTheOutputFolder", RecoveryLevel::Level2, "d.zem", true}),
    [](const auto& p) { return std::string(p.param.name); });

// What stands under the copy's name is not a sound repair of this file: the
// file is repaired as if it were not there, into the next free name.
TEST_F(AlreadyRecoveredTest, WhatIsNotASoundRepairOfThisFileDoesNotCount) {
  const test::ZefFile original = Repairable(RecoveryLevel::Level1);
  // The sound repair the real repair makes of `original`, to spoil.
  test::WriteFileBytes(dir / "model.zef", original.bytes);
  ASSERT_EQ(Drop({dir / "model.zef"}).tally.recovered, 1u);
  const std::vector<std::uint8_t> repair = test::ReadFileBytes(dir / "model_recovered.zef");
  ASSERT_EQ(repair.size(), original.bytes.size());

  test::ZefFile otherShot = Repairable(RecoveryLevel::Level1, "2026:12:15 10:00:01");
  test::ZefFile otherRaw = Repairable(RecoveryLevel::Level1);
  otherRaw.bytes.at(otherRaw.rawDataOffset + 5) ^= 0xFF;
  const struct {
    const char* name;
    std::function<void(const fs::path& copy)> make;
  } cases[] = {
      {"a repair of another shot of the same size",
       [&](const fs::path& copy) {
         test::WriteFileBytes(dir / "other.zef", otherShot.bytes);
         ASSERT_EQ(Drop({dir / "other.zef"}).tally.recovered, 1u);
         fs::rename(dir / "other_recovered.zef", copy);
       }},
      {"a repair of a file with other raw data",
       [&](const fs::path& copy) {
         test::WriteFileBytes(dir / "other.zef", otherRaw.bytes);
         ASSERT_EQ(Drop({dir / "other.zef"}).tally.recovered, 1u);
         fs::rename(dir / "other_recovered.zef", copy);
       }},
      {"the repair cut short",
       [&](const fs::path& copy) {
         test::WriteFileBytes(copy, std::vector<std::uint8_t>(repair.begin(), repair.end() - 1));
       }},
      {"the repair with a byte of its raw data changed",
       [&](const fs::path& copy) {
         std::vector<std::uint8_t> bytes = repair;
         bytes.at(bytes.size() - 3) ^= 0x01;
         test::WriteFileBytes(copy, bytes);
       }},
      {"the damaged file itself", [&](const fs::path& copy) { test::WriteFileBytes(copy, original.bytes); }},
      {"a folder", [&](const fs::path& copy) { fs::create_directory(copy); }},
      // Where names are given without a claim, an empty file is nobody's
      // leftover of ours, and stays.
      {"an empty file", [&](const fs::path& copy) { test::WriteFileBytes(copy, std::vector<std::uint8_t>{}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directory(dir / "card");
    test::WriteFileBytes(dir / "card/a.zef", original.bytes);
    c.make(dir / "card/a_recovered.zef");
    const BatchOutcome outcome = Drop({dir / "card/a.zef"});
    ASSERT_EQ(view.reports.size(), 1u);
    EXPECT_EQ(view.reports[0].outcome, FileOutcome::kRecovered);
    EXPECT_EQ(view.reports[0].output, dir / "card/a_recovered(1).zef");
    EXPECT_EQ(outcome.tally.recovered, 1u);
    EXPECT_EQ(test::ReadFileBytes(dir / "card/a_recovered(1).zef"), repair);
    fs::remove_all(dir / "card");
  }
}

// --again (the window's "Repair Again Files Already Recovered") repairs a
// file already recovered, into the next free name, and counts it.
TEST_F(AlreadyRecoveredTest, AgainRepairsIntoTheNextFreeName) {
  test::WriteFileBytes(dir / "a.zef", Repairable(RecoveryLevel::Level1).bytes);
  ASSERT_EQ(Drop({dir / "a.zef"}).tally.recovered, 1u);
  const std::string counter = Counter();
  environment.choices.repairAgain = true;
  const BatchOutcome again = Drop({dir / "a.zef"});
  EXPECT_EQ(again.tally.recovered, 1u);
  ASSERT_EQ(view.reports.size(), 1u);
  EXPECT_EQ(view.reports[0].output, dir / "a_recovered(1).zef");
  EXPECT_EQ(test::ReadFileBytes(dir / "a_recovered(1).zef"),
            test::ReadFileBytes(dir / "a_recovered.zef"));
  if (test::kCounterIsAFile) {
    EXPECT_NE(Counter(), counter);
  }
}

// Every name a copy can have is looked at, past a gap, beside the file when
// the copies now go into an output folder, and a copy made earlier in the
// same batch.
TEST_F(AlreadyRecoveredTest, EveryNameAndPlaceOfACopyIsLookedAt) {
  const std::vector<std::uint8_t> bytes = Repairable(RecoveryLevel::Level1).bytes;
  test::WriteFileBytes(dir / "a.zef", bytes);
  ASSERT_EQ(Drop({dir / "a.zef", dir / "a.zef"}).tally.recovered, 1u);
  ASSERT_EQ(view.reports.size(), 2u);
  EXPECT_EQ(view.reports[1].outcome, FileOutcome::kAlreadyRecovered) << "the same file given twice";

  fs::rename(dir / "a_recovered.zef", dir / "a_recovered(3).zef");
  test::WriteText(dir / "a_recovered(1).zef", "something else");
  Drop({dir / "a.zef"});
  ASSERT_EQ(view.reports.size(), 1u);
  EXPECT_EQ(view.reports[0].outcome, FileOutcome::kAlreadyRecovered);
  EXPECT_EQ(view.reports[0].output, dir / "a_recovered(3).zef");

  environment.choices.outputFolder = dir / "out";
  Drop({dir / "a.zef"});
  ASSERT_EQ(view.reports.size(), 1u);
  EXPECT_EQ(view.reports[0].output, dir / "a_recovered(3).zef") << "beside still counts";
  EXPECT_FALSE(fs::exists(dir / "out" / "a_recovered.zef"));
}

// Over a folder, the copies beside their originals are not listed at all;
// named by their own path, a copy is taken like any file (a sound one).
TEST_F(AlreadyRecoveredTest, FolderWalkLeavesTheCopiesOut) {
  fs::create_directory(dir / "card");
  test::WriteFileBytes(dir / "card/a.zef", Repairable(RecoveryLevel::Level1).bytes);
  ASSERT_EQ(Drop({dir / "card"}).tally.recovered, 1u);
  Drop({dir / "card"});
  ASSERT_EQ(view.reports.size(), 1u) << "no row for the copy";
  EXPECT_EQ(view.reports[0].path, dir / "card/a.zef");
  EXPECT_EQ(view.reports[0].outcome, FileOutcome::kAlreadyRecovered);
  Drop({dir / "card/a_recovered.zef"});
  ASSERT_EQ(view.reports.size(), 1u);
  EXPECT_EQ(view.reports[0].outcome, FileOutcome::kSound);
}

#if !defined(_WIN32)
// Where copies are named by claim, an empty file under a copy's name of the
// file being repaired is a claim that a killed run left: it goes, beside the
// file and in the output folder, and the copy takes the name it held. A file
// with bytes under such a name, and an empty file under the copy's name of a
// file that is not being repaired, stay as they are.
TEST_F(AlreadyRecoveredTest, AClaimAKilledRunLeftGivesItsNameBack) {
  test::FatThroughFuse fat;
  ScopedWriteHooks hooks(fat);
  const std::vector<std::uint8_t> empty;
  fs::create_directory(dir / "card");
  test::WriteFileBytes(dir / "card/a.zef", Repairable(RecoveryLevel::Level1).bytes);
  test::WriteFileBytes(dir / "card/a_recovered.zef", empty);
  test::WriteFileBytes(dir / "card/a_recovered(1).zef", empty);
  test::WriteText(dir / "card/a_recovered(2).zef", "someone else's");
  test::WriteFileBytes(dir / "card/b_recovered.zef", empty);
  ASSERT_EQ(Drop({dir / "card/a.zef"}).tally.recovered, 1u) << view.output;
  ASSERT_EQ(view.reports.size(), 1u);
  EXPECT_EQ(view.reports[0].output, dir / "card/a_recovered.zef");
  EXPECT_EQ(Entries(dir / "card"),
            (std::vector<std::string>{"a.zef", "a_recovered(2).zef", "a_recovered.zef",
                                      "b_recovered.zef"}));
  EXPECT_EQ(test::ReadText(dir / "card/a_recovered(2).zef"), "someone else's");
  EXPECT_TRUE(test::ReadFileBytes(dir / "card/b_recovered.zef").empty());
  const std::vector<std::uint8_t> repair = test::ReadFileBytes(dir / "card/a_recovered.zef");
  EXPECT_FALSE(repair.empty());

  environment.choices.outputFolder = dir / "out";
  environment.choices.repairAgain = true;
  fs::create_directory(dir / "out");
  test::WriteFileBytes(dir / "out/a_recovered.zef", empty);
  ASSERT_EQ(Drop({dir / "card/a.zef"}).tally.recovered, 1u) << view.output;
  ASSERT_EQ(view.reports.size(), 1u);
  EXPECT_EQ(view.reports[0].output, dir / "out/a_recovered.zef");
  EXPECT_EQ(test::ReadFileBytes(dir / "out/a_recovered.zef"), repair);
}
#endif

}  // namespace
}  // namespace mendora
