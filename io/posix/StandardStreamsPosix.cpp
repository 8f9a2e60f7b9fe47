/*
 * Sends text to a stream unchanged and flushes it at once, so nothing waits in the buffer.
 */
#include <unistd.h>

#include <csignal>

#include "io/StandardStreams.h"

namespace mendora {

void PrepareStandardStreams() noexcept {}

// With these ignored, a write to a closed pipe or past the file size limit fails with an error
// instead of ending the process.
void IgnoreWriteLimitSignals() noexcept {
  (void)std::signal(SIGPIPE, SIG_IGN);
  (void)std::signal(SIGXFSZ, SIG_IGN);
}

bool IsTerminal(std::FILE* stream) noexcept { return ::isatty(::fileno(stream)) == 1; }

void WriteText(std::FILE* stream, std::string_view text) noexcept {
  (void)std::fwrite(text.data(), 1, text.size(), stream);
  (void)std::fflush(stream);
}

}  // namespace mendora
