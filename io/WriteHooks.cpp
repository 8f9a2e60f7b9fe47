#include "io/WriteHooks.h"

// The platform-independent part of the hooks: which ones are in force. The
// calls themselves are in io/posix/WriteHooksPosix.cpp and
// io/windows/WriteHooksWindows.cpp.

namespace mendora {

namespace {
WriteHooks* g_current = nullptr;
}  // namespace

WriteHooks& CurrentWriteHooks() noexcept { return g_current ? *g_current : SystemWriteHooks(); }

ScopedWriteHooks::ScopedWriteHooks(WriteHooks& hooks) noexcept : previous_(g_current) {
  g_current = &hooks;
}

ScopedWriteHooks::~ScopedWriteHooks() { g_current = previous_; }

}  // namespace mendora
