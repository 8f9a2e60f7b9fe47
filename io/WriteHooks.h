#pragma once
// The system calls through which every file Mendora creates is written,
// synced and named. Production code uses the real calls; tests install their
// own hooks to make a chosen write fall short, fail with ENOSPC, make fsync
// fail, refuse unnamed files, or end the process at a chosen call, and so
// check that every failure and every crash ends cleanly.

#include <sys/types.h>

#include <cstddef>

namespace mendora {

class WriteHooks {
 public:
  virtual ~WriteHooks() = default;
  virtual ssize_t Pwrite(int fd, const void* data, std::size_t length, off_t offset);
  // Used for files and for folders (a folder's entries made durable).
  virtual int Fsync(int fd);
  // In-kernel copy between two files (copy_file_range). Hooks that do not
  // override it report it as unsupported, so every byte a test's hooks are
  // meant to see goes through Pwrite; the system's own hooks use the real call.
  virtual ssize_t CopyFileRange(int in, off_t* inOffset, int out, off_t* outOffset,
                                std::size_t length);
  // Creates a file with no name in the folder `folderFd` (O_TMPFILE), open
  // for reading and writing; -1 with errno as open(2) sets it.
  virtual int OpenUnnamed(int folderFd, mode_t mode);
  // Gives a name to a file: linkat(2) with `flags`. Refuses an existing name
  // (EEXIST), as linkat always does.
  virtual int LinkAt(int oldFolderFd, const char* oldName, int newFolderFd, const char* newName,
                     int flags);
  // renameat2(2) with RENAME_NOREPLACE: refuses an existing name (EEXIST).
  virtual int RenameNoReplace(int oldFolderFd, const char* oldName, int newFolderFd,
                              const char* newName);
  // renameat(2): replaces the target atomically.
  virtual int RenameReplace(int oldFolderFd, const char* oldName, int newFolderFd,
                            const char* newName);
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
