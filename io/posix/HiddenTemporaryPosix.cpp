#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "io/Folder.h"
#include "io/HiddenTemporary.h"
#include "io/HiddenTemporaryName.h"
#include "io/posix/PosixFiles.h"

namespace mendora {
namespace {

// Exclusive creation fails only on a name that exists; with 32 random bits a
// hundred collisions in a row mean something else is wrong.
constexpr int kAttempts = 100;

[[nodiscard]] unsigned int RandomBits() noexcept {
  unsigned int bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) {
    return bits;
  }
  return FallbackNameBits(static_cast<unsigned int>(::getpid()),
                          static_cast<unsigned int>(std::time(nullptr)));
}

[[nodiscard]] bool SameFile(const struct stat& a, const struct stat& b) noexcept {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool CreateHiddenTemporary(const Folder& folder, unsigned int permissions, HiddenTemporary& out) {
  if (!folder.Valid()) return false;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    HiddenTemporary temporary;
    FormatHiddenTemporaryName(RandomBits(), temporary);
    temporary.fd = ::openat(folder.Token(), temporary.name.data(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                            static_cast<mode_t>(permissions));
    if (temporary.fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    // Locked before anyone else can see it unlocked for long: a cleaner that
    // gets in first takes it for a leftover and removes it, and the check
    // below then finds the name gone and starts over.
    struct stat opened {};
    struct stat named {};
    if (::flock(temporary.fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(temporary.fd, &opened) != 0 ||
        ::fstatat(folder.Token(), temporary.name.data(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(opened, named)) {
      ::close(temporary.fd);
      continue;
    }
    NoteTemporaryInHand(folder.Token(), temporary);
    out = temporary;
    return true;
  }
  return false;
}

void RemoveHiddenTemporary(const Folder& folder, HiddenTemporary& temporary) noexcept {
  if (temporary.fd < 0) return;
  struct stat opened {};
  if (folder.Valid() && ::fstat(temporary.fd, &opened) == 0) {
    posix::RemoveIfStillOurs(folder.Token(), temporary.name.data(), opened.st_dev, opened.st_ino);
  }
  CloseHiddenTemporary(temporary);
}

void CloseHiddenTemporary(HiddenTemporary& temporary) noexcept {
  // Forgotten before the descriptor goes, so that no removal uses it after.
  ForgetTemporaryInHand(temporary);
  posix::CloseQuietly(temporary.fd);
  temporary.fd = kNoFile;
}

// fstat, fstatat and unlinkat are all async-signal-safe. A claim goes only
// while it is still empty: a copy renamed over it has taken its name, and
// anything else is not ours to remove.
void RemoveTemporaryInHandNow(FileToken folder, FileToken file, const NativeChar* name) noexcept {
  const int saved = errno;
  struct stat opened {};
  if (::fstat(file, &opened) == 0 && (IsHiddenTemporaryName(name) || opened.st_size == 0)) {
    posix::RemoveIfStillOurs(folder, name, opened.st_dev, opened.st_ino);
  }
  errno = saved;
}

void RemoveStaleTemporaries(const Folder& folder) noexcept {
  if (!folder.Valid()) return;
  // A descriptor of its own: readdir moves the one it reads through.
  const int listFd = ::openat(folder.Token(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* listing = ::fdopendir(listFd);
  if (listing == nullptr) {
    ::close(listFd);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (!IsHiddenTemporaryName(entry->d_name)) continue;
    struct stat opened {};
    const int fd = posix::OpenRegularAt(folder.Token(), entry->d_name, O_RDONLY | O_NOFOLLOW,
                                        0, opened);
    if (fd < 0) continue;
    // Only an unlocked regular file of this user's, still under that name.
    if (opened.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      posix::RemoveIfStillOurs(folder.Token(), entry->d_name, opened.st_dev, opened.st_ino);
    }
    ::close(fd);
  }
  ::closedir(listing);
}

}  // namespace mendora
