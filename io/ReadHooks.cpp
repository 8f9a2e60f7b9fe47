#include "io/ReadHooks.h"

// The platform-independent part of the read hooks: which ones are in force.
// The calls themselves are in io/posix/SourceFilePosix.cpp and
// io/windows/SourceFileWindows.cpp.

namespace mendora {

namespace {
ReadHooks* g_current = nullptr;
}  // namespace

ReadHooks& SystemReadHooks() noexcept {
  static ReadHooks real;
  return real;
}

ReadHooks& CurrentReadHooks() noexcept { return g_current ? *g_current : SystemReadHooks(); }

ScopedReadHooks::ScopedReadHooks(ReadHooks& hooks) noexcept : previous_(g_current) {
  g_current = &hooks;
}

ScopedReadHooks::~ScopedReadHooks() { g_current = previous_; }

}  // namespace mendora
