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
// Without threads to spare (one processor, or threads that cannot be
// started), each file is checked when the batch takes it, on its own thread.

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
  // threads at once) on `workers` threads, at most `window` files ahead.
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

  // Worker threads for a check on this machine: one a processor, at most 8;
  // none on a single processor.
  [[nodiscard]] static unsigned DefaultWorkers() noexcept;

 private:
  struct Slot {
    std::optional<FileReport> report;
    std::exception_ptr error;
  };

  void Work();
  [[nodiscard]] Slot Run(std::size_t index) const;

  const std::vector<std::filesystem::path> files_;
  const Check check_;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable workReady_;    // a file may be started, or the end
  std::condition_variable reportReady_;  // a report is in
  std::vector<Slot> slots_;
  std::size_t next_ = 0;   // the next file a worker starts
  std::size_t taken_ = 0;  // the reports taken so far
  bool ending_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace mendora
