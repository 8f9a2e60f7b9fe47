#include "cli/TerminalView.h"

namespace mendora {

void TerminalView::Print(std::string_view text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
  atLineStart_ = text.back() == '\n';
}

void TerminalView::EndLine() {
  if (!atLineStart_) Print("\n");
}

void TerminalView::SetOutputText(const std::string& text) {
  if (text.compare(0, shown_.size(), shown_) == 0) {
    Print(std::string_view(text).substr(shown_.size()));
  } else {
    // A different text: the terminal cannot take back what it printed, so
    // the new text starts on a line of its own.
    EndLine();
    Print(text);
  }
  shown_ = text;
}

void TerminalView::AppendOutputText(const std::string& text) {
  Print(text);
  shown_ += text;
}

void TerminalView::ShowInformation(const std::string& text, const std::string&) {
  EndLine();
  Print(text);
  Print("\n");
}

void TerminalView::ShowError(const std::string& text, const std::string&) {
  std::fflush(out_);
  std::fprintf(err_, "mendora-cli: %s\n", text.c_str());
  std::fflush(err_);
}

}  // namespace mendora
