#pragma once
// The system calls through which SourceFile opens and reads the files the
// user gave. Production code uses the real calls; tests install their own
// hooks to make an opening or a read fail with a chosen reason (no rights,
// no file handle left, a path too long, an I/O error), which the system
// itself gives only under conditions a test cannot always set up (a root
// user passes every permission check).
//
// The interface is the same on every platform: files are FileTokens, offsets
// are 64-bit, failures come back as SystemError values.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "io/FileToken.h"
#include "io/SystemFailure.h"

namespace mendora {

class ReadHooks {
 public:
  virtual ~ReadHooks() = default;
  // Opens `path` for reading as SourceFile::Open describes it, and keeps it
  // only when it is a regular file. kNoFile with the reason in `failure`
  // (kNotAFile for a folder, FIFO, device or socket).
  virtual FileToken Open(const std::filesystem::path& path, SystemError& failure);
  // Reads up to `length` bytes at `offset` of `file`: how many arrived, 0 at
  // the end, -1 with the reason in `failure`.
  virtual std::int64_t ReadAt(FileToken file, void* data, std::size_t length,
                              std::uint64_t offset, SystemError& failure) noexcept;
};

// The hooks in force (the real system calls unless a test installed others).
[[nodiscard]] ReadHooks& CurrentReadHooks() noexcept;

// The real system calls, whatever is installed.
[[nodiscard]] ReadHooks& SystemReadHooks() noexcept;

// Installs `hooks` for the lifetime of this object. Installed and removed
// while no batch runs (a check reads files on several threads).
class ScopedReadHooks {
 public:
  explicit ScopedReadHooks(ReadHooks& hooks) noexcept;
  ~ScopedReadHooks();
  ScopedReadHooks(const ScopedReadHooks&) = delete;
  ScopedReadHooks& operator=(const ScopedReadHooks&) = delete;

 private:
  ReadHooks* previous_;
};

}  // namespace mendora
