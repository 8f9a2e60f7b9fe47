/*
 * Carries out the writer's file operations as single system calls, which report failure as -1 with
 * the reason in errno. The base class makes the real calls itself, except for the kernel copy,
 * which it refuses; the one shared object behind SystemWriteHooks adds that copy. A subclass that
 * overrides nothing therefore writes normally but has no kernel copy.
 */
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <unistd.h>

#include <cerrno>
#include <string>

#include "io/WriteHooks.h"

namespace mendora {
namespace {

class PosixSystemHooks final : public WriteHooks {
 public:
  std::int64_t CopyFileRange(FileToken in, std::uint64_t* inOffset, FileToken out,
                             std::uint64_t* outOffset, std::size_t length) override {
    auto inAt = static_cast<off_t>(*inOffset);
    auto outAt = static_cast<off_t>(*outOffset);
    const ssize_t n = ::copy_file_range(in, &inAt, out, &outAt, length, 0);
    // The copy may be short: if 100 bytes are asked for and 40 copied, both offsets grow by 40. At
    // the end of the input (0) or on failure (-1) the caller's offsets stay as they were.
    if (n > 0) {
      *inOffset = static_cast<std::uint64_t>(inAt);
      *outOffset = static_cast<std::uint64_t>(outAt);
    }
    return n;
  }
};

}  // namespace

WriteHooks& SystemWriteHooks() noexcept {
  static PosixSystemHooks real;
  return real;
}

std::int64_t WriteHooks::Pwrite(FileToken file, const void* data, std::size_t length,
                                std::uint64_t offset) {
  // A file open with O_APPEND takes every write at its end.
  if (offset == kAtEnd) return ::write(file, data, length);
  return ::pwrite(file, data, length, static_cast<off_t>(offset));
}

int WriteHooks::Fsync(FileToken file) { return ::fsync(file); }

std::int64_t WriteHooks::CopyFileRange(FileToken, std::uint64_t*, FileToken, std::uint64_t*,
                                       std::size_t) {
  errno = ENOSYS;
  return -1;
}

// The file has no name in the folder and vanishes when closed, unless a link gives it one first.
FileToken WriteHooks::OpenUnnamed(FileToken folder, unsigned int permissions) {
  return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(permissions));
}

int WriteHooks::LinkAt(FileToken oldFolder, const NativeChar* oldName, FileToken newFolder,
                       const NativeChar* newName, int flags) {
  return ::linkat(oldFolder, oldName, newFolder, newName, flags);
}

// Check and rename are one step in the kernel: an existing newName gives EEXIST and is left
// untouched.
int WriteHooks::RenameNoReplace(FileToken, FileToken oldFolder, const NativeChar* oldName,
                                FileToken newFolder, const NativeChar* newName) {
  return ::renameat2(oldFolder, oldName, newFolder, newName, RENAME_NOREPLACE);
}

int WriteHooks::RenameReplace(FileToken oldFolder, const NativeChar* oldName, FileToken newFolder,
                              const NativeChar* newName) {
  return ::renameat(oldFolder, oldName, newFolder, newName);
}

// O_EXCL lets only one of several programs create the name; an existing file or link there makes
// the call fail.
FileToken WriteHooks::CreateClaim(FileToken folder, const NativeChar* name) {
  return ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                  0600);
}

std::filesystem::path CurrentPathOf(FileToken file) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(file);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  // readlink cuts a long path without saying so and adds no NUL, so a full buffer counts as
  // failure: 4095 bytes is the longest path returned.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return {};
  return std::filesystem::path(std::string(target, static_cast<std::size_t>(n)));
}

}  // namespace mendora
