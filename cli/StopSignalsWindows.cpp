#include "cli/StopSignals.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

#include "io/HiddenTemporary.h"
#include "io/StandardStreams.h"

namespace mendora {
namespace {

std::atomic<bool> stopRequested{false};
std::string stopNotice;  // set before the handler is installed

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_CLOSE_EVENT) {
    // The console window is being closed: the system ends the program after
    // this event whatever the handler says, so there is no file to finish.
    RemovePendingTemporaryNow();
    return FALSE;
  }
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The first: stop after the file in hand. The second: the system's own
  // handler ends the program at once, with no hidden temporary left.
  if (stopRequested.exchange(true)) {
    RemovePendingTemporaryNow();
    return FALSE;
  }
  WriteText(stderr, stopNotice);
  return TRUE;
}

}  // namespace

const std::atomic<bool>& StopRequest() noexcept { return stopRequested; }

void InstallStopSignals(std::string notice) {
  stopNotice = std::move(notice);
  (void)::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace mendora
