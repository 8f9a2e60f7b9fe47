#pragma once
// Makes the JPEG library run out of memory on demand
// (thumbnail/JpegAllocationFault.h): while an object of this class lives,
// the allocations the library asks for are counted from 0, and the one
// numbered `failAt` fails (with `forGood`, every one from it on).

#include <atomic>

#include "thumbnail/JpegAllocationFault.h"

namespace mendora::test {

class JpegAllocationFailure {
 public:
  // `failAt` < 0: none fails; the allocations are counted all the same.
  explicit JpegAllocationFailure(long failAt, bool forGood = false) noexcept {
    seen_ = 0;
    failAt_ = failAt;
    forGood_ = forGood;
    fired_ = false;
    SetJpegAllocationFault(&Fault);
  }
  JpegAllocationFailure(const JpegAllocationFailure&) = delete;
  JpegAllocationFailure& operator=(const JpegAllocationFailure&) = delete;
  ~JpegAllocationFailure() { SetJpegAllocationFault(nullptr); }

  // Whether an allocation was made to fail.
  [[nodiscard]] static bool Fired() noexcept { return fired_; }
  // How many allocations the library asked for.
  [[nodiscard]] static long Seen() noexcept { return seen_; }

 private:
  static bool Fault() noexcept {
    const long n = seen_.fetch_add(1);
    const long at = failAt_;
    if (at < 0 || n < at || (n > at && !forGood_)) return false;
    fired_ = true;
    return true;
  }

  static inline std::atomic<long> seen_{0};
  static inline std::atomic<long> failAt_{-1};
  static inline std::atomic<bool> forGood_{false};
  static inline std::atomic<bool> fired_{false};
};

}  // namespace mendora::test
