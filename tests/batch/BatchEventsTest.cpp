// The data the batch's events carry: the run log's path at the start and
// the end, whether the tally is complete, and the progress of a repair,
// paced by the steady clock and never after its file has ended.

#include <chrono>
#include <gtest/gtest.h>

#include "batch/Batch.h"
#include "batch/BatchRun.h"
#include "batch/RunLog.h"
#include "tests/batch/BatchTestSupport.h"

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
