#pragma once
// The window's command line: the files to check first ("Open with", a drop
// on the program's icon), or a request for its help or version, which are
// answered without a window.

#include <filesystem>
#include <string>
#include <vector>

#include "resources/Messages.h"

namespace mendora::win32 {

struct WindowArguments {
  bool help = false;     // --help, -h, -? or /?
  bool version = false;  // --version or -v
  std::vector<std::filesystem::path> files;
};

// `arguments` are the program's arguments after its name. Before a "--",
// only the options above are options; every other argument is a file, as
// it stands (a file name may begin with "-" or "/").
[[nodiscard]] WindowArguments ParseWindowArguments(const std::vector<std::wstring>& arguments);

// The answers to --help and --version, lines ending in "\n".
[[nodiscard]] std::string WindowHelpText(Language language);
[[nodiscard]] std::string WindowVersionText();

// Shows `text` where the starter of the program can read it: its standard
// output when it gave one (a pipe, a file), else the console it runs in,
// else a message box.
void ShowStartText(const std::string& text);

}  // namespace mendora::win32
