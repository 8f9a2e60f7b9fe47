#pragma once
// The check of a card's files, run ahead of their reports on worker threads.
//
// A check only reads (the directories and the JPEGs of one file), so the
// files of a list can be checked in any order and at once; the batch still
// reports them one by one, in the list's order, on its own thread. Workers
// take the files in order and stay at most a window of files ahead of the
// report the batch has taken last, so memory stays bounded on a card of any
// size. A stop request ends the batch after the file in hand: the checks
// done ahead of it are dropped unreported, which is the same as never having
// made them, since nothing was written.
//
// The batch's own thread checks files too while the report it waits for is
// not in; without threads to spare (one processor, or threads that cannot
// be started) it checks every file itself, in order.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "batch/BatchObserver.h"

namespace mendora {

class CheckAhead {
 public:
  using Check = std::function<FileReport(const std::filesystem::path&)>;

  // Checks `files` with `check` (which must be safe to call from several
  // threads at once) on `workers` threads and the caller's, at most
  // `window` files ahead of the last report taken.
  CheckAhead(std::vector<std::filesystem::path> files, Check check, unsigned workers,
             std::size_t window);
  CheckAhead(const CheckAhead&) = delete;
  CheckAhead& operator=(const CheckAhead&) = delete;
  // Lets the workers finish the file each has in hand, and waits for them.
  ~CheckAhead();

  // The report of file `index` (taken in order, from 0), its seconds the
  // time its own check took. An exception the check threw (out of memory) is
  // thrown here.
  [[nodiscard]] FileReport Take(std::size_t index);

  // Worker threads for a check on this machine: one a processor beside the
  // batch's own thread, at most 7; none on a single processor.
  [[nodiscard]] static unsigned DefaultWorkers() noexcept;

 private:
  struct Slot {
    std::optional<FileReport> report;
    std::exception_ptr error;
  };

  void Work();
  [[nodiscard]] Slot Run(std::size_t index) const;
  // With the lock held: whether the next file may be started now.
  [[nodiscard]] bool MayStartNext() const noexcept;
  // With the lock held: starts the next file, checks it without the lock,
  // and puts its report in its slot.
  void RunNext(std::unique_lock<std::mutex>& lock);

  const std::vector<std::filesystem::path> files_;
  const Check check_;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable workReady_;    // a file may be started, or the end
  std::condition_variable reportReady_;  // a report is in
  std::vector<Slot> slots_;  // a ring: file i's report in slot i % size
  static constexpr std::size_t kNobody = static_cast<std::size_t>(-1);
  std::size_t next_ = 0;   // the next file a worker starts
  std::size_t taken_ = 0;  // the reports taken so far
  std::size_t waitingFor_ = kNobody;  // the report Take waits for
  unsigned sleepingWorkers_ = 0;
  bool ending_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace mendora
