#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "io/Folder.h"
#include "io/HiddenTemporary.h"
#include "io/RepairedCounter.h"
#include "io/SourceFile.h"
#include "io/WriteHooks.h"

namespace mendora {
namespace {

// A settings file of a few lines; anything larger is not the file we know
// and is left alone rather than read into memory.
constexpr std::uint64_t kMaxCounterFileSize = 16 * 1024 * 1024;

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

  const std::unique_ptr<SourceFile> file = SourceFile::Open(target);  // regular files only
  if (!file || file->Size() > kMaxCounterFileSize) return;
  struct stat original {};
  if (::stat(target.c_str(), &original) != 0 || !S_ISREG(original.st_mode)) return;
  std::vector<std::uint8_t> bytes;
  if (!file->ReadBytes(file->Size(), bytes)) return;

  const std::optional<std::string> updated = AddToCounterText(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), n);
  if (!updated) return;
  (void)ReplaceFile(target, original, *updated);
}

}  // namespace mendora
