#pragma once
// The run log of one batch: "Mendora_YYYYMMDDhhmmss.log" in the folder of the
// first dropped path, UTF-8 with a byte-order mark, CR LF line ends, one block
// per processed file and a blank line between blocks. Text is handed in with
// "\n" line ends; the log writes each as "\r\n".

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
  // Creates (or truncates) the log at `path` and writes the byte-order mark.
  // Null when it cannot be created: the folder is missing or read-only, or
  // the name is taken by a folder, a FIFO or a symbolic link, which are
  // refused rather than followed.
  [[nodiscard]] static std::unique_ptr<RunLog> Create(const std::filesystem::path& path);

  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;
  ~RunLog();

  [[nodiscard]] const std::filesystem::path& Path() const noexcept;

  // Writes `text` and hands it to the system at once, so a full or removed
  // medium shows at the block that met it. Throws PlatformFailure when the
  // write fails.
  void Write(std::string_view text);
  // Flushes the log to stable storage and closes it. Throws PlatformFailure
  // when that fails.
  void Close();

 private:
  explicit RunLog(std::unique_ptr<OutputFile> file) noexcept;
  [[noreturn]] void Fail() const;

  std::unique_ptr<OutputFile> file_;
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
