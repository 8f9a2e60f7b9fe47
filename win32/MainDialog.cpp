#include "win32/MainDialog.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <windowsx.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cwchar>
#include <cstring>

#include "batch/BatchRun.h"
#include "batch/OutcomeTable.h"
#include "io/LocalTime.h"
#include "resources/Version.h"
#include "win32/AboutBox.h"
#include "win32/ResourceIds.h"
#include "win32/Texts.h"

namespace mendora::win32 {
namespace {

// The window's own message: one event of the queue, a heap-held call.
constexpr UINT kEventMessage = WM_APP + 1;
constexpr int kProgressSteps = 1000;
// The window's first size in dialog units: the template's 320 x 200 grown so
// that every control of the list and the choices has room. It is also the
// smallest size.
constexpr int kWidth = 360;
constexpr int kHeight = 282;

enum Column : int { kStatus, kName, kFolder, kOutcome, kCopy, kColumns };

// Runs and frees a posted event; `run` false: only frees it.
void TakeEvent(LPARAM event, bool run) {
  std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(event));
  if (run && call && *call) (*call)();
}

LRESULT CALLBACK OutputAreaProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                UINT_PTR, DWORD_PTR) {
  if (message == WM_DROPFILES) {
    // A drop on the output area is a drop on the window.
    ::SendMessageW(::GetParent(edit), WM_DROPFILES, wParam, 0);
    return 0;
  }
  return ::DefSubclassProc(edit, message, wParam, lParam);
}

std::wstring ClockText(std::chrono::system_clock::time_point when) {
  std::tm local{};
  if (!ToLocalTime(std::chrono::system_clock::to_time_t(when), local)) return {};
  wchar_t text[16];
  std::swprintf(text, 16, L"%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// A top-down DIB section of `size` on the window's colour, with `bits` 24
// or 32 (then opaque: its alpha all 255), and its pixels.
HBITMAP Ground(SIZE size, WORD bits, std::uint8_t** pixels) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = size.cx;
  info.bmiHeader.biHeight = -size.cy;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bits;
  info.bmiHeader.biCompression = BI_RGB;
  void* memory = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
  if (bitmap == nullptr || memory == nullptr) return nullptr;
  *pixels = static_cast<std::uint8_t*>(memory);
  const COLORREF ground = ::GetSysColor(COLOR_WINDOW);
  const int step = bits / 8;
  const int stride = (size.cx * step + 3) & ~3;
  for (int y = 0; y < size.cy; ++y) {
    std::uint8_t* line = *pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < size.cx; ++x) {
      line[x * step] = GetBValue(ground);
      line[x * step + 1] = GetGValue(ground);
      line[x * step + 2] = GetRValue(ground);
      if (step == 4) line[x * step + 3] = 255;
    }
  }
  return bitmap;
}

// `picture` centred on a ground of `size`.
HBITMAP PictureBitmap(const Picture& picture, SIZE size, WORD bits) {
  std::uint8_t* pixels = nullptr;
  HBITMAP bitmap = Ground(size, bits, &pixels);
  if (bitmap == nullptr) return nullptr;
  const int step = bits / 8;
  const int stride = (size.cx * step + 3) & ~3;
  const int width = std::min(static_cast<int>(picture.width), static_cast<int>(size.cx));
  const int height = std::min(static_cast<int>(picture.height), static_cast<int>(size.cy));
  const int left = (size.cx - width) / 2;
  const int top = (size.cy - height) / 2;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from = picture.rgb.data() + static_cast<std::size_t>(y) * picture.width * 3;
    std::uint8_t* to = pixels + static_cast<std::ptrdiff_t>(top + y) * stride + left * step;
    for (int x = 0; x < width; ++x, from += 3, to += step) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
  return bitmap;
}

// `icon` (`edge` pixels square) centred on a ground of `size`; none: the
// ground alone.
HBITMAP IconBitmap(HICON icon, int edge, SIZE size, WORD bits) {
  std::uint8_t* pixels = nullptr;
  HBITMAP bitmap = Ground(size, bits, &pixels);
  if (bitmap == nullptr || icon == nullptr) return bitmap;
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  ::DrawIconEx(dc, (size.cx - edge) / 2, (size.cy - edge) / 2, icon, edge, edge, 0, nullptr,
               DI_NORMAL);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::GdiFlush();
  if (bits == 32) {
    // Drawing leaves the alpha as it finds it or clears it: opaque again.
    for (int i = 0; i < size.cx * size.cy; ++i) pixels[i * 4 + 3] = 255;
  }
  return bitmap;
}

}  // namespace

MainDialog::MainDialog(const BatchEnvironment& environment, bool quitWithWindow,
                       std::wstring settingsKey)
    : environment_(environment),
      language_(environment.language),
      quitWithWindow_(quitWithWindow),
      settingsKey_(std::move(settingsKey)),
      book_(environment.language),
      view_(environment.language) {
  icon_ = ApplicationIcon(SM_CXICON);
  smallIcon_ = ApplicationIcon(SM_CXSMICON);
  const DLGTEMPLATE* dialog = DialogTemplate(MENDORA_IDD_MAIN);
  if (dialog == nullptr) return;
  ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), dialog, nullptr, Proc,
                               reinterpret_cast<LPARAM>(this));
}

MainDialog::~MainDialog() {
  if (window_ != nullptr) ::DestroyWindow(window_);
  if (images_ != nullptr) ImageList_Destroy(images_);
  if (plainIcon_ != nullptr) ::DestroyIcon(plainIcon_);
  if (detailsBitmap_ != nullptr) ::DeleteObject(detailsBitmap_);
}

INT_PTR CALLBACK MainDialog::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<MainDialog*>(lParam);
    ::SetWindowLongPtrW(window, DWLP_USER, lParam);
    self->window_ = window;
    self->Init();
    return FALSE;  // the focus is set by Init
  }
  auto* self = reinterpret_cast<MainDialog*>(::GetWindowLongPtrW(window, DWLP_USER));
  if (self == nullptr) return FALSE;
  return self->Handle(message, wParam, lParam);
}

void MainDialog::Init() {
  font_ = FitDialogFont(window_);
  if (HDC screen = ::GetDC(window_); screen != nullptr) {
    dpi_ = ::GetDeviceCaps(screen, LOGPIXELSY);
    systemDpi_ = dpi_;
    ::ReleaseDC(window_, screen);
  }

  // The system menu's About item, between two separators, at position 5.
  const std::wstring about = Wide(AboutText(language_, kProductTitle));
  if (HMENU menu = ::GetSystemMenu(window_, FALSE); menu != nullptr && !about.empty()) {
    ::InsertMenuW(menu, 5, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    ::InsertMenuW(menu, 5, MF_BYPOSITION | MF_STRING, MENDORA_IDM_ABOUT, about.c_str());
    ::InsertMenuW(menu, 5, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  }
  ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  ::DragAcceptFiles(window_, TRUE);
  HWND output = ::GetDlgItem(window_, MENDORA_IDC_OUTPUT);
  ::DragAcceptFiles(output, TRUE);
  ::SetWindowSubclass(output, OutputAreaProc, 1, 0);

  const std::wstring caption =
      Wide(kProductTitle) + L" ver." + VersionString(L"ProductVersion");
  ::SetWindowTextW(window_, caption.c_str());
  SetText(MENDORA_IDC_OUTPUT, LoadText(language_, MessageId::kDropPrompt));
  SetButton(MENDORA_IDC_ADD_FILES, MessageId::kAddFiles, L'F');
  SetButton(MENDORA_IDC_ADD_FOLDER, MessageId::kAddFolder, L'd');
  SetButton(MENDORA_IDC_SAVE_TO, MessageId::kSaveCopiesTo, L'S');
  SetButton(MENDORA_IDC_AGAIN, MessageId::kRepairAgain, L'g');
  SetButton(MENDORA_IDC_BESIDE, MessageId::kBesideOriginals, L'B');
  SetButton(MENDORA_IDC_PROBLEMS, MessageId::kProblemsOnly, L'P');
  SetButton(MENDORA_IDC_CLEAR, MessageId::kClear, L'e');
  SetButton(MENDORA_IDC_NEXT_PROBLEM, MessageId::kNextProblem, L'N');
  SetButton(MENDORA_IDC_OPEN_FOLDER, MessageId::kOpenFolder, L'O');
  SetButton(MENDORA_IDC_SHOW_LOG, MessageId::kShowLog, L'L');
  ::SendDlgItemMessageW(window_, MENDORA_IDC_PROGRESS, PBM_SETRANGE32, 0, kProgressSteps);
  for (const int id : {MENDORA_IDC_PROGRESS, MENDORA_IDC_REPAIR, MENDORA_IDC_OPEN_FOLDER,
                       MENDORA_IDC_SHOW_LOG, MENDORA_IDC_IN_FOLDER, MENDORA_IDC_PICTURE}) {
    ShowControl(id, false);
  }
  ::EnableWindow(::GetDlgItem(window_, MENDORA_IDC_CLEAR), FALSE);
  const CopiesChoice saved = LoadCopiesChoice(settingsKey_);
  outputFolder_ = saved.folder;
  intoOutputFolder_ = saved.intoFolder;
  ShowDestination();
  BuildColumns();
  UpdateClose();

  // The first size, the smallest too.
  RECT size{0, 0, kWidth, kHeight};
  ::MapDialogRect(window_, &size);
  RECT outer = size;
  ::AdjustWindowRectEx(&outer, static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE)));
  ::SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  minimum_ = OuterSize(window_);
  Layout();

  const PostFunction post = [window = window_](std::function<void()> call) {
    auto* event = new std::function<void()>(std::move(call));
    if (!::PostMessageW(window, kEventMessage, 0, reinterpret_cast<LPARAM>(event))) {
      TakeEvent(reinterpret_cast<LPARAM>(event), false);
    }
  };
  queue_ = std::make_unique<BatchQueue>(environment_, *this, post);
  loader_ = std::make_unique<PictureLoader>(
      [this](PictureResult result) { ReceivePicture(std::move(result)); }, post);
  ::SetFocus(::GetDlgItem(window_, MENDORA_IDC_ADD_FILES));
}

// The controls' places in dialog units, from the client's size.
void MainDialog::Layout() {
  RECT client{};
  ::GetClientRect(window_, &client);
  RECT unit{0, 0, 4, 8};
  ::MapDialogRect(window_, &unit);
  if (unit.right <= 0 || unit.bottom <= 0) return;
  // The client in dialog units.
  const int w = client.right * 4 / unit.right;
  const int h = client.bottom * 8 / unit.bottom;
  HDWP places = ::BeginDeferWindowPos(20);
  const auto place = [&](int id, int x, int y, int cx, int cy) {
    RECT r{x, y, x + std::max(cx, 1), y + std::max(cy, 1)};
    ::MapDialogRect(window_, &r);
    places = ::DeferWindowPos(places, ::GetDlgItem(window_, id), nullptr, r.left, r.top,
                              r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  // A button as wide as its text needs (at least `least`), a check box or
  // a radio button with room for its box.
  const auto fit = [&](int id, int least, int box = 0) {
    HWND control = ::GetDlgItem(window_, id);
    std::wstring text = ControlText(control);
    text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
    HDC dc = ::GetDC(control);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return std::max(least, static_cast<int>(extent.cx * 4 / unit.right) + 12 + box);
  };
  const int m = 7;
  const int buttons = std::max(fit(MENDORA_IDC_ADD_FILES, 64), fit(MENDORA_IDC_ADD_FOLDER, 64));
  const int left = w - m - buttons;
  // The details picture beside the output area, at its own size in pixels.
  const int pictureWidth = (DetailsPictureSize().cx * 4 + unit.right - 1) / unit.right;
  const int pictureHeight = (DetailsPictureSize().cy * 8 + unit.bottom - 1) / unit.bottom;
  const int band = std::max(58, pictureHeight);
  const int output = left - 4 - m - (detailsShown_ ? pictureWidth + 4 : 0);
  place(MENDORA_IDC_OUTPUT, m, m, output, band);
  {
    RECT at{m + output + 4, m, m + output + 4, m};
    ::MapDialogRect(window_, &at);
    places = ::DeferWindowPos(places, ::GetDlgItem(window_, MENDORA_IDC_PICTURE), nullptr, at.left,
                              at.top, DetailsPictureSize().cx, DetailsPictureSize().cy,
                              SWP_NOZORDER | SWP_NOACTIVATE);
  }
  place(MENDORA_IDC_ADD_FILES, left, m, buttons, 14);
  place(MENDORA_IDC_ADD_FOLDER, left, m + 18, buttons, 14);
  int y = m + band + 4;
  const int saveTo = fit(MENDORA_IDC_SAVE_TO, 80);
  place(MENDORA_IDC_SAVE_TO, m, y, saveTo, 14);
  place(MENDORA_IDC_AGAIN, m + saveTo + 6, y + 2, w - 2 * m - saveTo - 6, 10);
  y += 17;
  const int beside = fit(MENDORA_IDC_BESIDE, 60, 12);
  place(MENDORA_IDC_BESIDE, m, y, beside, 10);
  place(MENDORA_IDC_IN_FOLDER, m + beside + 4, y, w - 2 * m - beside - 4, 10);
  y += 14;
  place(MENDORA_IDC_IN_HAND, m, y + 1, (w - 2 * m) / 2 - 2, 8);
  place(MENDORA_IDC_PROGRESS, w / 2 + 2, y, w / 2 - m - 2, 10);
  y += 14;
  const int problems = fit(MENDORA_IDC_PROBLEMS, 60, 12);
  const int clear = fit(MENDORA_IDC_CLEAR, 50);
  const int next = fit(MENDORA_IDC_NEXT_PROBLEM, 50);
  place(MENDORA_IDC_PROBLEMS, m, y, problems, 10);
  place(MENDORA_IDC_COUNTS, m + problems + 4, y + 1, w - 2 * m - problems - next - clear - 12, 8);
  place(MENDORA_IDC_NEXT_PROBLEM, w - m - clear - 4 - next, y - 2, next, 14);
  place(MENDORA_IDC_CLEAR, w - m - clear, y - 2, clear, 14);
  y += 14;
  const int foot = h - m - 14;
  const int status = foot - 12;
  place(MENDORA_IDC_LIST, m, y, w - 2 * m, status - 3 - y);
  place(MENDORA_IDC_STATUS, m, status, w - 2 * m, 8);
  int x = m;
  for (const int id : {MENDORA_IDC_REPAIR, MENDORA_IDC_OPEN_FOLDER, MENDORA_IDC_SHOW_LOG}) {
    const int width = fit(id, id == MENDORA_IDC_REPAIR ? 80 : 64);
    place(id, x, foot, width, 14);
    if (::IsWindowVisible(::GetDlgItem(window_, id)) || id != MENDORA_IDC_REPAIR) x += width + 4;
  }
  const int close = fit(IDCANCEL, 50);
  place(IDCANCEL, w - m - close, foot, close, 14);
  ::EndDeferWindowPos(places);
  ::InvalidateRect(window_, nullptr, TRUE);
}

INT_PTR MainDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kEventMessage:
      TakeEvent(lParam, true);
      return TRUE;
    case WM_COMMAND:
      Command(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == MENDORA_IDM_ABOUT) {
        ShowAboutBox(window_, icon_, smallIcon_, language_, hooks_.aboutOpened);
        ::SetWindowLongPtrW(window_, DWLP_MSGRESULT, 0);
        return TRUE;
      }
      return FALSE;
    case WM_DROPFILES:
      Dropped(reinterpret_cast<HDROP>(wParam));
      return TRUE;
    case WM_QUERYDRAGICON:
      ::SetWindowLongPtrW(window_, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(icon_));
      return TRUE;
    case WM_PAINT:
      if (::IsIconic(window_)) {
        // Minimised: the icon in the middle of the client area.
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(window_, &paint);
        ::SendMessageW(window_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        RECT client{};
        ::GetClientRect(window_, &client);
        const int x = (client.right - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
        const int y = (client.bottom - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
        ::DrawIcon(dc, x, y, icon_);
        ::EndPaint(window_, &paint);
        return TRUE;
      }
      return FALSE;
    case WM_GETMINMAXINFO:
      if (minimum_.cx > 0) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = {minimum_.cx, minimum_.cy};
        return TRUE;
      }
      return FALSE;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) Layout();
      return TRUE;
    case 0x02E0: {  // WM_DPICHANGED: moved to a monitor of another scale
      const int dpi = HIWORD(wParam);
      if (dpi <= 0 || dpi_ <= 0) return FALSE;
      minimum_ = {::MulDiv(minimum_.cx, dpi, dpi_), ::MulDiv(minimum_.cy, dpi, dpi_)};
      dpi_ = dpi;
      if (font_ != nullptr) {
        HFONT old = font_;
        font_ = FitDialogFont(window_, dpi);
        ::DeleteObject(old);
      }
      // The pictures at the new scale: the list's images made again, every
      // picture asked for again at its new size.
      HWND list = ::GetDlgItem(window_, MENDORA_IDC_LIST);
      HIMAGELIST old = images_;
      BuildImages();
      ListView_SetImageList(list, images_, LVSIL_SMALL);
      if (old != nullptr) ImageList_Destroy(old);  // shared: the list destroys none
      ForgetPictures();
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      Layout();
      ShowDetails();
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header->idFrom != MENDORA_IDC_LIST) return FALSE;
      if (header->code == LVN_GETDISPINFOW) {
        FillItem(*reinterpret_cast<NMLVDISPINFOW*>(lParam));
      } else if (header->code == LVN_COLUMNCLICK) {
        const int column = reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem;
        sortDown_ = column == sortColumn_ ? !sortDown_ : column == kStatus;
        sortColumn_ = column;
        Reshow();
      } else if (header->code == LVN_ITEMCHANGED) {
        ShowDetails();
      } else if (header->code == NM_DBLCLK) {
        const int item = reinterpret_cast<NMITEMACTIVATE*>(lParam)->iItem;
        if (item >= 0 && static_cast<std::size_t>(item) < shown_.size() &&
            shown_[static_cast<std::size_t>(item)].second >= 0) {
          OpenRow(true);
        }
      }
      return TRUE;
    }
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wParam) != ::GetDlgItem(window_, MENDORA_IDC_LIST)) return FALSE;
      ShowRowMenu({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, lParam == -1);
      return TRUE;
    case WM_CLOSE:
      CloseAsked();
      return TRUE;
    case WM_DESTROY: {
      // The worker reports to this window: it ends first, after the file in
      // hand; what it posted since is dropped unrun. So is the loader.
      loader_.reset();
      queue_.reset();
      MSG left;
      while (::PeekMessageW(&left, window_, kEventMessage, kEventMessage, PM_REMOVE)) {
        TakeEvent(left.lParam, false);
      }
      if (font_ != nullptr) ::DeleteObject(font_);
      font_ = nullptr;
      window_ = nullptr;
      if (quitWithWindow_) ::PostQuitMessage(0);
      return FALSE;
    }
    default:
      return FALSE;
  }
}

bool MainDialog::PreTranslate(MSG& message) {
  if (window_ == nullptr) return false;
  if (message.hwnd != window_ && !::IsChild(window_, message.hwnd)) return false;
  if (message.message == WM_KEYDOWN && message.wParam == VK_F8) {
    SelectNextProblem();
    return true;
  }
  if (message.hwnd == ::GetDlgItem(window_, MENDORA_IDC_LIST)) {
    const bool control = ::GetKeyState(VK_CONTROL) < 0;
    const bool shift = ::GetKeyState(VK_SHIFT) < 0;
    if (message.message == WM_KEYDOWN && message.wParam == 'C' && control && !shift) {
      CopyPaths();
      return true;
    }
    // The menu key and Shift+F10: the selected row's menu, once.
    if ((message.message == WM_KEYDOWN || message.message == WM_KEYUP) &&
        message.wParam == VK_APPS) {
      if (message.message == WM_KEYDOWN) ShowRowMenu({}, true);
      return true;
    }
    if ((message.message == WM_SYSKEYDOWN || message.message == WM_SYSKEYUP) &&
        message.wParam == VK_F10 && shift) {
      if (message.message == WM_SYSKEYDOWN) ShowRowMenu({}, true);
      return true;
    }
  }
  if (message.message == WM_KEYDOWN || message.message == WM_CHAR) {
    // Escape never closes the window; Enter presses only a focused button.
    if (message.wParam == VK_ESCAPE) return true;
    if (message.wParam == VK_RETURN) {
      wchar_t name[16] = {};
      ::GetClassNameW(::GetFocus(), name, 16);
      if (_wcsicmp(name, L"Button") != 0) return true;
    }
  }
  return ::IsDialogMessageW(window_, &message) != FALSE;
}

void MainDialog::Command(int id, int code) {
  if (code != BN_CLICKED) return;
  switch (id) {
    case IDCANCEL:
      if (BatchPending()) {
        Stop();
      } else {
        CloseAsked();
      }
      break;
    case MENDORA_IDC_ADD_FILES:
      AddFiles();
      break;
    case MENDORA_IDC_ADD_FOLDER:
      AddFolder();
      break;
    case MENDORA_IDC_SAVE_TO:
      ChooseOutputFolder();
      break;
    case MENDORA_IDC_BESIDE:
      intoOutputFolder_ = false;
      SaveDestination();
      break;
    case MENDORA_IDC_IN_FOLDER:
      intoOutputFolder_ = !outputFolder_.empty();
      SaveDestination();
      break;
    case MENDORA_IDC_PROBLEMS:
      problemsOnly_ = ::IsDlgButtonChecked(window_, MENDORA_IDC_PROBLEMS) == BST_CHECKED;
      Reshow();
      break;
    case MENDORA_IDC_NEXT_PROBLEM:
      SelectNextProblem();
      break;
    case MENDORA_IDC_CLEAR:
      book_.ClearEnded();
      ForgetPictures();
      Reshow();
      UpdateCounts();
      ::EnableWindow(::GetDlgItem(window_, MENDORA_IDC_CLEAR), book_.GroupCount() > 0);
      ShowDetails();
      break;
    case MENDORA_IDC_REPAIR: {
      ShowControl(MENDORA_IDC_REPAIR, false);
      std::vector<std::filesystem::path> paths = view_.TakeRepairOffer();
      if (!paths.empty()) {
        view_.Submitted();
        (void)queue_->Submit(std::move(paths), JobMode::kRepair, Choices());
      }
      break;
    }
    case MENDORA_IDC_OPEN_FOLDER:
      OpenFolder();
      break;
    case MENDORA_IDC_SHOW_LOG:
      ShowLog();
      break;
    default:
      break;
  }
}

void MainDialog::Dropped(HDROP drop) {
  std::vector<std::filesystem::path> paths;
  const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // Each path whole, however long.
    const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
    if (length == 0) continue;
    std::wstring path(length + 1, L'\0');
    const UINT got = ::DragQueryFileW(drop, i, path.data(), length + 1);
    path.resize(got);
    paths.emplace_back(path);
  }
  ::DragFinish(drop);
  QueueDrop(std::move(paths));
}

void MainDialog::QueueDrop(std::vector<std::filesystem::path> paths) {
  if (paths.empty() || queue_ == nullptr) return;
  view_.Submitted();
  const std::size_t waiting = queue_->Submit(std::move(paths), JobMode::kRepair, Choices());
  if (waiting > 0) SetText(MENDORA_IDC_STATUS, Wide(WaitingText(language_, waiting)));
}

void MainDialog::CheckFirst(std::vector<std::filesystem::path> paths) {
  if (paths.empty() || queue_ == nullptr) return;
  view_.Submitted();
  (void)queue_->Submit(std::move(paths), JobMode::kCheckThenRepair, {});
}

std::size_t MainDialog::WaitingDrops() const { return view_.WaitingDrops(); }

int MainDialog::Ask(const std::wstring& text, UINT type) {
  if (hooks_.box) return hooks_.box(text, type);
  return ::MessageBoxW(window_, text.c_str(), Wide(kProductTitle).c_str(), type);
}

void MainDialog::CloseAsked() {
  if (!BatchPending()) {
    ::DestroyWindow(window_);
    return;
  }
  if (closeAfterBatch_) return;
  if (Ask(LoadText(language_, MessageId::kStopAndClose), MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  // The batch may have ended while the question was open: then there is
  // nothing to stop, and the answer closes the window now.
  if (!BatchPending()) {
    ::DestroyWindow(window_);
    return;
  }
  closeAfterBatch_ = true;
  view_.Cancelled(queue_->CancelQueued());
  RequestStop();
}

void MainDialog::RequestStop() {
  if (!queue_->RequestStop()) return;
  view_.StopRequested();
  ::EnableWindow(::GetDlgItem(window_, IDCANCEL), FALSE);  // asked once
  SetText(MENDORA_IDC_IN_HAND, Wide(view_.InHandLine()));
}

void MainDialog::Stop() {
  RequestStop();
  const std::size_t waiting = WaitingDrops();
  const std::uint64_t stopped = view_.RunningJob();
  if (waiting > 0 &&
      Ask(Wide(DropWaitingTooText(language_, waiting)), MB_YESNO | MB_ICONQUESTION) == IDYES) {
    view_.Cancelled(queue_->CancelQueued());
    if (view_.RunningJob() != stopped) RequestStop();
    if (!view_.Stopping()) SetText(MENDORA_IDC_STATUS, {});
  }
}

// ---- adding work and where the copies go -------------------------------------

namespace {

// The system's file dialog: several raw files, or one folder.
std::vector<std::filesystem::path> PickWithDialog(HWND owner, Language language, bool folder) {
  std::vector<std::filesystem::path> paths;
  IFileOpenDialog* dialog = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog)))) {
    return paths;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
  options |= folder ? FOS_PICKFOLDERS : FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST;
  dialog->SetOptions(options);
  dialog->SetTitle(LoadText(language, folder ? MessageId::kAddFolder : MessageId::kAddFiles).c_str());
  const std::wstring raw = LoadText(language, MessageId::kFileFilter);
  const std::wstring all = LoadText(language, MessageId::kAllFiles);
  const COMDLG_FILTERSPEC filters[] = {{raw.c_str(), L"*.zef;*.zem"}, {all.c_str(), L"*.*"}};
  if (!folder) dialog->SetFileTypes(2, filters);
  if (SUCCEEDED(dialog->Show(owner))) {
    IShellItemArray* items = nullptr;
    if (SUCCEEDED(dialog->GetResults(&items))) {
      DWORD count = 0;
      items->GetCount(&count);
      for (DWORD i = 0; i < count; ++i) {
        IShellItem* item = nullptr;
        if (FAILED(items->GetItemAt(i, &item))) continue;
        PWSTR name = nullptr;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &name))) {
          paths.emplace_back(name);
          ::CoTaskMemFree(name);
        }
        item->Release();
      }
      items->Release();
    }
  }
  dialog->Release();
  return paths;
}

}  // namespace

void MainDialog::AddFiles() { QueueDrop(PickWithDialog(window_, language_, false)); }

void MainDialog::AddFolder() {
  std::vector<std::filesystem::path> folder = PickWithDialog(window_, language_, true);
  if (folder.size() > 1) folder.resize(1);
  QueueDrop(std::move(folder));
}

void MainDialog::ChooseOutputFolder() {
  std::filesystem::path folder;
  if (hooks_.chooseFolder) {
    folder = hooks_.chooseFolder();
  } else {
    const std::vector<std::filesystem::path> chosen = PickWithDialog(window_, language_, true);
    if (!chosen.empty()) folder = chosen.front();
  }
  if (folder.empty() || !folder.is_absolute()) return;
  outputFolder_ = folder;
  intoOutputFolder_ = true;
  SaveDestination();
  ShowDestination();
}

void MainDialog::SaveDestination() const {
  (void)SaveCopiesChoice(settingsKey_, {outputFolder_, intoOutputFolder_});
}

void MainDialog::ShowDestination() {
  SetText(MENDORA_IDC_IN_FOLDER, PathForPeople(outputFolder_));
  ShowControl(MENDORA_IDC_IN_FOLDER, !outputFolder_.empty());
  ::CheckRadioButton(window_, MENDORA_IDC_BESIDE, MENDORA_IDC_IN_FOLDER,
                     intoOutputFolder_ ? MENDORA_IDC_IN_FOLDER : MENDORA_IDC_BESIDE);
}

RepairChoices MainDialog::Choices() const {
  RepairChoices choices;
  if (intoOutputFolder_) choices.outputFolder = outputFolder_;
  choices.repairAgain = ::IsDlgButtonChecked(window_, MENDORA_IDC_AGAIN) == BST_CHECKED;
  return choices;
}

void MainDialog::SetText(int id, const std::wstring& text) {
  ::SetDlgItemTextW(window_, id, text.c_str());
}

void MainDialog::SetButton(int id, MessageId text, wchar_t at) {
  SetText(id, WithAltKey(language_, LoadText(language_, text), at));
}

void MainDialog::ShowControl(int id, bool shown) {
  ::ShowWindow(::GetDlgItem(window_, id), shown ? SW_SHOWNA : SW_HIDE);
}

void MainDialog::UpdateClose() {
  const bool stop = BatchPending();
  SetButton(IDCANCEL, stop ? MessageId::kStop : MessageId::kClose, stop ? L't' : L'C');
  if (minimum_.cx > 0) Layout();
}

// ---- the list -------------------------------------------------------------------

void MainDialog::BuildColumns() {
  HWND list = ::GetDlgItem(window_, MENDORA_IDC_LIST);
  ListView_SetExtendedListViewStyle(list,
                                    LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_SUBITEMIMAGES);
  const struct {
    MessageId title;
    int width;
  } columns[kColumns] = {{MessageId::kColumnStatus, 60},
                         {MessageId::kColumnFile, 70},
                         {MessageId::kColumnFolder, 60},
                         {MessageId::kColumnOutcome, 120},
                         {MessageId::kColumnCopy, 70}};
  for (int c = 0; c < kColumns; ++c) {
    std::wstring title = LoadText(language_, columns[c].title);
    RECT width{0, 0, columns[c].width, 0};
    ::MapDialogRect(window_, &width);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = title.data();
    column.cx = width.right;
    column.iSubItem = c;
    ListView_InsertColumn(list, c, &column);
  }
  BuildImages();
  ListView_SetImageList(list, images_, LVSIL_SMALL);
}

// The list's images, all of the rows' pictures' size: the kinds' icons,
// the plain file icon and a blank, each centred.
void MainDialog::BuildImages() {
  images_ = ImageList_Create(RowPictureSize().cx, RowPictureSize().cy, ILC_COLOR32, 16, 16);
  const int edge = std::min(IconEdge(SM_CXSMICON), static_cast<int>(RowPictureSize().cy));
  const auto add = [&](HICON icon) {
    HBITMAP bitmap = IconBitmap(icon, edge, RowPictureSize(), 32);
    ImageList_Add(images_, bitmap, nullptr);
    if (bitmap != nullptr) ::DeleteObject(bitmap);
  };
  // By row kind: good (the program's own icon), skipped, needs repair, failed.
  for (const LPCWSTR icon : {IDI_APPLICATION, IDI_INFORMATION, IDI_WARNING, IDI_ERROR}) {
    HICON image = static_cast<HICON>(::LoadImageW(nullptr, icon, IMAGE_ICON, edge, edge, LR_SHARED));
    add(icon == IDI_APPLICATION ? smallIcon_ : image);
  }
  // A raw file's icon as the shell shows it, small here, large in the details.
  SHFILEINFOW file{};
  ::SHGetFileInfoW(L".zef", FILE_ATTRIBUTE_NORMAL, &file, sizeof(file),
                   SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
  add(file.hIcon);
  if (file.hIcon != nullptr) ::DestroyIcon(file.hIcon);
  file = {};
  ::SHGetFileInfoW(L".zef", FILE_ATTRIBUTE_NORMAL, &file, sizeof(file),
                   SHGFI_ICON | SHGFI_LARGEICON | SHGFI_USEFILEATTRIBUTES);
  if (plainIcon_ != nullptr) ::DestroyIcon(plainIcon_);
  plainIcon_ = file.hIcon;
  add(nullptr);
}

std::wstring MainDialog::CellText(int group, int row, int column) const {
  if (!book_.HasGroup(group)) return {};
  const ResultGroup& g = book_.Group(group);
  const ResultRow* r = book_.RowAt(group, row);
  if (r == nullptr) {
    switch (column) {
      case kStatus:
        return ClockText(g.started);
      case kName:
        return PathForPeople(g.folder);
      case kOutcome:
        return Wide(g.state);
      case kCopy:
        return PathForPeople(g.runLog.filename());
      default:
        return {};
    }
  }
  switch (column) {
    case kStatus:
      return LoadText(language_, KindWord(r->kind));
    case kName:
      return PathForPeople(r->note && r->path.filename().empty() ? r->path : r->path.filename());
    case kFolder:
      return PathForPeople(ResultBook::RelativeFolder(r->path, g.folder));
    case kOutcome:
      return Wide(r->text);
    case kCopy:
      return PathForPeople(r->output.filename());
    default:
      return {};
  }
}

void MainDialog::FillItem(NMLVDISPINFOW& info) const {
  LVITEMW& item = info.item;
  if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= shown_.size()) return;
  const auto [group, row] = shown_[static_cast<std::size_t>(item.iItem)];
  if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0) {
    const std::wstring text = CellText(group, row, item.iSubItem);
    lstrcpynW(item.pszText, text.c_str(), item.cchTextMax);
  }
  if ((item.mask & LVIF_IMAGE) != 0) {
    const ResultRow* r = book_.RowAt(group, row);
    item.iImage = I_IMAGENONE;
    if (r != nullptr && item.iSubItem == kStatus) item.iImage = static_cast<int>(r->kind);
    if (r != nullptr && item.iSubItem == kName) item.iImage = ImageOf(*r);
  }
  if ((item.mask & LVIF_INDENT) != 0) item.iIndent = row < 0 ? 0 : 1;
}

void MainDialog::Reshow() {
  const std::pair<int, int> selected = Selected();
  shown_.clear();
  for (int group = 0; group < book_.GroupCount(); ++group) {
    // Each batch's heading is a row of its own: the list is virtual
    // (LVS_OWNERDATA), and a virtual list view has no group view.
    shown_.emplace_back(group, -1);
    std::vector<int> rows;
    const ResultGroup& g = book_.Group(group);
    for (int row = 0; row < static_cast<int>(g.rows.size()); ++row) {
      if (problemsOnly_ && !IsProblem(g.rows[static_cast<std::size_t>(row)].kind)) continue;
      rows.push_back(row);
    }
    if (sortColumn_ >= 0) {
      // Each row's key made once, not at every comparison.
      std::vector<std::wstring> keys(g.rows.size());
      if (sortColumn_ != kStatus) {
        for (const int row : rows) keys[static_cast<std::size_t>(row)] = CellText(group, row, sortColumn_);
      }
      std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        int order = 0;
        if (sortColumn_ == kStatus) {
          order = StatusOrder(g.rows[static_cast<std::size_t>(a)]) -
                  StatusOrder(g.rows[static_cast<std::size_t>(b)]);
        } else {
          order = _wcsicmp(keys[static_cast<std::size_t>(a)].c_str(),
                           keys[static_cast<std::size_t>(b)].c_str());
        }
        return sortDown_ ? order > 0 : order < 0;
      });
    }
    for (const int row : rows) shown_.emplace_back(group, row);
  }
  HWND list = ::GetDlgItem(window_, MENDORA_IDC_LIST);
  ListView_SetItemCountEx(list, static_cast<int>(shown_.size()), LVSICF_NOSCROLL);
  const auto again = std::find(shown_.begin(), shown_.end(), selected);
  if (selected.first >= 0 && again != shown_.end()) {
    const int at = static_cast<int>(again - shown_.begin());
    ListView_SetItemState(list, at, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  ::InvalidateRect(list, nullptr, FALSE);
}

std::pair<int, int> MainDialog::Selected() const {
  HWND list = ::GetDlgItem(window_, MENDORA_IDC_LIST);
  // The focused row when it is selected, else the first selected.
  int at = ListView_GetNextItem(list, -1, LVNI_FOCUSED);
  if (at < 0 || (ListView_GetItemState(list, at, LVIS_SELECTED) & LVIS_SELECTED) == 0) {
    at = ListView_GetNextItem(list, -1, LVNI_SELECTED);
  }
  if (at < 0 || static_cast<std::size_t>(at) >= shown_.size()) return {-1, -1};
  return shown_[static_cast<std::size_t>(at)];
}

// The output area: the selected batch's output, or the selected file's
// lines and details; with nothing selected, the running or last batch's.
void MainDialog::ShowDetails() {
  auto [group, row] = Selected();
  if (group < 0) {
    group = RunningGroup() >= 0 ? RunningGroup() : book_.GroupCount() - 1;
    row = -1;
  }
  if (!book_.HasGroup(group)) {
    ShowDetailsPicture(nullptr);
    return;
  }
  const ResultRow* r = book_.RowAt(group, row);
  ShowDetailsPicture(r);
  std::string text;
  if (r == nullptr) {
    text = book_.Group(group).text;
  } else {
    text = DetailsText(language_, *r);
  }
  const std::wstring shown = WindowText(text);
  HWND output = ::GetDlgItem(window_, MENDORA_IDC_OUTPUT);
  if (ControlText(output) != shown) {
    ::SetWindowTextW(output, shown.c_str());
    // The end in sight while a batch writes.
    ::SendMessageW(output, EM_SETSEL, static_cast<WPARAM>(shown.size()),
                   static_cast<LPARAM>(shown.size()));
    ::SendMessageW(output, EM_SCROLLCARET, 0, 0);
  }
}

void MainDialog::UpdateCounts() {
  const auto& counts = book_.Counts();
  SetText(MENDORA_IDC_COUNTS,
          book_.GroupCount() == 0
              ? std::wstring()
              : Wide(KindCountsText(language_, counts[0], counts[1], counts[2], counts[3])));
}

void MainDialog::OpenFolder() {
  auto [group, row] = Selected();
  std::filesystem::path folder;
  std::filesystem::path select;
  if (group >= 0) {
    folder = book_.CopiesFolder(group, row);
    const ResultRow* r = book_.RowAt(group, row);
    if (r != nullptr && !r->note) select = r->output.empty() ? r->path : r->output;
  } else if (!view_.LastLog().empty()) {
    folder = view_.LastLog().parent_path();
    select = view_.LastLog();
  }
  Reveal(folder, select);
}

// Explorer on `folder` with `select` selected (empty: the folder alone).
void MainDialog::Reveal(const std::filesystem::path& folder, const std::filesystem::path& select) {
  if (folder.empty()) return;
  if (hooks_.open) {
    hooks_.open(folder, select);
    return;
  }
  const std::wstring arguments =
      select.empty() ? L"\"" + folder.wstring() + L"\"" : L"/select,\"" + select.wstring() + L"\"";
  const auto opened = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(window_, L"open", L"explorer.exe", arguments.c_str(), nullptr, SW_SHOWNORMAL));
  if (opened <= 32) {
    Ask(Wide(NothingOpensText(language_, PathText(folder))), MB_OK | MB_ICONWARNING);
  }
}

void MainDialog::ShowLog() {
  auto [group, row] = Selected();
  std::filesystem::path log = group >= 0 ? book_.Group(group).runLog : view_.LastLog();
  if (log.empty()) log = view_.LastLog();
  OpenPath(log);
}

// `path` opened as Explorer opens it: a file with its program, a folder.
void MainDialog::OpenPath(const std::filesystem::path& path) {
  if (path.empty()) return;
  if (hooks_.open) {
    hooks_.open(path, {});
    return;
  }
  const auto opened = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(window_, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (opened <= 32) Ask(Wide(NothingOpensText(language_, PathText(path))), MB_OK | MB_ICONWARNING);
}

// ---- a row's actions -------------------------------------------------------------

std::vector<std::pair<int, int>> MainDialog::SelectedPlaces() const {
  std::vector<std::pair<int, int>> places;
  HWND list = ::GetDlgItem(window_, MENDORA_IDC_LIST);
  for (int at = ListView_GetNextItem(list, -1, LVNI_SELECTED);
       at >= 0 && static_cast<std::size_t>(at) < shown_.size();
       at = ListView_GetNextItem(list, at, LVNI_SELECTED)) {
    places.push_back(shown_[static_cast<std::size_t>(at)]);
  }
  return places;
}

bool MainDialog::MayRepairAgain() const {
  for (const auto& [group, row] : SelectedPlaces()) {
    const ResultRow* r = book_.RowAt(group, row);
    if (r != nullptr && !r->note && CanRepairAgain(r->outcome)) return true;
  }
  return false;
}

// The list's menu at `at` (screen), or from the keyboard under the
// selected row.
void MainDialog::ShowRowMenu(POINT at, bool fromKeyboard) {
  HWND list = ::GetDlgItem(window_, MENDORA_IDC_LIST);
  const bool row = Selected().first >= 0;
  if (fromKeyboard) {
    at = {0, 0};
    RECT item{};
    const int selected = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    if (selected >= 0 && ListView_GetItemRect(list, selected, &item, LVIR_LABEL)) {
      at = {item.left, item.bottom};
    }
    ::ClientToScreen(list, &at);
  }
  HMENU menu = ::CreatePopupMenu();
  if (menu == nullptr) return;
  const auto add = [&](UINT id, MessageId text, wchar_t key, bool enabled) {
    const std::wstring shown = WithAltKey(language_, LoadText(language_, text), key);
    ::AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), id, shown.c_str());
  };
  add(MENDORA_IDM_SHOW_IN_FOLDER, MessageId::kShowInFolder, L'S', row);
  add(MENDORA_IDM_OPEN, MessageId::kOpen, L'O', row);
  add(MENDORA_IDM_COPY_PATH, MessageId::kCopyPath, L'C', row);
  add(MENDORA_IDM_REPAIR_AGAIN, MessageId::kRepairRowAgain, L'R', MayRepairAgain());
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  add(MENDORA_IDM_ADD_FILES, MessageId::kAddFiles, L'F', true);
  add(MENDORA_IDM_ADD_FOLDER, MessageId::kAddFolder, L'd', true);
  // What a double-click does, in bold.
  if (row) ::SetMenuDefaultItem(menu, MENDORA_IDM_SHOW_IN_FOLDER, FALSE);
  const int chosen = hooks_.menu ? hooks_.menu(menu)
                                 : static_cast<int>(::TrackPopupMenu(
                                       menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                       at.x, at.y, 0, window_, nullptr));
  ::DestroyMenu(menu);
  switch (chosen) {
    case MENDORA_IDM_SHOW_IN_FOLDER:
      OpenRow(true);
      break;
    case MENDORA_IDM_OPEN:
      OpenRow(false);
      break;
    case MENDORA_IDM_COPY_PATH:
      CopyPaths();
      break;
    case MENDORA_IDM_REPAIR_AGAIN:
      RepairRowsAgain();
      break;
    case MENDORA_IDM_ADD_FILES:
      AddFiles();
      break;
    case MENDORA_IDM_ADD_FOLDER:
      AddFolder();
      break;
    default:
      break;
  }
}

// Opens what the selected row names: its file (the repaired copy, else the
// original) or, with `folder`, Explorer on its folder with it selected; a
// group's folder for a group's row, a note's folder for a note.
void MainDialog::OpenRow(bool folder) {
  const auto [group, row] = Selected();
  if (!book_.HasGroup(group)) return;
  const ResultRow* r = book_.RowAt(group, row);
  if (r == nullptr) {
    if (folder) {
      Reveal(book_.Group(group).folder, {});
    } else {
      OpenPath(book_.Group(group).folder);
    }
    return;
  }
  const std::filesystem::path& file = r->output.empty() ? r->path : r->output;
  if (r->note) {
    folder ? Reveal(file, {}) : OpenPath(file);
  } else if (folder) {
    Reveal(file.parent_path(), file);
  } else {
    OpenPath(file);
  }
}

// The selected rows' full paths, one a line (a group's: its folder).
void MainDialog::CopyPaths() {
  std::wstring text;
  for (const auto& [group, row] : SelectedPlaces()) {
    if (!book_.HasGroup(group)) continue;
    const ResultRow* r = book_.RowAt(group, row);
    if (!text.empty()) text += L"\r\n";
    text += PathForPeople(r != nullptr ? r->path : book_.Group(group).folder);
  }
  if (text.empty() || !::OpenClipboard(window_)) return;
  ::EmptyClipboard();
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes); memory != nullptr) {
    if (void* to = ::GlobalLock(memory); to != nullptr) {
      std::memcpy(to, text.c_str(), bytes);
      ::GlobalUnlock(memory);
      if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr) ::GlobalFree(memory);
    } else {
      ::GlobalFree(memory);
    }
  }
  ::CloseClipboard();
}

// The selected files a repair could write a copy of, queued again with
// Repair Again chosen.
void MainDialog::RepairRowsAgain() {
  std::vector<std::filesystem::path> paths;
  for (const auto& [group, row] : SelectedPlaces()) {
    const ResultRow* r = book_.RowAt(group, row);
    if (r != nullptr && !r->note && CanRepairAgain(r->outcome)) paths.push_back(r->path);
  }
  if (paths.empty() || queue_ == nullptr) return;
  RepairChoices choices = Choices();
  choices.repairAgain = true;
  view_.Submitted();
  const std::size_t waiting = queue_->Submit(std::move(paths), JobMode::kRepair, std::move(choices));
  if (waiting > 0) SetText(MENDORA_IDC_STATUS, Wide(WaitingText(language_, waiting)));
}

// Selects the next row with a problem after the focused one (from the top
// when none is), from the top again after the last.
void MainDialog::SelectNextProblem() {
  if (shown_.empty()) return;
  HWND list = ::GetDlgItem(window_, MENDORA_IDC_LIST);
  const int focused = ListView_GetNextItem(list, -1, LVNI_FOCUSED);
  const std::size_t from = focused >= 0 && static_cast<std::size_t>(focused) < shown_.size()
                               ? static_cast<std::size_t>(focused)
                               : shown_.size() - 1;
  for (std::size_t step = 1; step <= shown_.size(); ++step) {
    const std::size_t at = (from + step) % shown_.size();
    const ResultRow* r = book_.RowAt(shown_[at].first, shown_[at].second);
    if (r == nullptr || !IsProblem(r->kind)) continue;
    const int item = static_cast<int>(at);
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
    ListView_SetItemState(list, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list, item, FALSE);
    return;
  }
}

// ---- pictures -------------------------------------------------------------------

void MainDialog::WantPicture(const ResultRow& row) {
  const std::optional<RowPicture> picture = PictureFor(row);
  if (!picture || loader_ == nullptr) return;
  if (!pictures_.emplace(std::make_pair(picture->path, picture->kind), -1).second) return;
  loader_->Request({0, picture->path, picture->kind,
                    {static_cast<std::uint32_t>(RowPictureSize().cx),
                     static_cast<std::uint32_t>(RowPictureSize().cy)}});
}

int MainDialog::ImageOf(const ResultRow& row) const {
  const std::optional<RowPicture> picture = PictureFor(row);
  if (!picture) return kBlankImage;
  const auto found = pictures_.find(std::make_pair(picture->path, picture->kind));
  return found == pictures_.end() || found->second < 0 ? kBlankImage : found->second;
}

bool MainDialog::PictureArrived(int group, int row) const {
  const ResultRow* r = book_.RowAt(group, row);
  if (r == nullptr) return false;
  const std::optional<RowPicture> picture = PictureFor(*r);
  if (!picture) return false;
  const auto found = pictures_.find(std::make_pair(picture->path, picture->kind));
  return found != pictures_.end() && found->second >= 0;
}

// The picture beside the details: blank while it is decoded, then the
// picture, or the plain icon when the file has none; hidden for a row that
// has none to have.
void MainDialog::ShowDetailsPicture(const ResultRow* row) {
  const std::optional<RowPicture> picture = row != nullptr ? PictureFor(*row) : std::nullopt;
  if (!picture) {
    detailsWanted_.reset();
    if (detailsShown_) {
      detailsShown_ = false;
      ShowControl(MENDORA_IDC_PICTURE, false);
      Layout();
    }
    return;
  }
  if (!detailsWanted_ || detailsWanted_->path != picture->path ||
      detailsWanted_->kind != picture->kind) {
    detailsWanted_ = picture;
    ++detailsId_;
    if (loader_ != nullptr) {
      loader_->Request({detailsId_, picture->path, picture->kind,
                        {static_cast<std::uint32_t>(DetailsPictureSize().cx),
                         static_cast<std::uint32_t>(DetailsPictureSize().cy)}},
                       true);
    }
    SetDetailsBitmap(IconBitmap(nullptr, 0, DetailsPictureSize(), 24));
  }
  if (!detailsShown_) {
    detailsShown_ = true;
    ShowControl(MENDORA_IDC_PICTURE, true);
    Layout();
  }
}

void MainDialog::SetDetailsBitmap(HBITMAP bitmap) {
  if (bitmap == nullptr) return;
  const auto old = reinterpret_cast<HBITMAP>(::SendDlgItemMessageW(
      window_, MENDORA_IDC_PICTURE, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  // The control keeps the bitmap it is given (it copies none of 24 bits).
  if (old != nullptr && old != detailsBitmap_ && old != bitmap) ::DeleteObject(old);
  if (detailsBitmap_ != nullptr && detailsBitmap_ != bitmap) ::DeleteObject(detailsBitmap_);
  detailsBitmap_ = bitmap;
}

void MainDialog::ReceivePicture(PictureResult result) {
  if (window_ == nullptr) return;
  const PictureRequest& request = result.request;
  if (request.id == 0) {
    // One asked for at another scale (the monitor's changed since) is
    // asked for again, at this one.
    const SIZE size = RowPictureSize();
    if (request.box.width != static_cast<std::uint32_t>(size.cx) ||
        request.box.height != static_cast<std::uint32_t>(size.cy)) {
      return;
    }
    const auto found = pictures_.find(std::make_pair(request.path, request.kind));
    if (found == pictures_.end() || found->second >= 0) return;  // forgotten meanwhile
    found->second = kPlainImage;
    if (result.picture) {
      HBITMAP bitmap = PictureBitmap(*result.picture, RowPictureSize(), 32);
      if (bitmap != nullptr) {
        const int index = ImageList_Add(images_, bitmap, nullptr);
        ::DeleteObject(bitmap);
        if (index >= 0) found->second = index;
      }
    }
    ::InvalidateRect(::GetDlgItem(window_, MENDORA_IDC_LIST), nullptr, FALSE);
    return;
  }
  if (request.id != detailsId_) return;  // another row is selected now
  SetDetailsBitmap(result.picture ? PictureBitmap(*result.picture, DetailsPictureSize(), 24)
                                  : IconBitmap(plainIcon_, IconEdge(SM_CXICON),
                                               DetailsPictureSize(), 24));
}

// After Clear: the images of the rows that are gone go too; those of the
// rows left (a batch still running) are asked for again.
void MainDialog::ForgetPictures() {
  if (loader_ != nullptr) (void)loader_->CancelWaiting();
  pictures_.clear();
  ImageList_SetImageCount(images_, kFirstPicture);
  detailsWanted_.reset();
  for (int group = 0; group < book_.GroupCount(); ++group) {
    for (const ResultRow& row : book_.Group(group).rows) WantPicture(row);
  }
}

// ---- the queue's events -------------------------------------------------------------

void MainDialog::JobStarted(const QueuedJob& job) {
  view_.JobStarted(job);
  const bool check = job.mode != JobMode::kRepair;
  if (check) {
    // A new check withdraws the offer of the last one.
    ShowControl(MENDORA_IDC_REPAIR, false);
  }
  book_.AddGroup(job.id, check, job.paths, job.choices.outputFolder,
                 std::chrono::system_clock::now());
  Reshow();
  SetText(MENDORA_IDC_STATUS, Wide(view_.WaitingLine()));
  SetText(MENDORA_IDC_IN_HAND, Wide(view_.InHandLine()));
  ShowBar();
  ShowControl(MENDORA_IDC_PROGRESS, true);
  UpdateClose();
  ::EnableWindow(::GetDlgItem(window_, IDCANCEL), TRUE);
  ShowDetails();
}

void MainDialog::JobEnded(const JobEnd& end) {
  view_.JobEnded(end);
  ShowControl(MENDORA_IDC_PROGRESS, false);
  SetText(MENDORA_IDC_IN_HAND, Wide(view_.InHandLine()));
  if (!view_.CheckedLine().empty()) {
    SetText(MENDORA_IDC_STATUS, Wide(view_.CheckedLine()) + L"  " +
                                    ControlText(::GetDlgItem(window_, MENDORA_IDC_STATUS)));
    if (!view_.RepairOffer().empty()) {
      SetText(MENDORA_IDC_REPAIR, WithAltKey(language_, Wide(view_.RepairOfferText()), L'R'));
      ShowControl(MENDORA_IDC_REPAIR, true);
      Layout();
      ::SetFocus(::GetDlgItem(window_, MENDORA_IDC_REPAIR));
    }
  }
  UpdateClose();
  ::EnableWindow(::GetDlgItem(window_, IDCANCEL), TRUE);
  ::EnableWindow(::GetDlgItem(window_, MENDORA_IDC_CLEAR), book_.GroupCount() > 0);
  if (closeAfterBatch_) {
    view_.Cancelled(queue_->CancelQueued());
    if (queue_->Pending()) {
      RequestStop();
    } else {
      ::DestroyWindow(window_);
    }
    return;
  }
  if (end.idle && hooks_.idle) hooks_.idle();
}

void MainDialog::BatchStarted(const BatchStart& start) {
  view_.BatchStarted(start);
  const int group = RunningGroup();
  if (!start.runLog.empty()) book_.SetRunLog(group, start.runLog);
  book_.SetFolder(group, view_.DropFolder());
  Reshow();
}

void MainDialog::FolderNoted(const FolderNote& note) {
  const int group = RunningGroup();
  book_.AddNote(group, note);
  Reshow();
  UpdateCounts();
  ShowDetails();
}

void MainDialog::FileStarted(std::size_t index, const std::filesystem::path& path,
                             std::uint64_t bytes) {
  view_.FileStarted(index, path, bytes);
  SetText(MENDORA_IDC_IN_HAND, Wide(view_.InHandLine()));
}

void MainDialog::ShowBar() {
  ::SendDlgItemMessageW(window_, MENDORA_IDC_PROGRESS, PBM_SETPOS,
                        static_cast<WPARAM>(view_.BarPosition(kProgressSteps)), 0);
}

void MainDialog::FileProgress(std::size_t index, std::uint64_t done, std::uint64_t total) {
  view_.FileProgress(index, done, total);
  ShowBar();
}

void MainDialog::FileEnded(const FileReport& report) {
  view_.FileEnded(report);
  ShowBar();
  const int group = RunningGroup();
  if (const ResultRow* added = book_.RowAt(group, book_.AddFile(group, report))) WantPicture(*added);
  Reshow();
  UpdateCounts();
  ShowDetails();
  ListView_EnsureVisible(::GetDlgItem(window_, MENDORA_IDC_LIST),
                         static_cast<int>(shown_.size()) - 1, FALSE);
}

void MainDialog::RunLogFailed(const std::string& text) {
  book_.SetText(RunningGroup(), text);
  ShowDetails();
}

void MainDialog::BatchFailed(const std::string& text) {
  (void)Ask(WindowText(text), MB_OK | MB_ICONERROR);
}

void MainDialog::BatchEnded(const BatchEnd& end) {
  view_.BatchEnded(end);
  const int group = RunningGroup();
  book_.EndBatch(group, end, view_.EndedState());
  SetText(MENDORA_IDC_STATUS,
          Wide(view_.EndedStatus(book_.HasGroup(group) ? book_.Group(group).text : "")));
  if (!end.runLog.empty()) {
    ShowControl(MENDORA_IDC_OPEN_FOLDER, true);
    ShowControl(MENDORA_IDC_SHOW_LOG, true);
  }
  Reshow();
  ShowDetails();
}

}  // namespace mendora::win32
