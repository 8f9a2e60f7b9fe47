#include "cli/StopSignals.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace mendora {
namespace {

std::atomic<bool> stopRequested{false};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The first: stop after the file in hand. The second: the system's own
  // handler ends the program at once.
  return stopRequested.exchange(true) ? FALSE : TRUE;
}

}  // namespace

const std::atomic<bool>& StopRequest() noexcept { return stopRequested; }

void InstallStopSignals() { (void)::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace mendora
