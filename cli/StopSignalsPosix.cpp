#include "cli/StopSignals.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "io/HiddenTemporary.h"

namespace mendora {
namespace {

std::atomic<bool> stopRequested{false};
// Set once before the handler is installed, only read after.
std::string* stopNotice = nullptr;

void OnStopSignal(int signal) {
  if (!stopRequested.exchange(true)) {
    // The first: stop after the file in hand, and say so.
    if (stopNotice != nullptr) {
      const int saved = errno;
      (void)!::write(STDERR_FILENO, stopNotice->data(), stopNotice->size());
      errno = saved;
    }
    return;
  }
  // The second: end now, and leave no hidden temporary behind.
  RemovePendingTemporaryNow();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

const std::atomic<bool>& StopRequest() noexcept { return stopRequested; }

void InstallStopSignals(std::string notice) {
  static std::string kept;
  kept = std::move(notice);
  stopNotice = &kept;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

}  // namespace mendora
