// Writes the string tables of a Windows program's resources from the
// message table: one STRINGTABLE per language (English 0x0409, Japanese
// 0x0411), UTF-8 with "#pragma code_page(65001)", for windres -c 65001.
// Built for the target and run at build time through the emulator.
//
//   mendora-string-table OUTPUT.rc

#include <cstdio>
#include <string>
#include <string_view>

#include "resources/MessageFormats.h"
#include "resources/Messages.h"

namespace {

// `text` as a quoted resource string: quotes doubled, backslashes and line
// ends escaped.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        quoted += "\"\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: mendora-string-table OUTPUT.rc\n", stderr);
    return 2;
  }
  std::string rc =
      "// Generated at build time from resources/Messages.cpp; do not edit.\n"
      "#pragma code_page(65001)\n";
  struct Table {
    mendora::Language language;
    const char* primary;
    const char* sub;
  };
  const Table tables[] = {{mendora::Language::kEnglish, "0x09", "0x01"},
                          {mendora::Language::kJapanese, "0x11", "0x01"}};
  for (const Table& table : tables) {
    rc += std::string("\nLANGUAGE ") + table.primary + ", " + table.sub + "\nSTRINGTABLE\nBEGIN\n";
    for (const mendora::MessageId id : mendora::MessageIds()) {
      rc += "  " + std::to_string(static_cast<int>(id)) + ", " +
            Quoted(mendora::MessageFormat(table.language, id)) + "\n";
    }
    rc += "END\n";
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(rc.data(), 1, rc.size(), out) == rc.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
