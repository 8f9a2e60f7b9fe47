#include "batch/CheckAhead.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace mendora {

CheckAhead::CheckAhead(std::vector<std::filesystem::path> files, Check check, unsigned workers,
                       std::size_t window)
    : files_(std::move(files)),
      check_(std::move(check)),
      window_(std::max<std::size_t>(window, 1)),
      slots_(files_.size()) {
  try {
    for (unsigned i = 0; i < workers && i < files_.size(); ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // No more threads: those started do the work, or Take does it alone.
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
  const unsigned processors = std::thread::hardware_concurrency();
  return processors <= 1 ? 0 : std::min(processors, 8u);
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

void CheckAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    workReady_.wait(lock, [this] {
      return ending_ || next_ >= files_.size() || next_ < taken_ + window_;
    });
    if (ending_ || next_ >= files_.size()) return;
    const std::size_t index = next_++;
    lock.unlock();
    Slot slot = Run(index);
    lock.lock();
    slots_[index] = std::move(slot);
    reportReady_.notify_all();
  }
}

FileReport CheckAhead::Take(std::size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (workers_.empty() && next_ <= index) {
    // Nobody works ahead: the file is checked here and now.
    next_ = index + 1;
    lock.unlock();
    slots_[index] = Run(index);
    lock.lock();
  }
  reportReady_.wait(lock, [&] { return slots_[index].report || slots_[index].error; });
  Slot slot = std::move(slots_[index]);
  slots_[index] = Slot{};
  taken_ = index + 1;
  lock.unlock();
  workReady_.notify_all();
  if (slot.error) std::rethrow_exception(slot.error);
  return std::move(*slot.report);
}

}  // namespace mendora
