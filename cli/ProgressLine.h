#pragma once
// mendora-cli's live progress line on standard error, for a terminal only:
//
//   File 3 of 120, 45.2 MB of 1.20 GB, 23.4 MB/s, 0:42 left
//
// drawn when a file starts, over the line before ("\r", the text, "\x1b[K"
// to clear what a longer line left), and cleared ("\r\x1b[K") before the
// file's lines are printed on standard output and at the end of the batch.
// The rate is the bytes of the finished files over the time since the batch
// started; before a file has finished it is unknown ("--").

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "resources/Messages.h"

namespace mendora {

// "999 B", "45.2 kB", "45.2 MB", "1.20 GB" (powers of 1000).
[[nodiscard]] std::string ByteCount(std::uint64_t bytes);
// "0:42", "12:05", "1:02:03".
[[nodiscard]] std::string Duration(double seconds);

// The text of the line (message 116) for the file at `index` (from 0) of
// `count`, `done` of `total` bytes finished after `seconds`.
[[nodiscard]] std::string ProgressText(Language language, std::size_t index, std::size_t count,
                                       std::uint64_t done, std::uint64_t total, double seconds);

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  ProgressLine(std::FILE* err, Language language, Clock clock = std::chrono::steady_clock::now)
      : err_(err), language_(language), clock_(std::move(clock)) {}

  void Start(std::size_t count, std::uint64_t totalBytes);
  void FileStarted(std::size_t index);
  void FileEnded(std::uint64_t bytes) noexcept { done_ += bytes; }
  // Takes the line away, so that what follows starts on a clean line.
  void Clear();

 private:
  std::FILE* err_;
  Language language_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_;
  std::size_t count_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t done_ = 0;
  bool shown_ = false;
};

}  // namespace mendora
