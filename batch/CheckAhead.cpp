#include "batch/CheckAhead.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

namespace mendora {

CheckAhead::CheckAhead(std::vector<std::filesystem::path> files, Check check, unsigned workers,
                       std::size_t window)
    : files_(std::move(files)),
      check_(std::move(check)),
      window_(std::max<std::size_t>(window, 1)),
      slots_(std::min(window_, std::max<std::size_t>(files_.size(), 1))) {
  try {
    for (unsigned i = 0; i < workers && i < files_.size(); ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // No more threads: those started, and Take, do the work.
  } catch (const std::bad_alloc&) {
    // No memory for another thread: the same. (Leaving the constructor
    // would end the program: the threads started are still joinable.)
  }
}

CheckAhead::~CheckAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  workReady_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

unsigned CheckAhead::DefaultWorkers() noexcept {
  // The batch's own thread checks files too while it waits for a report.
  const unsigned processors = std::thread::hardware_concurrency();
  return processors <= 1 ? 0 : std::min(processors - 1, 7u);
}

CheckAhead::Slot CheckAhead::Run(std::size_t index) const {
  Slot slot;
  try {
    const auto start = std::chrono::steady_clock::now();
    slot.report = check_(files_[index]);
    slot.report->seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } catch (...) {
    slot.error = std::current_exception();
  }
  return slot;
}

bool CheckAhead::MayStartNext() const noexcept {
  return next_ < files_.size() && next_ < taken_ + window_;
}

void CheckAhead::RunNext(std::unique_lock<std::mutex>& lock) {
  const std::size_t index = next_++;
  lock.unlock();
  Slot slot = Run(index);
  lock.lock();
  slots_[index % slots_.size()] = std::move(slot);
}

void CheckAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!ending_ && next_ < files_.size() && !MayStartNext()) {
      ++sleepingWorkers_;
      workReady_.wait(lock, [this] { return ending_ || next_ >= files_.size() || MayStartNext(); });
      --sleepingWorkers_;
    }
    if (ending_ || next_ >= files_.size()) return;
    const std::size_t index = next_;
    RunNext(lock);
    // The batch is woken only when it waits for this very report.
    if (waitingFor_ == index) reportReady_.notify_one();
  }
}

FileReport CheckAhead::Take(std::size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  Slot& slot = slots_[index % slots_.size()];
  while (!slot.report && !slot.error) {
    if (MayStartNext()) {
      // While its report is not in, the batch checks the next file itself.
      RunNext(lock);
      continue;
    }
    waitingFor_ = index;
    reportReady_.wait(lock, [&] { return slot.report || slot.error; });
    waitingFor_ = kNobody;
  }
  Slot taken = std::move(slot);
  slot = Slot{};
  taken_ = index + 1;
  // Sleeping workers are woken once half the window is free again, not at
  // every report: each wake-up is a call into the system.
  const bool wake = sleepingWorkers_ > 0 && next_ - std::min(next_, taken_) <= window_ / 2;
  lock.unlock();
  if (wake) workReady_.notify_all();
  if (taken.error) std::rethrow_exception(taken.error);
  return std::move(*taken.report);
}

}  // namespace mendora
