// mendora.exe: the window, started with no files or with the files to
// check first ("Open with").

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "win32/Arguments.h"
#include "win32/MainDialog.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES |
                                          ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  // The system's file dialogs are COM objects of this thread.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

  std::vector<std::wstring> words;
  int count = 0;
  if (wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count); arguments != nullptr) {
    for (int i = 1; i < count; ++i) words.emplace_back(arguments[i]);
    ::LocalFree(arguments);
  }
  const mendora::win32::WindowArguments arguments = mendora::win32::ParseWindowArguments(words);

  mendora::BatchEnvironment environment;
  environment.language = mendora::LanguageFromEnvironment();
  // --help and --version are answered without a window.
  if (arguments.help || arguments.version) {
    mendora::win32::ShowStartText(arguments.help
                                      ? mendora::win32::WindowHelpText(environment.language)
                                      : mendora::win32::WindowVersionText());
    if (SUCCEEDED(com)) ::CoUninitialize();
    return 0;
  }
  int status = 1;
  {
    mendora::win32::MainDialog window(environment, true);
    if (window.Created()) {
      window.CheckFirst(arguments.files);
      MSG message;
      BOOL got = FALSE;
      while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0) {
        if (window.PreTranslate(message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
      }
      // 0: WM_QUIT and its code; -1: the loop itself failed.
      status = got == 0 ? static_cast<int>(message.wParam) : 1;
    }
  }
  if (SUCCEEDED(com)) ::CoUninitialize();
  return status;
}
