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
  // In-kernel copy between two files (copy_file_range). Hooks that do not
  // override it report it as unsupported, so every byte a test's hooks are
  // meant to see goes through Pwrite; the system's own hooks use the real call.
  virtual ssize_t CopyFileRange(int in, off_t* inOffset, int out, off_t* outOffset,
                                std::size_t length);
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
