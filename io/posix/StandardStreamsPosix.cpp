#include <unistd.h>

#include "io/StandardStreams.h"

namespace mendora {

void PrepareStandardStreams() noexcept {}

bool IsTerminal(std::FILE* stream) noexcept { return ::isatty(::fileno(stream)) == 1; }

void WriteText(std::FILE* stream, std::string_view text) noexcept {
  (void)std::fwrite(text.data(), 1, text.size(), stream);
  (void)std::fflush(stream);
}

}  // namespace mendora
