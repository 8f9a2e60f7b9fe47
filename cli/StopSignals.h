#pragma once
// Stopping mendora-cli from the keyboard or from another program. The first
// SIGINT or SIGTERM only sets the stop request, which the batch reads between
// files: the file in hand is finished, then the summary is printed (message
// 113) and the exit status is 4. A second one restores the signal's default
// action and raises it again, so the program ends at once and the file in
// hand is abandoned (the crash-safe publish of a repair leaves nothing of
// it). The handler does nothing else: setting a lock-free atomic and those
// two calls are all async-signal-safe.

#include <atomic>

namespace mendora {

// The flag the batch reads (BatchEnvironment::stopRequest).
[[nodiscard]] const std::atomic<bool>& StopRequest() noexcept;

// Installs the handler for SIGINT and SIGTERM (interrupted system calls are
// restarted).
void InstallStopSignals();

}  // namespace mendora
