#include "cli/StopSignals.h"

#include <csignal>

namespace mendora {
namespace {

std::atomic<bool> stopRequested{false};

void OnStopSignal(int signal) {
  if (!stopRequested.exchange(true)) return;  // the first: stop after the file in hand
  std::signal(signal, SIG_DFL);               // the second: end now
  std::raise(signal);
}

}  // namespace

const std::atomic<bool>& StopRequest() noexcept { return stopRequested; }

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace mendora
