#include "io/WriteHooks.h"

#include <unistd.h>

namespace mendora {
namespace {
WriteHooks& RealHooks() {
  static WriteHooks real;
  return real;
}
WriteHooks* g_current = nullptr;
}  // namespace

ssize_t WriteHooks::Pwrite(int fd, const void* data, std::size_t length, off_t offset) {
  return ::pwrite(fd, data, length, offset);
}

int WriteHooks::Fsync(int fd) { return ::fsync(fd); }

WriteHooks& CurrentWriteHooks() noexcept { return g_current ? *g_current : RealHooks(); }

ScopedWriteHooks::ScopedWriteHooks(WriteHooks& hooks) noexcept : previous_(g_current) {
  g_current = &hooks;
}

ScopedWriteHooks::~ScopedWriteHooks() { g_current = previous_; }

}  // namespace mendora
