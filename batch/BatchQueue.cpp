/*
 * Runs submitted jobs one at a time on a worker thread and passes what happens to the front end as
 * self-contained calls. Submit puts a job in the waiting list and wakes Work, which takes it out
 * and lets RunJob drive the batch through the posting observer, between JobStarted and JobEnded.
 * The waiting list, the running flag, the offer and the count of undelivered jobs are shared
 * between threads under one mutex, which is released before a batch runs or an observer is called.
 */
#include "batch/BatchQueue.h"

#include <utility>

namespace mendora {
namespace {

void Deliver(const PostFunction& post, std::function<void()> call) {
  if (post) {
    post(std::move(call));
  } else {
    call();
  }
}

}  // namespace

// ---- PostingObserver --------------------------------------------------------

void PostingObserver::Post(std::function<void()> call) { Deliver(post_, std::move(call)); }

void PostingObserver::BatchStarted(const BatchStart& start) {
  // BatchStart refers to the file list of the running batch, which may be gone when the call runs.
  // The capture therefore copies the list, and a new BatchStart is built around that copy.
  Post([&target = target_, files = start.files, totalBytes = start.totalBytes,
        runLog = start.runLog] { target.BatchStarted({files, totalBytes, runLog}); });
}

void PostingObserver::FolderNoted(const FolderNote& note) {
  Post([&target = target_, note] { target.FolderNoted(note); });
}

void PostingObserver::FileStarted(std::size_t index, const std::filesystem::path& path,
                                  std::uint64_t bytes) {
  Post([&target = target_, index, path, bytes] { target.FileStarted(index, path, bytes); });
}

void PostingObserver::FileProgress(std::size_t index, std::uint64_t done, std::uint64_t total) {
  Post([&target = target_, index, done, total] { target.FileProgress(index, done, total); });
}

void PostingObserver::FileEnded(const FileReport& report) {
  Post([&target = target_, report] { target.FileEnded(report); });
}

void PostingObserver::RunLogFailed(const std::string& text) {
  Post([&target = target_, text] { target.RunLogFailed(text); });
}

void PostingObserver::BatchFailed(const std::string& text) {
  Post([&target = target_, text] { target.BatchFailed(text); });
}

void PostingObserver::BatchEnded(const BatchEnd& end) {
  // `outcome` is a reference inside BatchEnd, so copying the struct would not keep the tally
  // alive; each field is captured by value instead.
  Post([&target = target_, outcome = end.outcome, summary = end.summary,
        completion = end.completion, completionText = end.completionText, runLog = end.runLog,
        summarized = end.summarized] {
    target.BatchEnded({outcome, summary, completion, completionText, runLog, summarized});
  });
}

// ---- BatchQueue ---------------------------------------------------------------

BatchQueue::BatchQueue(const BatchEnvironment& environment, QueueObserver& observer,
                       PostFunction post)
    : environment_(environment), observer_(observer), posting_(observer, post),
      post_(std::move(post)), worker_([this] { Work(); }) {}

BatchQueue::~BatchQueue() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    waiting_.clear();
    if (running_) stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

std::size_t BatchQueue::Submit(std::vector<std::filesystem::path> paths, JobMode mode,
                              RepairChoices choices) {
  if (paths.empty()) return 0;
  std::size_t waiting = 0;
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back({++lastId_, mode, std::move(paths), std::move(choices)});
    ++undelivered_;
    // With one job running and two already waiting, this returns 3.
    if (running_) waiting = waiting_.size();
  }
  wake_.notify_all();
  return waiting;
}

bool BatchQueue::RepairChecked(RepairChoices choices) {
  std::vector<std::filesystem::path> paths;
  {
    std::lock_guard lock(mutex_);
    // Taking the offer empties it, so a second call finds nothing. The lock ends before Submit,
    // which locks the same non-recursive mutex.
    paths = std::move(offered_);
    offered_.clear();
  }
  if (paths.empty()) return false;
  (void)Submit(std::move(paths), JobMode::kRepair, std::move(choices));
  return true;
}

bool BatchQueue::RequestStop() {
  std::lock_guard lock(mutex_);
  if (!running_) return false;
  stop_ = true;
  return true;
}

std::size_t BatchQueue::CancelQueued() {
  std::lock_guard lock(mutex_);
  const std::size_t dropped = waiting_.size();
  waiting_.clear();
  // Dropped jobs never deliver a JobEnded, so their share of the count goes here: one running and
  // three waiting make 4, and cancelling leaves 1.
  undelivered_ -= dropped;
  return dropped;
}

bool BatchQueue::Pending() const {
  std::lock_guard lock(mutex_);
  return undelivered_ > 0;
}

void BatchQueue::Work() {
  for (;;) {
    QueuedJob job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
      if (closing_) return;
      // Taking the job and setting `running_` under one lock means no other thread sees it as
      // neither waiting nor running. Clearing `stop_` keeps a stop meant for the previous job from
      // ending this one.
      job = std::move(waiting_.front());
      waiting_.pop_front();
      running_ = true;
      stop_ = false;
      offered_.clear();  // a new job withdraws the offer of the last check
    }
    // The batch reports its own failures as events; should even that fail
    // (memory exhausted while wording the failure), the job simply ends:
    // nothing may escape a thread's function.
    bool endPosted = false;
    try {
      RunJob(job, endPosted);
    } catch (const std::exception&) {
      std::lock_guard lock(mutex_);
      running_ = false;
      // No JobEnded will come: the job must not keep the queue pending.
      if (!endPosted) --undelivered_;
    }
  }
}

void BatchQueue::RunJob(const QueuedJob& job, bool& endPosted) {
  Deliver(post_, [this, job] { observer_.JobStarted(job); });

  BatchEnvironment environment = environment_;
  environment.stopRequest = &stop_;
  environment.choices = job.choices;
  BatchOutcome outcome;
  try {
    outcome = job.mode == JobMode::kRepair ? RunDrop(job.paths, posting_, environment)
                                           : RunCheck(job.paths, posting_, environment);
  } catch (const std::exception&) {
    // What the batch reached has been reported; the job ends all the same.
  }

  const bool offered = job.mode == JobMode::kCheckThenRepair && !outcome.stopRequested;
  {
    // Done before JobEnded is handed on, so that its handler can already call RepairChecked and
    // find the paths.
    std::lock_guard lock(mutex_);
    running_ = false;
    if (offered) offered_ = job.paths;
  }
  endPosted = true;  // from here on the JobEnded call owns the count
  Deliver(post_, [this, job, outcome, offered] {
    bool idle = false;
    {
      // Counted down only on delivery, so Pending stays true while the event is under way. With
      // two jobs submitted, the first end goes from 2 to 1 and the second to 0, which reports
      // idle. The lock is released before JobEnded, whose handler may call back into the queue.
      std::lock_guard lock(mutex_);
      --undelivered_;
      idle = undelivered_ == 0;
    }
    observer_.JobEnded({job, outcome, offered, idle});
  });
}

}  // namespace mendora
