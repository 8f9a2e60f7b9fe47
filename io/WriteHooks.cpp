#include "io/WriteHooks.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <unistd.h>

#include <cerrno>

namespace mendora {
namespace {
class SystemWriteHooks final : public WriteHooks {
 public:
  ssize_t CopyFileRange(int in, off_t* inOffset, int out, off_t* outOffset,
                        std::size_t length) override {
    return ::copy_file_range(in, inOffset, out, outOffset, length, 0);
  }
};

WriteHooks& RealHooks() {
  static SystemWriteHooks real;
  return real;
}
WriteHooks* g_current = nullptr;
}  // namespace

ssize_t WriteHooks::Pwrite(int fd, const void* data, std::size_t length, off_t offset) {
  return ::pwrite(fd, data, length, offset);
}

int WriteHooks::Fsync(int fd) { return ::fsync(fd); }

ssize_t WriteHooks::CopyFileRange(int, off_t*, int, off_t*, std::size_t) {
  errno = ENOSYS;
  return -1;
}

int WriteHooks::OpenUnnamed(int folderFd, mode_t mode) {
  return ::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

int WriteHooks::LinkAt(int oldFolderFd, const char* oldName, int newFolderFd, const char* newName,
                       int flags) {
  return ::linkat(oldFolderFd, oldName, newFolderFd, newName, flags);
}

int WriteHooks::RenameNoReplace(int oldFolderFd, const char* oldName, int newFolderFd,
                                const char* newName) {
  return ::renameat2(oldFolderFd, oldName, newFolderFd, newName, RENAME_NOREPLACE);
}

int WriteHooks::RenameReplace(int oldFolderFd, const char* oldName, int newFolderFd,
                              const char* newName) {
  return ::renameat(oldFolderFd, oldName, newFolderFd, newName);
}

WriteHooks& CurrentWriteHooks() noexcept { return g_current ? *g_current : RealHooks(); }

ScopedWriteHooks::ScopedWriteHooks(WriteHooks& hooks) noexcept : previous_(g_current) {
  g_current = &hooks;
}

ScopedWriteHooks::~ScopedWriteHooks() { g_current = previous_; }

}  // namespace mendora
