/*
 * Shows a modal About box whose state lives on the caller's stack. ShowAboutBox passes that state
 * through the dialog's creation parameter, and AboutProc stores it in DWLP_USER so that later
 * messages can reach it. Initialisation sets the font and texts first, then records the smallest
 * size and the control layout that the sizing messages use.
 */
#include "win32/AboutBox.h"

#include <string>

#include "win32/Dialogs.h"
#include "win32/ResourceIds.h"
#include "win32/Texts.h"

namespace mendora::win32 {
namespace {

struct AboutState {
  HICON icon;
  HICON smallIcon;
  Language language;
  // Points at the caller's function, which outlives the box because the dialog call returns only
  // after the box is closed.
  const std::function<void(HWND)>* opened;
  SIZE minimum{};
  AnchorLayout layout;
  HFONT font = nullptr;
};

INT_PTR CALLBACK AboutProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG stores it. Sizing messages can arrive before that, so the other cases
  // test it.
  auto* state = reinterpret_cast<AboutState*>(::GetWindowLongPtrW(box, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      state = reinterpret_cast<AboutState*>(lParam);
      ::SetWindowLongPtrW(box, DWLP_USER, lParam);
      state->font = FitDialogFont(box);
      const Language language = state->language;
      const std::wstring title = Wide(kProductTitle);
      ::SetDlgItemTextW(box, MENDORA_IDC_TITLE, title.c_str());
      ::SetDlgItemTextW(box, MENDORA_IDC_COPYRIGHT, VersionString(L"LegalCopyright").c_str());
      ::SetDlgItemTextW(box, MENDORA_IDC_VERSION,
                        Wide(VersionText(language, Utf8(VersionString(L"ProductVersion")))).c_str());
      ::SetDlgItemTextW(box, MENDORA_IDC_OUTPUT, NoticesText().c_str());
      ::SetDlgItemTextW(box, IDOK, LoadText(language, MessageId::kOk).c_str());
      ::SendMessageW(box, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(state->icon));
      ::SendMessageW(box, WM_SETICON, ICON_SMALL,
                     reinterpret_cast<LPARAM>(state->smallIcon));
      ::SetWindowTextW(box, Wide(AboutText(language, kProductTitle)).c_str());
      // The size at first showing becomes the smallest the user can drag to.
      state->minimum = OuterSize(box);
      // If the client area grows by 40 by 30 pixels, OK moves 40 right and 30 down, the notices
      // grow by 40 and 30, and the three lines only widen by 40.
      state->layout.Take(box, {{MENDORA_IDC_TITLE, 0, 0, 100, 0},
                               {MENDORA_IDC_COPYRIGHT, 0, 0, 100, 0},
                               {MENDORA_IDC_VERSION, 0, 0, 100, 0},
                               {IDOK, 100, 100, 0, 0},
                               {MENDORA_IDC_OUTPUT, 0, 0, 100, 100}});
      // Called last, so the callback sees the finished texts and layout.
      if (state->opened != nullptr && *state->opened) (*state->opened)(box);
      return TRUE;
    }
    case WM_GETMINMAXINFO:
      if (state != nullptr && state->minimum.cx > 0) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = {state->minimum.cx, state->minimum.cy};
        return TRUE;
      }
      return FALSE;
    case WM_SIZE:
      if (state != nullptr) state->layout.Apply(box);
      return TRUE;
    case WM_COMMAND:
      // IDCANCEL also arrives for Esc and the title bar's close button.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        ::EndDialog(box, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      // The box owns this font; null means the controls kept the template's font.
      if (state != nullptr && state->font != nullptr) ::DeleteObject(state->font);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void ShowAboutBox(HWND owner, HICON icon, HICON smallIcon, Language language,
                  const std::function<void(HWND box)>& opened) {
  const DLGTEMPLATE* dialog = DialogTemplate(MENDORA_IDD_ABOUT);
  if (dialog == nullptr) return;
  AboutState state{icon, smallIcon, language, &opened, {}, {}, nullptr};
  ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), dialog, owner, AboutProc,
                            reinterpret_cast<LPARAM>(&state));
}

}  // namespace mendora::win32
