// The data the batch's events carry: the run log's path at the start and
// the end, whether the tally is complete, and the progress of a repair,
// paced by the steady clock and never after its file has ended.

#include <chrono>
#include <optional>
#include <gtest/gtest.h>

#include "batch/Batch.h"
#include "batch/BatchRun.h"
#include "batch/RunLog.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/FaultyDisk.h"
#include "tests/support/SoundZef.h"
#include "tests/support/TestPlatform.h"
#include "tests/support/ZefFixture.h"
#if !defined(_WIN32)
#include "tests/support/StageFolder.h"
#endif

namespace mendora {
namespace {

using test::FakeView;
using test::ScriptedRebuilder;
using test::TempDir;

class BatchEventsTest : public ::testing::Test {
 protected:
  BatchEventsTest() {
    environment.rebuilder = &rebuilder;
    environment.clock = test::SteppingClock(&now);
    environment.steadyClock = [this] { return steady; };
    environment.counterPlace = dir / "QLV.conf";
  }

  test::UtcTimeZone utc;
  TempDir dir;
  std::time_t now = 0;
  std::chrono::steady_clock::time_point steady;
  ScriptedRebuilder rebuilder;
  BatchEnvironment environment;
  FakeView view;
};

// A repair names its run log at the start and at the end; the end says the
// tally is complete. A check, a list without a file and a log that cannot
// be created name none.
TEST_F(BatchEventsTest, RunLogAndTallyTravelWithTheEvents) {
  test::DamagedLevel1().WriteTo(dir / "a.zef");
  test::Sound().WriteTo(dir / "b.zef");
  std::filesystem::create_directory(dir / "empty");
  test::BlockRunLogs(dir / "locked");
  test::Sound().WriteTo(dir / "locked" / "a.zef");

  const struct {
    const char* name;
    bool check;
    std::vector<std::filesystem::path> paths;
    bool logWritten;
    bool summarized;
  } cases[] = {
      {"repair", false, {dir / "a.zef", dir / "b.zef"}, true, true},
      {"check", true, {dir / "a.zef", dir / "b.zef"}, false, true},
      {"no file", false, {dir / "empty"}, false, true},
      {"no log", false, {dir / "locked" / "a.zef"}, false, false},
      {"nothing there", false, {dir / "missing" / "a.zef"}, false, true},
      {"empty drop", false, {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeView seen;
    const BatchOutcome outcome = c.check ? RunCheck(c.paths, seen, environment)
                                         : RunDrop(c.paths, seen, environment);
    EXPECT_EQ(seen.summarized, c.summarized);
    EXPECT_EQ(seen.endLog, seen.startLog);
    if (c.logWritten) {
      const auto logs = test::RunLogsIn(dir.Path());
      ASSERT_EQ(logs.size(), 1u);
      EXPECT_EQ(seen.endLog, logs[0]);
      std::filesystem::remove(logs[0]);
    } else {
      EXPECT_TRUE(seen.endLog.empty()) << seen.endLog;
      EXPECT_TRUE(test::RunLogsIn(dir.Path()).empty());
    }
    if (c.summarized && !c.check) {
      EXPECT_EQ(seen.summary, "\n-- \n" + SummaryText(environment.language, outcome.tally));
    }
  }
}

// The log named at the end is the log written, also when a stop ends the
// batch early.
TEST_F(BatchEventsTest, StoppedBatchNamesItsLog) {
  for (const char* name : {"1.zef", "2.zef"}) test::DamagedLevel1().WriteTo(dir / name);
  std::atomic<bool> stop{false};
  environment.stopRequest = &stop;
  view.onFileEnded = [&](const FileReport&) { stop = true; };
  const BatchOutcome outcome = RunDrop({dir / "1.zef", dir / "2.zef"}, view, environment);
  EXPECT_TRUE(outcome.stopRequested);
  EXPECT_EQ(outcome.tally.recovered, 1u);
  EXPECT_EQ(view.endLog, dir / RunLogName(test::kStartTime));
  EXPECT_TRUE(std::filesystem::exists(view.endLog));
}

// The repair's reports reach the observer as FileProgress of the file in
// hand: the first of each file at once, then at most one per interval of
// the steady clock; a report after the file has ended is dropped.
TEST_F(BatchEventsTest, FileProgressIsPacedAndEndsWithItsFile) {
  for (const char* name : {"a.zef", "b.zef"}) test::DamagedLevel1().WriteTo(dir / name);
  using std::chrono::milliseconds;
  const struct {
    milliseconds after;  // steady time passed since the report before
    std::uint64_t written;
    bool reported;
  } steps[] = {
      {milliseconds(0), 10, true},   // the first at once
      {milliseconds(50), 20, false},
      {milliseconds(50), 30, true},  // an interval after the last one reported
      {milliseconds(99), 40, false},
      {milliseconds(1), 50, true},
      {milliseconds(500), 60, true},
      {milliseconds(1), 1000, true},  // the work done: passed whenever it comes
  };
  static_assert(kFileProgressInterval == milliseconds(100));
  RebuildProgress* given = nullptr;
  rebuilder.onCopy = [&](RebuildProgress* progress) {
    ASSERT_NE(progress, nullptr);
    given = progress;
    for (const auto& step : steps) {
      steady += step.after;
      progress->Advanced(step.written, 1000);
    }
  };
  view.onFileEnded = [&](const FileReport&) {
    steady += std::chrono::seconds(10);
    given->Advanced(999, 1000);  // too late: the file has ended
  };

  const BatchOutcome outcome = RunDrop({dir / "a.zef", dir / "b.zef"}, view, environment);
  EXPECT_EQ(outcome.tally.recovered, 2u);

  // calls: started, file:0, ended:0, file:1, ended:1, end.
  std::vector<FakeView::Progress> expected;
  for (std::size_t file = 0; file < 2; ++file) {
    for (const auto& step : steps) {
      if (step.reported) expected.push_back({file, step.written, 1000, 2 + 2 * file});
    }
  }
  EXPECT_EQ(view.progress, expected);
}

// A real repair tells how far it has come through every long stage of its
// work, each counted as the file's size S: the copy, the pass onto the card
// of a copy staged for a folder that misplaces patched writes, and the
// write-out to the disk (told piece by piece on POSIX systems; Windows
// writes it all out in one call). Every event of the file comes between its
// start and its end with one total, 2 S or 3 S; done grows in every event
// and is the total in the last. A repair that fails at its sync stops short.
TEST_F(BatchEventsTest, ARepairTellsItsProgressThroughEveryStage) {
  environment.rebuilder = nullptr;  // the library's own repairs
  // A second between any two looks at the clock: every report passes.
  environment.steadyClock = [this] { return steady += std::chrono::seconds(1); };
  test::ZefRecipe recipe;
  recipe.preview = test::SmallPreview(320, 240);
  // Pieces of 8 MiB: a copy and a write-out of three.
  recipe.rawDataLength = 20u * 1024 * 1024;
  struct Case {
    const char* name;
    RecoveryLevel level;
    bool staged;
    bool syncFails;
  };
  std::vector<Case> cases{
      {"level 1", RecoveryLevel::Level1, false, false},
      {"level 2", RecoveryLevel::Level2, false, false},
      {"the sync fails", RecoveryLevel::Level1, false, true},
  };
#if !defined(_WIN32)
  cases.push_back({"level 1, staged", RecoveryLevel::Level1, true, false});
  cases.push_back({"level 2, staged", RecoveryLevel::Level2, true, false});
#endif
  constexpr bool kWriteOutTold = !test::kWindows;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recipe.ifd1Damage =
        c.level == RecoveryLevel::Level2 ? test::Ifd1Damage::kGarbage : test::Ifd1Damage::kNone;
    const std::vector<std::uint8_t> bytes = test::BuildZef(recipe).bytes;
    TempDir card;
    test::WriteFileBytes(card / "a.zef", bytes);
#if !defined(_WIN32)
    std::optional<test::ScopedStageFolder> stage;
    test::MisplacingFatDisk misplacing;
    if (c.staged) stage.emplace();
#endif
    test::FaultyDisk failingSync({test::FaultKind::kFsync, 0}, ".log");
    WriteHooks* hooks = c.syncFails ? &failingSync : nullptr;
#if !defined(_WIN32)
    if (c.staged) hooks = &misplacing;
#endif
    std::optional<ScopedWriteHooks> scoped;
    if (hooks != nullptr) scoped.emplace(*hooks);
    FakeView seen;
    const BatchOutcome outcome = RunDrop({card / "a.zef"}, seen, environment);
    scoped.reset();
    EXPECT_EQ(outcome.tally.recovered, c.syncFails ? 0u : 1u) << seen.output;
#if !defined(_WIN32)
    if (c.staged) {
      EXPECT_FALSE(misplacing.misplacer.Writes().empty()) << "the folder was staged for";
    }
#endif

    const std::uint64_t size = bytes.size();
    const std::uint64_t total = (c.staged ? 3 : 2) * size;
    ASSERT_FALSE(seen.progress.empty());
    // calls: started, file:0, ended:0, end.
    bool copy = false, pass = false, writeOut = false;
    for (std::size_t i = 0; i < seen.progress.size(); ++i) {
      const FakeView::Progress& p = seen.progress[i];
      EXPECT_EQ(p.index, 0u);
      EXPECT_EQ(p.after, 2u) << "between the file's start and its end";
      EXPECT_EQ(p.total, total);
      if (i > 0) {
        EXPECT_GT(p.done, seen.progress[i - 1].done) << "event " << i;
      }
      EXPECT_LE(p.done, total);
      // The stages follow one another, each S long.
      copy = copy || p.done <= size;
      pass = pass || (c.staged && p.done > size && p.done < 2 * size);
      writeOut = writeOut || (p.done > total - size && p.done < total);
    }
    EXPECT_TRUE(copy);
    EXPECT_EQ(pass, c.staged);
    EXPECT_EQ(writeOut, kWriteOutTold);
    if (c.syncFails) {
      EXPECT_LT(seen.progress.back().done, total) << "a failed repair stops short";
    } else {
      EXPECT_EQ(seen.progress.back().done, total);
    }
  }
}

// Nothing is repaired, nothing is reported: a check, a sound file.
TEST_F(BatchEventsTest, NoProgressWithoutACopy) {
  test::Sound().WriteTo(dir / "a.zef");
  test::DamagedLevel1().WriteTo(dir / "b.zef");
  RunCheck({dir / "a.zef", dir / "b.zef"}, view, environment);
  RunDrop({dir / "a.zef"}, view, environment);
  EXPECT_TRUE(view.progress.empty());
  EXPECT_TRUE(rebuilder.calls.empty());
}

}  // namespace
}  // namespace mendora
