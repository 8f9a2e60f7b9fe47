// mendora-win32-screenshots: pictures of mendora.exe's window for the
// README, taken from the screen (an X server under Wine): the window after
// a batch over the files given, and the About box, as BMP files.
//
//   mendora-win32-screenshots.exe en|ja OUTPUT_PREFIX FILE...
//
// Writes OUTPUT_PREFIX-window.bmp and OUTPUT_PREFIX-about.bmp. A tool of
// its own (win32/screenshots.sh turns the pictures into PNG), never
// installed.

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "win32/MainDialog.h"
#include "win32/ResourceIds.h"

namespace {

using mendora::win32::MainDialog;

std::wstring aboutPath;
bool aboutSaved = false;

void Pump(MainDialog& window, const std::function<bool()>& done) {
  const ULONGLONG limit = ::GetTickCount64() + 60000;
  while (!done() && ::GetTickCount64() < limit) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (!window.PreTranslate(message)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
      }
    }
    if (!done()) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

// The screen's pixels of `window`'s client area (without a window manager
// no caption is drawn), as a 24-bit BMP file.
bool Save(HWND window, const std::wstring& path) {
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT rect{};
  ::GetClientRect(window, &rect);
  ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  ::SelectObject(memory, old);
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD size = stride * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = file.bfOffBits + size;
  bool saved = false;
  if (std::FILE* out = _wfopen(path.c_str(), L"wb"); out != nullptr) {
    saved = std::fwrite(&file, sizeof(file), 1, out) == 1 &&
            std::fwrite(&info.bmiHeader, sizeof(BITMAPINFOHEADER), 1, out) == 1 &&
            std::fwrite(bits, 1, size, out) == size;
    saved = std::fclose(out) == 0 && saved;
  }
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return saved;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fputs("usage: mendora-win32-screenshots en|ja OUTPUT_PREFIX FILE...\n", stderr);
    return 2;
  }
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES |
                                          ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  mendora::BatchEnvironment environment;
  environment.language =
      std::wstring(argv[1]) == L"ja" ? mendora::Language::kJapanese : mendora::Language::kEnglish;
  const std::wstring prefix = argv[2];
  std::vector<std::filesystem::path> files;
  for (int i = 3; i < argc; ++i) files.emplace_back(argv[i]);

  MainDialog window(environment, false);
  if (!window.Created()) return 1;
  bool idle = false;
  MainDialog::Hooks hooks;
  hooks.idle = [&] { idle = true; };
  hooks.aboutOpened = [](HWND box) {
    ::SetWindowPos(box, HWND_TOP, 60, 60, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    // Taken once the box's own loop has painted it.
    ::SetTimer(box, 1, 200, [](HWND shown, UINT, UINT_PTR, DWORD) {
      ::KillTimer(shown, 1);
      aboutSaved = Save(shown, aboutPath);
      ::PostMessageW(shown, WM_COMMAND, IDOK, 0);
    });
  };
  window.SetHooks(hooks);
  ::SetWindowPos(window.Window(), HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  window.QueueDrop(files);
  Pump(window, [&] { return idle; });
  // The first repaired file selected, its picture beside its details.
  const auto& shown = window.Shown();
  for (std::size_t item = 0; item < shown.size(); ++item) {
    const mendora::ResultRow* row = window.Book().RowAt(shown[item].first, shown[item].second);
    if (row == nullptr || row->output.empty()) continue;
    HWND list = ::GetDlgItem(window.Window(), MENDORA_IDC_LIST);
    ListView_SetItemState(list, static_cast<int>(item), LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    break;
  }
  Pump(window, [&] { return !window.PicturesBusy(); });
  // What the loader posted last, painted.
  Pump(window, [&] { return HIWORD(::GetQueueStatus(QS_POSTMESSAGE)) == 0; });
  const bool saved = Save(window.Window(), prefix + L"-window.bmp");

  aboutPath = prefix + L"-about.bmp";
  ::SendMessageW(window.Window(), WM_SYSCOMMAND, 0x0010, 0);
  return saved && aboutSaved ? 0 : 1;
}
