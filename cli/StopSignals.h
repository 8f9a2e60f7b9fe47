#pragma once
// Stopping mendora-cli from the keyboard or from another program. The first
// SIGINT, SIGTERM or SIGHUP (the terminal was closed; on Windows, Ctrl+C or
// Ctrl+Break in its console) only sets the stop request, which the batch
// reads between files: the file in hand is finished, then the summary is
// printed (message 113) and the exit status is 4. A second one ends the
// program at once, as the signal's or the console's default action does,
// and the file in hand is abandoned: a repair without a name leaves nothing,
// and one that has only a hidden temporary name is removed first
// (RemovePendingTemporaryNow, io/HiddenTemporary.h).
//
// On Linux the first signal writes the notice with write(2); a second one
// unlinks the hidden temporary in hand, restores the default action and
// raises the signal again (setting a lock-free atomic and those calls are all
// async-signal-safe). On Windows the console handler sets the flag the first
// time and, after removing the temporary in hand, leaves the event to the
// system's handler after; closing the console window ends the program too,
// so its event removes the temporary and goes to the system's handler at
// once.

#include <atomic>
#include <string>

namespace mendora {

// The flag the batch reads (BatchEnvironment::stopRequest).
[[nodiscard]] const std::atomic<bool>& StopRequest() noexcept;

// Installs the handler for SIGINT, SIGTERM and SIGHUP (interrupted system
// calls are restarted). The first of them writes `notice` (UTF-8, with its line ends)
// to standard error as it is heard, so that the user knows the batch goes on
// to the end of the file in hand; the text is copied here, before any
// signal can come.
void InstallStopSignals(std::string notice);

}  // namespace mendora
