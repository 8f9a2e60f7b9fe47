#pragma once
// What both of mendora.exe's dialogs share: their templates, their font,
// their icon, a minimum size and controls that follow the border.

#include <windows.h>

#include <vector>

namespace mendora::win32 {

// Dialog template `id` (language neutral); null when missing.
[[nodiscard]] const DLGTEMPLATE* DialogTemplate(int id);

// Icon 128 in the size of `metric`'s width (SM_CXICON, SM_CXSMICON).
[[nodiscard]] HICON ApplicationIcon(int metric);

// The templates ask for "MS UI Gothic" 9 pt; where the system has no such
// font (it then substitutes one that may lack Japanese), every control of
// `dialog` gets the system's message font at 9 pt instead. Returns the font
// made (to be deleted with the dialog), or null when the template's stands.
// `dpi` 0: the screen's; a window moved to another monitor passes the new
// monitor's (WM_DPICHANGED).
[[nodiscard]] HFONT FitDialogFont(HWND dialog, int dpi = 0);

// A control that follows the dialog's border: of the change in the
// client's size it moves (right, down) and grows (wider, taller) by these
// percentages.
struct Anchor {
  int id;
  int right, down, wider, taller;
};

class AnchorLayout {
 public:
  // Takes the controls' places and the client's size as they are now.
  void Take(HWND dialog, const std::vector<Anchor>& anchors);
  void Apply(HWND dialog) const;

 private:
  struct Placed {
    Anchor anchor;
    RECT rect;
  };
  std::vector<Placed> placed_;
  SIZE client_{};
};

// The outer size of `window` now.
[[nodiscard]] SIZE OuterSize(HWND window);

}  // namespace mendora::win32
