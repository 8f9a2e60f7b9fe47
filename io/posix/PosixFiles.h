#pragma once
// Helpers shared by the POSIX implementations of io/ (not for use outside).

#include <sys/stat.h>
#include <sys/types.h>

namespace mendora::posix {

// Opens `name` (relative to the folder `folderFd`, or AT_FDCWD) with `flags`
// plus O_NONBLOCK, O_CLOEXEC and O_NOCTTY, and keeps it only when it is a
// regular file: a FIFO or device under that name neither blocks the open nor
// is kept. O_NONBLOCK is cleared again before returning, so that later reads
// and writes block as usual. Returns the descriptor with its status in `st`,
// or -1 with errno as open(2) sets it (EINVAL for a file that is not
// regular, which is closed again).
[[nodiscard]] int OpenRegularAt(int folderFd, const char* name, int flags, mode_t mode,
                                struct stat& st) noexcept;

// Removes `name` (relative to `folderFd`, or AT_FDCWD) only while it still
// names the file identified by `device` and `inode`: a file that someone put
// under that name meanwhile is never removed. True when it was removed.
bool RemoveIfStillOurs(int folderFd, const char* name, dev_t device, ino_t inode) noexcept;

// Retries close(2) never (a retried close may close someone else's new
// descriptor); ignores its result. For descriptors whose writes are checked
// elsewhere.
void CloseQuietly(int fd) noexcept;

}  // namespace mendora::posix
