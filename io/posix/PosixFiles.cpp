#include "io/posix/PosixFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace mendora::posix {

int OpenRegularAt(int folderFd, const char* name, int flags, mode_t mode,
                  struct stat& st) noexcept {
  const int fd = ::openat(folderFd, name, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
    ::close(fd);
    errno = error;
    return -1;
  }
  // The status flags are the caller's, just passed to openat: they are set
  // back without O_NONBLOCK and without asking for them first (F_SETFL
  // ignores the access mode and the creation flags among them).
  (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool RemoveIfStillOurs(int folderFd, const char* name, dev_t device, ino_t inode) noexcept {
  struct stat named {};
  return ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == device &&
         named.st_ino == inode && ::unlinkat(folderFd, name, 0) == 0;
}

void CloseQuietly(int fd) noexcept {
  if (fd >= 0) (void)::close(fd);
}

}  // namespace mendora::posix
