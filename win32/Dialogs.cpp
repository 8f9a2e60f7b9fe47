/*
 * Helpers for dialogs built from the program's own resources: finding a template or icon,
 * replacing the font where the expected family is absent, and moving controls as a dialog is
 * resized. For resizing, Take must run while the dialog has its starting size; Apply then places
 * the controls relative to that snapshot.
 */
#include "win32/Dialogs.h"

#include "win32/ResourceIds.h"

namespace mendora::win32 {

// Returns null when the language-neutral template is missing. The result points into the loaded
// module, so the caller does not free it.
const DLGTEMPLATE* DialogTemplate(int id) {
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC found = ::FindResourceExW(module, MAKEINTRESOURCEW(5) /* RT_DIALOG */,
                                  MAKEINTRESOURCEW(id), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  if (found == nullptr) return nullptr;
  HGLOBAL loaded = ::LoadResource(module, found);
  return static_cast<const DLGTEMPLATE*>(loaded ? ::LockResource(loaded) : nullptr);
}

// The one metric gives both width and height. The icon is not loaded as shared, so the caller owns
// it.
HICON ApplicationIcon(int metric) {
  const int size = ::GetSystemMetrics(metric);
  return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr),
                                         MAKEINTRESOURCEW(MENDORA_IDI_APP), IMAGE_ICON, size,
                                         size, LR_DEFAULTCOLOR));
}

namespace {

int CALLBACK FoundFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  // Zero stops the enumeration, as one match is enough.
  return 0;
}

bool HasFamily(const wchar_t* family) {
  LOGFONTW wanted{};
  // With DEFAULT_CHARSET the family is matched by name in whatever character set it offers.
  wanted.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(wanted.lfFaceName, family, LF_FACESIZE);
  bool found = false;
  HDC screen = ::GetDC(nullptr);
  ::EnumFontFamiliesExW(screen, &wanted, FoundFamily, reinterpret_cast<LPARAM>(&found), 0);
  ::ReleaseDC(nullptr, screen);
  return found;
}

BOOL CALLBACK SetFontOf(HWND control, LPARAM font) {
  ::SendMessageW(control, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
  return TRUE;
}

}  // namespace

// Returns a font only when it made one, which the caller must delete after use. Null means that
// the template's font stays, because MS UI Gothic is installed or no replacement could be made. A
// dpi of zero or less means the dialog's own device is asked.
HFONT FitDialogFont(HWND dialog, int dpi) {
  if (HasFamily(L"MS UI Gothic")) return nullptr;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    return nullptr;
  }
  LOGFONTW font = metrics.lfMessageFont;
  if (dpi <= 0) {
    HDC screen = ::GetDC(dialog);
    dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(dialog, screen);
  }
  // Nine points in pixels: at 96 dpi 9 * 96 / 72 gives 12. The minus sign asks for character
  // height, not cell height.
  font.lfHeight = -::MulDiv(9, dpi, 72);
  HFONT made = ::CreateFontIndirectW(&font);
  if (made != nullptr) ::EnumChildWindows(dialog, SetFontOf, reinterpret_cast<LPARAM>(made));
  return made;
}

void AnchorLayout::Take(HWND dialog, const std::vector<Anchor>& anchors) {
  placed_.clear();
  RECT client{};
  ::GetClientRect(dialog, &client);
  client_ = {client.right, client.bottom};
  for (const Anchor& anchor : anchors) {
    HWND control = ::GetDlgItem(dialog, anchor.id);
    // A control the dialog lacks is left out of the layout.
    if (control == nullptr) continue;
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    placed_.push_back({anchor, rect});
  }
}

void AnchorLayout::Apply(HWND dialog) const {
  RECT client{};
  ::GetClientRect(dialog, &client);
  const int dx = client.right - client_.cx;
  const int dy = client.bottom - client_.cy;
  for (const Placed& p : placed_) {
    HWND control = ::GetDlgItem(dialog, p.anchor.id);
    // Each position starts from the recorded rectangle, not the current one, so rounding does not
    // build up over many resizes. With dx 50, a control at 200 with a right share of 100 goes to
    // 250; with a share of 0 it stays.
    const int x = p.rect.left + dx * p.anchor.right / 100;
    const int y = p.rect.top + dy * p.anchor.down / 100;
    const int width = p.rect.right - p.rect.left + dx * p.anchor.wider / 100;
    const int height = p.rect.bottom - p.rect.top + dy * p.anchor.taller / 100;
    ::SetWindowPos(control, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::InvalidateRect(dialog, nullptr, TRUE);
}

SIZE OuterSize(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace mendora::win32
