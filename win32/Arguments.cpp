/*
 * Sorts the window program's arguments into options and files, composes the help and version
 * answers, and delivers such an answer as text. Delivery tries an existing standard output first,
 * then the parent's console, and falls back to a message box.
 */
#include "win32/Arguments.h"

#include <windows.h>

#include <string_view>

#include "io/StandardStreams.h"
#include "win32/Texts.h"

namespace mendora::win32 {

WindowArguments ParseWindowArguments(const std::vector<std::wstring>& arguments) {
  WindowArguments parsed;
  bool options = true;
  for (const std::wstring& argument : arguments) {
    if (options) {
      if (argument == L"--") {
        // Only the first "--" is dropped; everything after it is a file. So "-v -- -v" asks for
        // the version and names one file, "-v".
        options = false;
        continue;
      }
      if (argument == L"--help" || argument == L"-h" || argument == L"-?" || argument == L"/?") {
        parsed.help = true;
        continue;
      }
      if (argument == L"--version" || argument == L"-v") {
        parsed.version = true;
        continue;
      }
    }
    // An unknown option such as "-x" also lands here and is taken as a file name.
    parsed.files.emplace_back(argument);
  }
  return parsed;
}

std::string WindowHelpText(Language language) {
  std::string help = "Usage: mendora.exe [--help] [--version] [FILE...]\n";
  help += MessageText(language, MessageId::kDescription) + "\n\n";
  help += "  FILE...            " + MessageText(language, MessageId::kFilesArgument) + "\n";
  help += "  --help, -h, /?     " + MessageText(language, MessageId::kWindowHelpOption) + "\n";
  help += "  --version, -v      " + MessageText(language, MessageId::kWindowVersionOption) + "\n";
  return help;
}

std::string WindowVersionText() {
  return std::string(kProductTitle) + " " + Utf8(VersionString(L"ProductVersion")) + "\n";
}

namespace {

// A handle can be non-null and still unusable, so its file type is tested as well. When this
// returns true, ShowStartText never attaches a console, and a redirected stdout is not replaced by
// CONOUT$.
[[nodiscard]] bool HasStandardOutput() {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  return output != nullptr && output != INVALID_HANDLE_VALUE &&
         ::GetFileType(output) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void ShowStartText(const std::string& text) {
  // A program of the window subsystem gets standard handles only when its
  // starter passes them (a redirection); started from a console without
  // one, it may still write to that console once attached to it.
  if (HasStandardOutput() || (::AttachConsole(ATTACH_PARENT_PROCESS) != FALSE &&
                              ::freopen("CONOUT$", "w", stdout) != nullptr)) {
    PrepareStandardStreams();
    WriteText(stdout, text);
    return;
  }
  const std::wstring title = Wide(kProductTitle);
  ::MessageBoxW(nullptr, WindowText(text).c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace mendora::win32
