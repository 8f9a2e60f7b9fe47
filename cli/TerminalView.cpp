/*
 * Turns batch events into text on the output stream, and sends a platform failure to the error
 * stream. BatchStarted has to come before the first FileEnded, because it gathers the repeated
 * file names that ShownName looks up. FolderNoted and FileEnded put aside the lines of the closing
 * list, which BatchEnded prints after the summary and the completion text. Both lists are filled
 * only for people, so piped output never gets relative paths or a closing list. The progress line
 * is optional, and a null pointer turns its calls off.
 */
#include "cli/TerminalView.h"

#include <algorithm>

#include "batch/OutcomeTable.h"
#include "io/PathRules.h"
#include "io/StandardStreams.h"

namespace mendora {
namespace {

// `path` without "." and ".." and without a final separator.
[[nodiscard]] std::filesystem::path Tidy(const std::filesystem::path& path) {
  std::filesystem::path tidy = path.lexically_normal();
  // Normalizing keeps a final separator as an empty last name: "/card/A/" becomes "/card/A" here.
  // Left in, that empty name would match no name of a file's path. A bare root has no relative
  // part and stays as it is.
  if (tidy.has_relative_path() && tidy.filename().empty()) tidy = tidy.parent_path();
  return tidy;
}

[[nodiscard]] std::string NameText(const std::filesystem::path& path) {
  return Utf8Text(FileNameOf(path.native()));
}

}  // namespace

std::string PathUnderGiven(const std::filesystem::path& file,
                           const std::vector<std::filesystem::path>& given) {
  const std::filesystem::path tidyFile = Tidy(file);
  for (const std::filesystem::path& folder : given) {
    const std::filesystem::path tidyFolder = Tidy(folder);
    // Compares whole names, not characters, so "/card/A" does not hold "/card/AB/1.ZEF". For
    // "/card/A/x/1.ZEF", inFile stops at "x" and the result is "x/1.ZEF".
    const auto [inFolder, inFile] = std::mismatch(tidyFolder.begin(), tidyFolder.end(),
                                                  tidyFile.begin(), tidyFile.end());
    // Skips a folder that was not matched to its end, and a given path that is the file itself,
    // which would leave nothing to show.
    if (inFolder != tidyFolder.end() || inFile == tidyFile.end()) continue;
    std::string shown;
    for (auto it = inFile; it != tidyFile.end(); ++it) {
      if (!shown.empty()) shown += '/';
      shown += Utf8Text(it->native());
    }
    return shown;
  }
  return NameText(file);
}

std::string TerminalView::ShownName(const std::filesystem::path& file) const {
  const std::string name = NameText(file);
  // The binary search relies on the ascending order in which BatchStarted adds the names.
  if (!options_.forPeople || !std::binary_search(sharedNames_.begin(), sharedNames_.end(), name)) {
    return name;
  }
  return PathUnderGiven(file, options_.given);
}

void PrintError(std::FILE* out, std::FILE* err, const std::string& text) {
  // Sends out the buffered output first, so that the error appears after it when both streams
  // share a terminal.
  std::fflush(out);
  WriteText(err, "mendora-cli: " + text + "\n");
}

void TerminalView::Print(std::string_view text) {
  WriteText(out_, text);
}

void TerminalView::ClearProgress() {
  if (progress_ != nullptr) progress_->Clear();
}

void TerminalView::BatchStarted(const BatchStart& start) {
  if (options_.forPeople) {
    std::vector<std::string> names;
    names.reserve(start.files.size());
    for (const std::filesystem::path& file : start.files) names.push_back(NameText(file));
    std::sort(names.begin(), names.end());
    for (auto it = names.begin(); it != names.end();) {
      // Jumps over the run of equal names, so each shared name is stored once: a, b, b, c stores
      // only b.
      const auto next = std::upper_bound(it, names.end(), *it);
      if (next - it > 1) sharedNames_.push_back(*it);
      it = next;
    }
  }
  if (progress_ != nullptr) progress_->Start(start.files.size(), start.totalBytes);
}

void TerminalView::FolderNoted(const FolderNote& note) {
  ClearProgress();
  Print(note.text + "\n");
  // A folder that cannot be read fails the exit status, as a file does.
  if (options_.forPeople && note.kind == NoteKind::kUnreadableFolder) {
    attention_.push_back("  " + note.text);
  }
}

void TerminalView::FileStarted(std::size_t index, const std::filesystem::path&, std::uint64_t) {
  if (progress_ != nullptr) progress_->FileStarted(index);
}

void TerminalView::FileEnded(const FileReport& report) {
  ClearProgress();
  std::string text = report.lines;
  if (options_.forPeople) {
    const std::string shown = ShownName(report.path);
    // A file given as itself still shows its plain name even when that name is shared, and keeps
    // the report's own lines.
    if (shown != NameText(report.path)) text = shown + "\n  : " + report.text + "\n";
    if (SeverityOf(report.outcome) >= Severity::kNeedsRepair) {
      std::string line = "  " + PathUnderGiven(report.path, options_.given) + ": " + report.text;
      if (report.loggedCode != 0) line += " (" + LoggedCodeText(report.loggedCode) + ")";
      // The reason after a dash in either language, as a system failure's
      // always was: the dash reads as well after a Japanese text's "。".
      if (!report.reasonText.empty()) line += " - " + report.reasonText;
      attention_.push_back(std::move(line));
    }
  }
  for (const std::string& finding : report.findingTexts) text += "    - " + finding + "\n";
  Print(text);
  if (progress_ != nullptr) progress_->FileEnded(report.bytes);
}

void TerminalView::RunLogFailed(const std::string& text) { Print(text + "\n"); }

void TerminalView::BatchFailed(const std::string& text) {
  ClearProgress();
  PrintError(out_, err_, text);
}

void TerminalView::BatchEnded(const BatchEnd& end) {
  ClearProgress();
  // The summary begins with its own empty line and "-- ", and ends without
  // a line end.
  if (!end.summary.empty()) Print(end.summary + "\n");
  Print(end.completionText + "\n");
  // Empty unless a file or folder was put aside, so a clean batch ends with the completion text.
  if (!attention_.empty()) {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) about
    // "text" + std::string&& in an optimised build.
    std::string list = "\n";
    list += MessageText(options_.language, MessageId::kNeedsAttention);
    list += "\n";
    for (const std::string& line : attention_) list += line + "\n";
    Print(list);
  }
}

}  // namespace mendora
