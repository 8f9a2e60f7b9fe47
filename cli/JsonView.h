#pragma once
// mendora-cli --json: the batch as JSON Lines on standard output, one object
// per line, in place of the human lines. The README shows every kind:
//
//   {"type":"file", ...}     as each file ends
//   {"type":"note", ...}     a folder without raw files, or unreadable (with
//                            the reason)
//   {"type":"error", ...}    the run log cannot be created (message 110), or
//                            a platform failure ended the batch
//   {"type":"summary", ...}  last, always
//
// Absent values (no output, no reason, no logged code) are null. A path is
// its text, with what is not Unicode replaced as in the lines for people
// (io/PathRules.h); when that lost something, a field beside it ("path_bytes",
// "output_bytes") gives its bytes percent-escaped.

#include <cstdio>

#include "batch/BatchObserver.h"
#include "cli/ProgressLine.h"

namespace mendora {

class JsonView final : public BatchObserver {
 public:
  // `check`: the objects of a check, whose file objects carry "findings".
  JsonView(std::FILE* out, std::FILE* err, bool check, ProgressLine* progress = nullptr) noexcept
      : out_(out), err_(err), check_(check), progress_(progress) {}

  void BatchStarted(const BatchStart& start) override;
  void FolderNoted(const FolderNote& note) override;
  void FileStarted(std::size_t index, const std::filesystem::path& path,
                   std::uint64_t bytes) override;
  void FileEnded(const FileReport& report) override;
  void RunLogFailed(const std::string& text) override;
  void BatchFailed(const std::string& text) override;
  void BatchEnded(const BatchEnd& end) override;

 private:
  void ClearProgress();

  std::FILE* out_;
  std::FILE* err_;
  bool check_;
  ProgressLine* progress_;
  std::size_t files_ = 0;  // files ended so far
};

// "past-end", "preview-undecodable", "thumbnail-undecodable",
// "preview-structure", "thumbnail-structure".
[[nodiscard]] std::string_view FindingWord(FindingKind kind) noexcept;

}  // namespace mendora
