#pragma once
// The batch shown on a terminal. The output area becomes standard output:
// text appended to it is printed as it comes, and a text set as a whole
// prints only what is new against what the terminal already shows, so the
// batch's closing set-text of its accumulated output prints nothing twice.
// Information boxes are lines of their own on standard output, error boxes
// "mendora-cli: " lines on standard error. There is nothing to pause for,
// no button and no cursor.

#include <cstdio>
#include <string>
#include <string_view>

#include "batch/BatchView.h"

namespace mendora {

class TerminalView final : public BatchView {
 public:
  TerminalView(std::FILE* out, std::FILE* err) noexcept : out_(out), err_(err) {}

  void SetOutputText(const std::string& text) override;
  void AppendOutputText(const std::string& text) override;
  void ScrollToEndAndRepaint() override {}
  void EnableClose(bool) override {}
  void BeginBusy() override {}
  void EndBusy() override {}
  void Pause() override {}
  void ShowInformation(const std::string& text, const std::string& caption) override;
  void ShowError(const std::string& text, const std::string& caption) override;

 private:
  void Print(std::string_view text);
  void EndLine();

  std::FILE* out_;
  std::FILE* err_;
  std::string shown_;        // the output area's text as printed so far
  bool atLineStart_ = true;  // standard output ends with a line end (or is empty)
};

}  // namespace mendora
