#pragma once
// The system calls through which every file Mendora creates is written,
// synced and named. Production code uses the real calls; tests install their
// own hooks to make a chosen write fall short, fail with ENOSPC, make a sync
// fail, refuse unnamed files, or end the process at a chosen call, and so
// check that every failure and every crash ends cleanly.
//
// The interface is the same on every platform: files and folders are
// FileTokens, offsets are 64-bit, names are in the system's characters.
// Failures are -1 with errno set, on Windows too (io/windows maps the
// system's error codes: a name that exists is EEXIST, a full disk ENOSPC,
// anything else EIO), so that hooks written for tests run unchanged on both.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "io/FileToken.h"
#include "io/PathRules.h"

namespace mendora {

// The offset of Pwrite that means "at the file's end, whatever it is by then":
// one append, which a file open for appending takes as a whole, so that the
// writes of two programs to one file never interleave inside a write.
inline constexpr std::uint64_t kAtEnd = UINT64_MAX;

class WriteHooks {
 public:
  virtual ~WriteHooks() = default;
  // Writes up to `length` bytes at `offset` (kAtEnd: appended at the end);
  // returns how many were written, or -1.
  virtual std::int64_t Pwrite(FileToken file, const void* data, std::size_t length,
                              std::uint64_t offset);
  // Flushes a file to stable storage (fsync; FlushFileBuffers on Windows).
  // On POSIX systems also used for folders (a folder's entries made
  // durable); Windows has no such call for folders.
  virtual int Fsync(FileToken file);
  // In-kernel copy between two files (copy_file_range), advancing both
  // offsets by what it copied. Hooks that do not override it report it as
  // unsupported, so every byte a test's hooks are meant to see goes through
  // Pwrite; the system's own hooks use the real call where there is one
  // (not on Windows).
  virtual std::int64_t CopyFileRange(FileToken in, std::uint64_t* inOffset, FileToken out,
                                     std::uint64_t* outOffset, std::size_t length);
  // Creates a file with no name in the folder `folder` (O_TMPFILE), open for
  // reading and writing; kNoFile with errno as open(2) sets it. Windows has
  // no such files: there it always fails with EOPNOTSUPP.
  virtual FileToken OpenUnnamed(FileToken folder, unsigned int permissions);
  // Gives a name to a file: linkat(2) with `flags`. Refuses an existing name
  // (EEXIST), as linkat always does. Used on POSIX systems only.
  virtual int LinkAt(FileToken oldFolder, const NativeChar* oldName, FileToken newFolder,
                     const NativeChar* newName, int flags);
  // Renames `oldName` of `oldFolder`, the file open as `file`, to `newName` of
  // `newFolder`, refusing an existing name (EEXIST): renameat2(2) with
  // RENAME_NOREPLACE; on Windows a rename through `file` itself, which works
  // while Mendora holds the file locked against everyone else.
  virtual int RenameNoReplace(FileToken file, FileToken oldFolder, const NativeChar* oldName,
                              FileToken newFolder, const NativeChar* newName);
  // Renames `oldName` of `oldFolder` to `newName` of `newFolder`, replacing the
  // target atomically: renameat(2); MoveFileExW with MOVEFILE_REPLACE_EXISTING
  // and MOVEFILE_WRITE_THROUGH on Windows (where the file must not be held
  // open without FILE_SHARE_DELETE).
  virtual int RenameReplace(FileToken oldFolder, const NativeChar* oldName, FileToken newFolder,
                            const NativeChar* newName);
#if !defined(_WIN32)
  // Creates `name` in `folder` as a new empty file, open for writing,
  // refusing any existing name (EEXIST), links included: openat(2) with
  // O_CREAT | O_EXCL | O_NOFOLLOW. The claim of a final name on a file
  // system that names files only by a replacing rename (POSIX systems
  // only). kNoFile with errno as open(2) sets it.
  virtual FileToken CreateClaim(FileToken folder, const NativeChar* name);
#endif
};

// The hooks in force (the real system calls unless a test installed others).
[[nodiscard]] WriteHooks& CurrentWriteHooks() noexcept;

// The real system calls, whatever is installed: for hooks that pass some
// calls on unchanged (the base class's CopyFileRange, say, copies nothing).
[[nodiscard]] WriteHooks& SystemWriteHooks() noexcept;

// Changes whenever hooks are installed or removed: what was learned of a
// folder's file system through the hooks in force (how files are named
// there, io/posix/PublishMethod.h) holds only as long as they stay in force.
[[nodiscard]] std::uint64_t WriteHooksGeneration() noexcept;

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

// Where the open file `file` is now (for hooks that act on some files only).
// Empty when the system cannot tell. A file with no name has none.
[[nodiscard]] std::filesystem::path CurrentPathOf(FileToken file);

}  // namespace mendora
