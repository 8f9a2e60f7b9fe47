#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <string>

#include "io/PathRules.h"
#include "io/StandardStreams.h"
#include "io/windows/WindowsFiles.h"

namespace mendora {
namespace {

// The console behind `stream`, or null when it is not one.
[[nodiscard]] HANDLE ConsoleOf(std::FILE* stream) noexcept {
  const int fd = ::_fileno(stream);
  if (fd < 0) return nullptr;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return nullptr;
  return handle;
}

}  // namespace

void IgnoreWriteLimitSignals() noexcept {}

void PrepareStandardStreams() noexcept {
  for (std::FILE* stream : {stdout, stderr}) {
    (void)::_setmode(::_fileno(stream), _O_BINARY);
    if (const HANDLE console = ConsoleOf(stream)) {
      DWORD mode = 0;
      if (::GetConsoleMode(console, &mode)) {
        (void)::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
      }
    }
  }
}

bool IsTerminal(std::FILE* stream) noexcept { return ConsoleOf(stream) != nullptr; }

void WriteText(std::FILE* stream, std::string_view text) noexcept {
  try {
    if (const HANDLE console = ConsoleOf(stream)) {
      (void)std::fflush(stream);  // whatever went through the stream first
      // The console takes "\n" as a new line. Text for people: whatever is
      // not UTF-8 shows as U+FFFD.
      const std::wstring wide = Utf8ToNative(text);
      std::size_t done = 0;
      while (done < wide.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16384));
        DWORD written = 0;
        if (!::WriteConsoleW(console, wide.data() + done, chunk, &written, nullptr) || written == 0) {
          return;
        }
        done += written;
      }
      return;
    }
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    (void)std::fwrite(crlf.data(), 1, crlf.size(), stream);
    (void)std::fflush(stream);
  } catch (...) {
    // Out of memory for the copy: the text is lost, the batch goes on.
  }
}

}  // namespace mendora
