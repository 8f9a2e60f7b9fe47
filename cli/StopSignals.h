#pragma once
// Stopping mendora-cli from the keyboard or from another program. The first
// SIGINT or SIGTERM (on Windows, Ctrl+C or Ctrl+Break in its console) only
// sets the stop request, which the batch reads between files: the file in
// hand is finished, then the summary is printed (message 113) and the exit
// status is 4. A second one ends the program at once, as the signal's or
// the console's default action does, and the file in hand is abandoned
// (the crash-safe publish of a repair leaves nothing of it).
//
// On Linux the handler restores the default action and raises the signal
// again; it does nothing else (setting a lock-free atomic and those two
// calls are all async-signal-safe). On Windows the console handler sets the
// flag the first time and leaves the event to the system's handler after.

#include <atomic>

namespace mendora {

// The flag the batch reads (BatchEnvironment::stopRequest).
[[nodiscard]] const std::atomic<bool>& StopRequest() noexcept;

// Installs the handler for SIGINT and SIGTERM (interrupted system calls are
// restarted).
void InstallStopSignals();

}  // namespace mendora
