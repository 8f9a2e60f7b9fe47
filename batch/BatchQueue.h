#pragma once
// Batches for a front end with a thread of its own (a window). Jobs (a list
// of paths and a mode) wait in the order they were submitted and run one at
// a time on the queue's worker thread. Every event of a job is copied and
// handed to a function the front end supplies, which posts it to the front
// end's thread; there the QueueObserver hears it. The front end keeps only
// its widgets: no thread, queue, stop flag or outcome logic of its own.
//
// The events of one job, in order, on the front end's thread:
//   JobStarted, the events of its batch (BatchObserver.h), JobEnded.
// A job that is cancelled before it starts sends none.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "batch/Batch.h"
#include "batch/BatchObserver.h"
#include "batch/BatchOutcome.h"
#include "batch/PostFunction.h"

namespace mendora {

enum class JobMode : int {
  kRepair,           // RunDrop: triage, repair, run log, counter
  kCheck,            // RunCheck: diagnosis only, nothing written
  // RunCheck, and then, unless a stop ended the check, the same paths are
  // offered for repair: RepairChecked() queues them as a kRepair job.
  kCheckThenRepair,
};

struct QueuedJob {
  std::uint64_t id = 0;  // from 1, in the order of submission
  JobMode mode = JobMode::kRepair;
  std::vector<std::filesystem::path> paths;
  // Where a repair puts its copies: the front end's choice when the job was
  // submitted (in place of the queue's environment's).
  RepairChoices choices;
};

struct JobEnd {
  const QueuedJob& job;
  const BatchOutcome& outcome;
  // A check-then-repair job's check ended without a stop: RepairChecked()
  // now queues the repair of `job.paths`.
  bool repairOffered = false;
  // No other job runs, waits, or has events on their way: the queue is idle.
  bool idle = false;
};

// What a front end hears of its queue, on its own thread.
class QueueObserver : public BatchObserver {
 public:
  virtual void JobStarted(const QueuedJob& /*job*/) {}
  virtual void JobEnded(const JobEnd& /*end*/) {}
};

// Copies each event of a batch and hands it to `post`, which delivers it to
// `target` on the front end's thread.
class PostingObserver final : public BatchObserver {
 public:
  PostingObserver(BatchObserver& target, PostFunction post)
      : target_(target), post_(std::move(post)) {}

  void BatchStarted(const BatchStart& start) override;
  void FolderNoted(const FolderNote& note) override;
  void FileStarted(std::size_t index, const std::filesystem::path& path,
                   std::uint64_t bytes) override;
  void FileProgress(std::size_t index, std::uint64_t done, std::uint64_t total) override;
  void FileEnded(const FileReport& report) override;
  void RunLogFailed(const std::string& text) override;
  void BatchFailed(const std::string& text) override;
  void BatchEnded(const BatchEnd& end) override;

 private:
  void Post(std::function<void()> call);

  BatchObserver& target_;
  PostFunction post_;
};

class BatchQueue {
 public:
  // Starts the worker thread, which waits for the first job. `environment`
  // is that of every job (its stop request is the queue's own); `observer`
  // hears the events through `post`.
  BatchQueue(const BatchEnvironment& environment, QueueObserver& observer, PostFunction post);
  // Drops the waiting jobs, asks the running one to stop after the file in
  // hand and waits for it.
  ~BatchQueue();
  BatchQueue(const BatchQueue&) = delete;
  BatchQueue& operator=(const BatchQueue&) = delete;

  // Puts a job at the end of the queue; an empty list is ignored. Returns
  // how many jobs wait for the running one, this one included; 0 when no
  // job runs (this one starts at once). Any thread.
  std::size_t Submit(std::vector<std::filesystem::path> paths, JobMode mode,
                     RepairChoices choices = {});

  // Queues the repair of the paths a check-then-repair job has offered (see
  // JobEnd::repairOffered), with `choices`. False when none is on offer: no
  // such job has ended, its check was stopped, the offer was taken, or
  // another job has started since.
  bool RepairChecked(RepairChoices choices = {});

  // Asks the running job to end after the file in hand (its batch ends as a
  // stopped one, message 113 or 126); the jobs that wait are not touched.
  // False when no job runs. Any thread.
  bool RequestStop();

  // Drops the jobs that wait (they send no events); returns how many.
  std::size_t CancelQueued();

  // A job runs or waits, or the events of one are still on their way to the
  // front end. Turns false on the front end's thread, just before the
  // JobEnded that leaves the queue idle is delivered.
  [[nodiscard]] bool Pending() const;

 private:
  void Work();
  // `endPosted` turns true once the job's JobEnded is being handed on.
  void RunJob(const QueuedJob& job, bool& endPosted);

  const BatchEnvironment environment_;
  QueueObserver& observer_;
  PostingObserver posting_;
  PostFunction post_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<QueuedJob> waiting_;
  std::uint64_t lastId_ = 0;
  std::size_t undelivered_ = 0;  // jobs submitted whose JobEnded is not yet delivered
  bool running_ = false;
  bool closing_ = false;
  std::vector<std::filesystem::path> offered_;  // RepairChecked() queues these
  std::atomic<bool> stop_{false};               // the running job's stop request
  std::thread worker_;                          // last: started once the rest is ready
};

}  // namespace mendora
