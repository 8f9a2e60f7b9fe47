#pragma once
// What a batch needs of the window that shows it. The Qt window and the
// command line each implement it, so both run the very same batch.

#include <string>

namespace mendora {

class BatchView {
 public:
  virtual ~BatchView() = default;

  // Output area: replace its whole text.
  virtual void SetOutputText(const std::string& text) = 0;
  // Output area: move to the end, scroll it into view and append `text`.
  virtual void AppendOutputText(const std::string& text) = 0;
  // Output area: scroll so that the last line is visible and repaint now.
  virtual void ScrollToEndAndRepaint() = 0;
  // Enable or disable the Close button.
  virtual void EnableClose(bool enabled) = 0;
  // Show or end the busy cursor.
  virtual void BeginBusy() = 0;
  virtual void EndBusy() = 0;
  // The pause between two files: handle pending window events, at most
  // 4,001 of them. The command line has nothing to handle.
  virtual void Pause() = 0;
  // Modal boxes captioned `caption`.
  virtual void ShowInformation(const std::string& text, const std::string& caption) = 0;
  virtual void ShowError(const std::string& text, const std::string& caption) = 0;
};

}  // namespace mendora
