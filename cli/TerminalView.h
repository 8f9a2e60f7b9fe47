#pragma once
// The batch shown on a terminal: as each file ends, its two lines on
// standard output (and, for a check, its findings, each on a line of its
// own: four blanks, "- ", the text); a folder note as a line; after the
// batch the summary and the completion message on lines of their own. A
// platform failure is a "mendora-cli: " line on standard error. With a
// progress line, it is cleared before anything is printed.

#include <cstdio>
#include <string_view>

#include "batch/BatchObserver.h"
#include "cli/ProgressLine.h"

namespace mendora {

class TerminalView final : public BatchObserver {
 public:
  TerminalView(std::FILE* out, std::FILE* err, ProgressLine* progress = nullptr) noexcept
      : out_(out), err_(err), progress_(progress) {}

  void BatchStarted(const BatchStart& start) override;
  void FolderNoted(const FolderNote& note) override;
  void FileStarted(std::size_t index, const std::filesystem::path& path,
                   std::uint64_t bytes) override;
  void FileEnded(const FileReport& report) override;
  void RunLogFailed(const std::string& text) override;
  void BatchFailed(const std::string& text) override;
  void BatchEnded(const BatchEnd& end) override;

 private:
  void Print(std::string_view text);
  void ClearProgress();

  std::FILE* out_;
  std::FILE* err_;
  ProgressLine* progress_;
};

// "mendora-cli: TEXT" on `err`, after what `out` holds so far.
void PrintError(std::FILE* out, std::FILE* err, const std::string& text);

}  // namespace mendora
