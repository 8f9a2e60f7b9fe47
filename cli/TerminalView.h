#pragma once
// The batch shown on a terminal: as each file ends, its two lines on
// standard output (and, for a check, its findings, each on a line of its
// own: four blanks, "- ", the text); a folder note as a line; after the
// batch the summary and the completion message on lines of their own. A
// platform failure is a "mendora-cli: " line on standard error. With a
// progress line, it is cleared before anything is printed.
//
// For people at a terminal (TerminalOptions::forPeople; lines for a pipe
// stay as they are): a file whose name another file of the batch shares is
// shown by its path relative to the folder it was found under, and after the
// completion message the files that need attention (outcomes that fail the
// exit status) are listed again, one line each: that relative path, the
// outcome's text, the logged code in brackets when there is one, and the
// reason after a dash, in the batch's language (FileReport::reasonText); the
// folders that could not be read are listed there too, each by its line.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "batch/BatchObserver.h"
#include "cli/ProgressLine.h"

namespace mendora {

struct TerminalOptions {
  bool forPeople = false;  // standard output is a terminal
  Language language = Language::kEnglish;
  // The paths the batch was given, as it takes them (absolute): a file's
  // path is shown relative to the given folder it lies under.
  std::vector<std::filesystem::path> given;
};

// `file`'s path relative to the first of `given` that holds it, with '/'
// between names; its file name when none does (a file given as itself).
[[nodiscard]] std::string PathUnderGiven(const std::filesystem::path& file,
                                         const std::vector<std::filesystem::path>& given);

class TerminalView final : public BatchObserver {
 public:
  TerminalView(std::FILE* out, std::FILE* err, ProgressLine* progress = nullptr,
               TerminalOptions options = {})
      : out_(out), err_(err), progress_(progress), options_(std::move(options)) {}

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
  // The name the file is shown by (see above).
  [[nodiscard]] std::string ShownName(const std::filesystem::path& file) const;

  std::FILE* out_;
  std::FILE* err_;
  ProgressLine* progress_;
  TerminalOptions options_;
  std::vector<std::string> sharedNames_;  // file names two files of the batch share, sorted
  std::vector<std::string> attention_;    // the lines of the closing list
};

// "mendora-cli: TEXT" on `err`, after what `out` holds so far.
void PrintError(std::FILE* out, std::FILE* err, const std::string& text);

}  // namespace mendora
