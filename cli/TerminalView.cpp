#include "cli/TerminalView.h"

#include "io/StandardStreams.h"

namespace mendora {

void PrintError(std::FILE* out, std::FILE* err, const std::string& text) {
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
  if (progress_ != nullptr) progress_->Start(start.files.size(), start.totalBytes);
}

void TerminalView::FolderNoted(const FolderNote& note) {
  ClearProgress();
  Print(note.text + "\n");
}

void TerminalView::FileStarted(std::size_t index, const std::filesystem::path&, std::uint64_t) {
  if (progress_ != nullptr) progress_->FileStarted(index);
}

void TerminalView::FileEnded(const FileReport& report) {
  ClearProgress();
  std::string text = report.lines;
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
}

}  // namespace mendora
