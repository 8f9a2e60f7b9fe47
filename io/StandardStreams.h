#pragma once
// The program's text on its standard streams, as the platform's own text.

#include <cstdio>
#include <string_view>

namespace mendora {

// Readies standard output and standard error for WriteText. On Windows:
// binary mode (WriteText writes its own CR LF) and, on a console, the
// processing of the terminal sequences the progress line uses. Nothing on
// Linux.
void PrepareStandardStreams() noexcept;

// Makes a write that meets a limit fail as a write, instead of ending the
// program: a reader that went away (`mendora-cli *.zef | head`: SIGPIPE) and
// a limit on the size of files (ulimit -f: SIGXFSZ, the write then fails with
// EFBIG like a full disk). A repair in hand is then dropped whole by its own
// cleanup and the batch ends with its summary. Nothing on Windows, which has
// neither signal.
void IgnoreWriteLimitSignals() noexcept;

// True when `stream` is a terminal (a console on Windows).
[[nodiscard]] bool IsTerminal(std::FILE* stream) noexcept;

// Writes `text` (UTF-8, lines ending in "\n") to `stream` and flushes it.
// On Linux as it stands. On Windows, to a console as wide characters
// (WriteConsoleW), so that every language shows whatever the console's
// code page; to anything else (a pipe, a file) as UTF-8 with each "\n"
// written as CR LF, as Windows text ends its lines. Failures are ignored: a
// reader that went away must not stop a batch.
void WriteText(std::FILE* stream, std::string_view text) noexcept;

}  // namespace mendora
