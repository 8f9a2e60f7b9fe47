#include "io/WriteHooks.h"

// The platform-independent part of the hooks: which ones are in force. The
// calls themselves are in io/posix/WriteHooksPosix.cpp and
// io/windows/WriteHooksWindows.cpp.

#include <atomic>

namespace mendora {

namespace {
WriteHooks* g_current = nullptr;
// Read from any thread (a batch's workers look up how a folder names files).
std::atomic<std::uint64_t> g_generation{0};
}  // namespace

WriteHooks& CurrentWriteHooks() noexcept { return g_current ? *g_current : SystemWriteHooks(); }

std::uint64_t WriteHooksGeneration() noexcept {
  return g_generation.load(std::memory_order_acquire);
}

ScopedWriteHooks::ScopedWriteHooks(WriteHooks& hooks) noexcept : previous_(g_current) {
  g_current = &hooks;
  g_generation.fetch_add(1, std::memory_order_acq_rel);
}

ScopedWriteHooks::~ScopedWriteHooks() {
  g_current = previous_;
  g_generation.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace mendora
