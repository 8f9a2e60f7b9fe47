#pragma once
// The run log of one batch: "Mendora_YYYYMMDDhhmmss.log" in the folder of the
// first dropped path, UTF-8 with a byte-order mark, CR LF line ends, one block
// per processed file and a blank line between blocks. Text is handed in with
// "\n" line ends; the log writes each as "\r\n".
//
// Two batches that start in the same second in the same folder (two
// programs, or one script calling mendora-cli file by file) share the name:
// the second adds its blocks to the first's log instead of replacing it, and
// each block goes out by one appending write, so the blocks of two batches
// running at once never mix inside a block.

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "io/PathRules.h"

namespace mendora {

class OutputFile;

class RunLog {
 public:
  // Creates the log at `path` and writes the byte-order mark, or opens the
  // log that already stands there to add to it (nothing of it is changed).
  // Null when it cannot be created: the folder is missing or read-only, or
  // the name is taken by a folder, a FIFO or a symbolic link, which are
  // refused rather than followed.
  [[nodiscard]] static std::unique_ptr<RunLog> Create(const std::filesystem::path& path);

  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;
  ~RunLog();

  [[nodiscard]] const std::filesystem::path& Path() const noexcept;

  // Adds one file's block (`text`, ending in "\n"), after a blank line when
  // the log holds a block already, by one write handed to the system at
  // once, so a full or removed medium shows at the block that met it. Throws
  // PlatformFailure when the write fails.
  void WriteBlock(std::string_view text);
  // Flushes the log to stable storage and closes it. Throws PlatformFailure
  // when that fails.
  void Close();

 private:
  explicit RunLog(std::unique_ptr<OutputFile> file) noexcept;
  [[noreturn]] void Fail() const;

  std::unique_ptr<OutputFile> file_;
  // A block stands in the log (this batch's, or another's): known once the
  // first block is written.
  bool holdsBlock_ = false;
};

// "Mendora_" + `startTime` as local "%Y%m%d%H%M%S" + ".log".
[[nodiscard]] std::string RunLogName(std::time_t startTime);

// The log of a batch started at `startTime` whose first path is `firstPath`,
// or null when it cannot be created.
[[nodiscard]] std::unique_ptr<RunLog> OpenRunLog(const std::filesystem::path& firstPath,
                                                 std::time_t startTime);

// The log of a batch started at `startTime` in `folder` (a folder given as
// the first path is its own folder), or null when it cannot be created.
[[nodiscard]] std::unique_ptr<RunLog> OpenRunLogIn(NativeView folder, std::time_t startTime);

// `when` in local time, formatted with strftime `format`.
[[nodiscard]] std::string FormatLocalTime(std::time_t when, const char* format);

}  // namespace mendora
