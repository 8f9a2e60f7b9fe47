#pragma once
// The system calls through which every file Mendora creates is written.
// Production code uses the real calls; tests install their own hooks to make
// a chosen write fall short, fail with ENOSPC, or make fsync fail, and so
// check that every failure ends cleanly.

#include <sys/types.h>

#include <cstddef>

namespace mendora {

class WriteHooks {
 public:
  virtual ~WriteHooks() = default;
  virtual ssize_t Pwrite(int fd, const void* data, std::size_t length, off_t offset);
  virtual int Fsync(int fd);
};

// The hooks in force (the real system calls unless a test installed others).
[[nodiscard]] WriteHooks& CurrentWriteHooks() noexcept;

// Installs `hooks` for the lifetime of this object. Single-threaded use only.
class ScopedWriteHooks {
 public:
  explicit ScopedWriteHooks(WriteHooks& hooks) noexcept;
  ~ScopedWriteHooks();
  ScopedWriteHooks(const ScopedWriteHooks&) = delete;
  ScopedWriteHooks& operator=(const ScopedWriteHooks&) = delete;

 private:
  WriteHooks* previous_;
};

}  // namespace mendora
