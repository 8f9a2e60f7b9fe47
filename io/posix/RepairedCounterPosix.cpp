#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "io/Folder.h"
#include "io/HiddenTemporary.h"
#include "io/RepairedCounter.h"
#include "io/WriteHooks.h"
#include "io/posix/PosixFiles.h"

namespace mendora {
namespace {

// A settings file of a few lines; anything larger is not the file we know
// and is left alone rather than read into memory.
constexpr std::uint64_t kMaxCounterFileSize = 16 * 1024 * 1024;

// How often an update looks for the file again after the file it had
// locked was replaced by another update meanwhile. Every such replacement is
// another update done, so running out takes that many updates racing this
// one; the count is then left as the others made it.
constexpr int kLockAttempts = 1000;

enum class Locking { kLocked, kUnlocked, kReplaced, kFailed };

// Concurrent updates (two batches that end together) take turns: each holds
// an exclusive lock on the file from before it reads the value until the
// file holding the sum has replaced it, so no update reads a value that
// another one is about to replace, and none is lost. The lock is the file's
// own (flock on the open file), so nothing new is created beside another
// program's file. flock locks belong to an open file description, so two
// updates exclude each other whether they run in two programs or on two
// threads of one (each opens the file itself). An update replaces the file by
// a new one under the name, so the lock one waited for may be on a file that
// is no longer there once granted: the name is then looked at again
// (kReplaced) and the new file locked instead. Where the file system offers
// no flock (ENOLCK, EOPNOTSUPP, EBADF on some network file systems) the
// update goes on unlocked (kUnlocked).
[[nodiscard]] Locking LockUpdate(int fd, const std::filesystem::path& target, struct stat& original) {
  int locked;
  while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (locked != 0) return Locking::kUnlocked;
  struct stat named {};
  if (::stat(target.c_str(), &named) != 0) return Locking::kFailed;  // removed meanwhile
  if (named.st_dev != original.st_dev || named.st_ino != original.st_ino) return Locking::kReplaced;
  // The file as it is now that it is ours (its size may have changed while
  // it was waited for).
  if (::fstat(fd, &original) != 0) return Locking::kFailed;
  return Locking::kLocked;
}

// The whole file open as `fd` (`st` its status) into `text`; false for a
// file too large to be the one we know, or a failed read.
[[nodiscard]] bool ReadWhole(int fd, const struct stat& st, std::string& text) {
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kMaxCounterFileSize) return false;
  text.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // an error, or the file shrank under us
    done += static_cast<std::size_t>(n);
  }
  return true;
}

[[nodiscard]] bool WriteAll(int fd, std::string_view bytes) {
  off_t offset = 0;
  while (!bytes.empty()) {
    const ssize_t n = CurrentWriteHooks().Pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

// Replaces `target` by a file holding `text`: a hidden temporary of our own
// in the same folder (io/HiddenTemporary.h), with the target's mode (and
// owner, where permitted), synced, then renamed over it. A reader, or a kill
// at any moment, sees either the old file or the new one; a temporary that a
// kill leaves behind is removed by the next update.
[[nodiscard]] bool ReplaceFile(const std::filesystem::path& target, const struct stat& original,
                               std::string_view text) {
  const Folder folder = Folder::Of(target);
  RemoveStaleTemporaries(folder);
  const std::string name = target.filename().native();
  HiddenTemporary temporary;
  if (!CreateHiddenTemporary(folder, 0600, temporary)) return false;
  bool ok = WriteAll(temporary.fd, text) && ::fchmod(temporary.fd, original.st_mode & 07777) == 0;
  if (ok && (original.st_uid != ::geteuid() || original.st_gid != ::getegid())) {
    (void)::fchown(temporary.fd, original.st_uid, original.st_gid);  // best effort: only root may
  }
  ok = ok && CurrentWriteHooks().Fsync(temporary.fd) == 0;
  ok = ok && CurrentWriteHooks().RenameReplace(folder.Fd(), temporary.name.data(), folder.Fd(),
                                               name.c_str()) == 0;
  if (!ok) {
    RemoveHiddenTemporary(folder, temporary);
    return false;
  }
  const int renamed = temporary.fd;
  ReleaseHiddenTemporary(temporary);
  ::close(renamed);
  folder.Sync();
  return true;
}

}  // namespace

std::filesystem::path DefaultCounterPlace() {
  std::filesystem::path base;
  // XDG: a relative XDG_CONFIG_HOME is invalid and ignored.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    base = std::filesystem::path(home) / ".config";
  } else if (const struct passwd* user = ::getpwuid(::geteuid());
             user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/') {
    base = std::filesystem::path(user->pw_dir) / ".config";
  } else {
    return {};
  }
  return base / "Tarnwick Corporation" / "QLV.conf";
}

void AddRepairedCount(std::uint32_t n, const std::filesystem::path& counterPlace) {
  if (n == 0 || counterPlace.empty()) return;
  // A symbolic link (a managed dotfile, say) is kept: the file it names is
  // the one replaced.
  std::error_code error;
  const std::filesystem::path target = std::filesystem::canonical(counterPlace, error);
  if (error) return;  // no file: nothing is created

  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    struct stat original {};
    const int fd = posix::OpenRegularAt(AT_FDCWD, target.c_str(), O_RDONLY | O_NOFOLLOW, 0, original);
    if (fd < 0) return;  // gone, or not a regular file
    const Locking locking = LockUpdate(fd, target, original);
    if (locking == Locking::kReplaced) {
      ::close(fd);
      continue;
    }
    if (locking != Locking::kFailed) {
      std::string text;
      if (ReadWhole(fd, original, text)) {
        const std::optional<std::string> updated = AddToCounterText(text, n);
        if (updated) (void)ReplaceFile(target, original, *updated);
      }
    }
    ::close(fd);  // and with it the lock
    return;
  }
}

}  // namespace mendora
