// The batch queue without a window: jobs run one at a time, in order, on
// the queue's worker; their events reach the observer only through the post
// function, on the thread that runs what was posted; a stop ends the job
// after the file in hand, queued jobs can be cancelled, and a check can
// offer its files for repair.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "batch/BatchQueue.h"
#include "tests/batch/BatchTestSupport.h"

namespace mendora {
namespace {

using test::Inbox;
using test::TempDir;

// Records the queue's events as lines, and the thread each came on.
class HeardEvents : public QueueObserver {
 public:
  void JobStarted(const QueuedJob& job) override {
    Note("job " + std::to_string(job.id) + " mode " +
         std::to_string(static_cast<int>(job.mode)));
  }
  void BatchStarted(const BatchStart& start) override {
    Note("started " + std::to_string(start.files.size()) + (start.runLog.empty() ? "" : " log"));
  }
  void FileStarted(std::size_t index, const std::filesystem::path& path, std::uint64_t) override {
    Note("file " + std::to_string(index) + " " + PathText(path.filename()));
    if (onFileStarted) onFileStarted(index);
  }
  void FileEnded(const FileReport& report) override {
    Note("ended " + std::to_string(report.index) + " " + std::string(OutcomeWord(report.outcome)));
  }
  void BatchEnded(const BatchEnd& end) override {
    Note("end " + std::to_string(static_cast<int>(end.completion)) +
         (end.runLog.empty() ? "" : " log"));
  }
  void JobEnded(const JobEnd& end) override {
    Note("job " + std::to_string(end.job.id) + " done" + (end.repairOffered ? " offer" : "") +
         (end.idle ? " idle" : ""));
    std::lock_guard lock(mutex_);
    outcomes.push_back(end.outcome);
    if (end.idle) ++idles;
    idle_.notify_all();
  }

  // For events delivered on the worker thread: waits until the queue has
  // been idle `n` times; false when that does not happen within a minute.
  bool WaitIdles(int n) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, std::chrono::minutes(1), [&] { return idles >= n; });
  }

  std::vector<std::string> lines;
  std::vector<std::thread::id> threads;
  std::vector<BatchOutcome> outcomes;
  int idles = 0;
  std::function<void(std::size_t)> onFileStarted;

 private:
  void Note(std::string line) {
    std::lock_guard lock(mutex_);
    lines.push_back(std::move(line));
    threads.push_back(std::this_thread::get_id());
  }
  std::mutex mutex_;
  std::condition_variable idle_;
};

class BatchQueueTest : public ::testing::Test {
 protected:
  BatchQueueTest() {
    environment.rebuilder = &held;
    environment.clock = test::SteppingClock(&now);
    environment.counterPlace = dir / "QLV.conf";
  }
  ~BatchQueueTest() override { held.Release(true); }

  // A queue whose events go through the inbox.
  std::unique_ptr<BatchQueue> PostingQueue() {
    return std::make_unique<BatchQueue>(environment, view,
                                        [this](std::function<void()> call) {
                                          inbox.Post(std::move(call));
                                        });
  }
  bool RunUntilIdle(const BatchQueue& queue) {
    return inbox.RunUntil([&] { return !queue.Pending(); });
  }
  std::filesystem::path Damaged(const char* name) {
    test::DamagedLevel1().WriteTo(dir / name);
    return dir / name;
  }

  test::UtcTimeZone utc;
  TempDir dir;
  std::time_t now = 0;
  test::GateRebuilder held;
  BatchEnvironment environment;
  HeardEvents view;
  Inbox inbox;
};

// Two jobs submitted at once run one after the other; every event of each
// comes in order, and only when the front end runs what was posted, on its
// own thread.
TEST_F(BatchQueueTest, TwoJobsRunInOrderAndTheirEventsComeThroughThePost) {
  held.Release(true);
  const auto a = Damaged("a.zef");
  test::Sound().WriteTo(dir / "b.zef");
  test::WriteText(dir / "c.txt", "x");
  auto queue = PostingQueue();
  queue->Submit({a}, JobMode::kRepair);
  queue->Submit({dir / "b.zef", dir / "c.txt"}, JobMode::kRepair);
  EXPECT_TRUE(queue->Pending());
  EXPECT_TRUE(queue->Submit({}, JobMode::kRepair) == 0) << "an empty list is no job";

  ASSERT_TRUE(RunUntilIdle(*queue));
  const std::vector<std::string> expected = {
      "job 1 mode 0", "started 1 log", "file 0 a.zef", "ended 0 recovered", "end 109 log",
      "job 1 done",
      "job 2 mode 0", "started 2 log", "file 0 b.zef", "ended 0 sound",
      "file 1 c.txt", "ended 1 not-raw", "end 109 log", "job 2 done idle"};
  EXPECT_EQ(view.lines, expected);
  for (const std::thread::id thread : view.threads) EXPECT_EQ(thread, std::this_thread::get_id());
  EXPECT_EQ(view.idles, 1);
  ASSERT_EQ(view.outcomes.size(), 2u);
  EXPECT_EQ(view.outcomes[0].tally.recovered, 1u);
  EXPECT_EQ(view.outcomes[1].tally.uncorrupted, 1u);
  EXPECT_EQ(inbox.Waiting(), 0u);
  EXPECT_FALSE(queue->RequestStop()) << "nothing runs";
}

// A stop ends the running job after the file in hand; the job waiting
// behind it still runs, and runs to its end.
TEST_F(BatchQueueTest, StopEndsTheRunningJobAfterTheFileInHand) {
  auto queue = PostingQueue();
  queue->Submit({Damaged("1.zef"), Damaged("2.zef"), Damaged("3.zef")}, JobMode::kRepair);
  ASSERT_TRUE(held.WaitEntered(1));
  EXPECT_EQ(queue->Submit({Damaged("4.zef")}, JobMode::kRepair), 1u) << "waits for the running job";
  EXPECT_TRUE(queue->RequestStop());
  held.Release(true);
  ASSERT_TRUE(RunUntilIdle(*queue));

  EXPECT_EQ(held.Entered(), 2) << "file 1, then the next job's file";
  ASSERT_EQ(view.outcomes.size(), 2u);
  EXPECT_TRUE(view.outcomes[0].stopRequested);
  EXPECT_EQ(view.outcomes[0].tally.recovered, 1u);
  EXPECT_FALSE(view.outcomes[1].stopRequested) << "the stop was the first job's";
  EXPECT_EQ(view.outcomes[1].tally.recovered, 1u);
  const auto end = std::find(view.lines.begin(), view.lines.end(), "end 113 log");
  ASSERT_NE(end, view.lines.end());
  EXPECT_EQ(*(end - 1), "ended 0 recovered");
}

// Cancelling drops the jobs that wait, and they send nothing; the running
// one goes on.
TEST_F(BatchQueueTest, CancelDropsTheWaitingJobs) {
  auto queue = PostingQueue();
  queue->Submit({Damaged("1.zef")}, JobMode::kRepair);
  ASSERT_TRUE(held.WaitEntered(1));
  EXPECT_EQ(queue->Submit({Damaged("2.zef")}, JobMode::kRepair), 1u);
  EXPECT_EQ(queue->Submit({Damaged("3.zef")}, JobMode::kCheck), 2u);
  EXPECT_EQ(queue->CancelQueued(), 2u);
  EXPECT_EQ(queue->CancelQueued(), 0u);
  EXPECT_TRUE(queue->Pending()) << "the running job";
  held.Release(true);
  ASSERT_TRUE(RunUntilIdle(*queue));

  EXPECT_EQ(held.Entered(), 1);
  EXPECT_EQ(view.lines.back(), "job 1 done idle");
  for (const std::string& line : view.lines) EXPECT_EQ(line.find("job 2"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "2_recovered.zef"));
}

// Check then repair: the check writes nothing and offers its files; the
// repair runs only when asked, once; a new job withdraws an offer.
TEST_F(BatchQueueTest, CheckThenRepairOffersTheCheckedFiles) {
  held.Release(true);
  const auto a = Damaged("a.zef");
  test::WriteText(dir / "b.txt", "x");
  auto queue = PostingQueue();
  EXPECT_FALSE(queue->RepairChecked()) << "nothing checked yet";
  queue->Submit({a, dir / "b.txt"}, JobMode::kCheckThenRepair);
  ASSERT_TRUE(RunUntilIdle(*queue));
  const std::vector<std::string> checked = {
      "job 1 mode 2", "started 2", "file 0 a.zef", "ended 0 needs-level1", "file 1 b.txt",
      "ended 1 not-raw", "end 125", "job 1 done offer idle"};
  EXPECT_EQ(view.lines, checked);
  EXPECT_EQ(held.Entered(), 0);
  EXPECT_TRUE(test::RunLogsIn(dir.Path()).empty()) << "a check writes nothing";

  EXPECT_TRUE(queue->RepairChecked());
  EXPECT_FALSE(queue->RepairChecked()) << "taken";
  ASSERT_TRUE(RunUntilIdle(*queue));
  EXPECT_EQ(held.Entered(), 1);
  EXPECT_EQ(view.lines.back(), "job 2 done idle");
  EXPECT_EQ(view.outcomes.back().tally.recovered, 1u);
  EXPECT_EQ(test::RunLogsIn(dir.Path()).size(), 1u);

  queue->Submit({a}, JobMode::kCheckThenRepair);
  ASSERT_TRUE(RunUntilIdle(*queue));
  queue->Submit({dir / "b.txt"}, JobMode::kCheck);
  ASSERT_TRUE(RunUntilIdle(*queue));
  EXPECT_FALSE(queue->RepairChecked()) << "the later job withdrew the offer";
}

// Without a post function the events come at once, on the worker thread; a
// check stopped after its first file offers nothing.
TEST_F(BatchQueueTest, StoppedCheckOffersNothing) {
  const auto a = Damaged("a.zef");
  const auto b = Damaged("b.zef");
  BatchQueue queue(environment, view, {});
  view.onFileStarted = [&](std::size_t) { EXPECT_TRUE(queue.RequestStop()); };
  queue.Submit({a, b}, JobMode::kCheckThenRepair);
  ASSERT_TRUE(view.WaitIdles(1));
  EXPECT_FALSE(queue.Pending());
  const std::vector<std::string> expected = {"job 1 mode 2", "started 2", "file 0 a.zef",
                                             "ended 0 needs-level1", "end 126",
                                             "job 1 done idle"};
  EXPECT_EQ(view.lines, expected);
  for (const std::thread::id thread : view.threads) EXPECT_NE(thread, std::this_thread::get_id());
  EXPECT_FALSE(queue.RepairChecked());
}

}  // namespace
}  // namespace mendora
