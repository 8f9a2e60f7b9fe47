#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "io/HiddenTemporary.h"
#include "io/WriteHooks.h"
#include "io/posix/PosixFiles.h"
#include "io/posix/PublishMethod.h"

namespace mendora::posix {
namespace {

// A link is not offered here: EPERM is what link(2) says for a file system
// without hard links (FAT through FUSE); ENOSYS and EOPNOTSUPP are other
// ways of saying it.
[[nodiscard]] bool LinksRefused(int error) noexcept {
  return error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
}

// What the probe found for one folder.
struct KnownFolder {
  dev_t device;
  ino_t inode;
  // The file-system type too: a device number freed by an unmount may come
  // back with another card, and the root folders of two FAT cards share an
  // inode number.
  decltype(statfs::f_type) type;
  std::uint64_t hooks;  // WriteHooksGeneration() when found
  FolderWriting writing;
};

// A process sees a handful of folders; past this many, it starts over.
constexpr std::size_t kMostKnownFolders = 64;

std::mutex g_knownLock;

std::vector<KnownFolder>& KnownFolders() {
  static std::vector<KnownFolder> known;
  return known;
}

// The second half of the probe, for a hidden temporary `probe` (its status
// `probed`) and a hidden name `second` that is free: the ways a hidden
// temporary can be named without replacing anything, in the order GiveName
// tries them, then the replacing rename that the claim needs.
[[nodiscard]] PublishMethod ProbeNaming(const Folder& folder, const HiddenTemporary& probe,
                                        const struct stat& probed, const char* second) {
  WriteHooks& hooks = CurrentWriteHooks();
  const int at = folder.Fd();
  const char* first = probe.name.data();
  if (hooks.RenameNoReplace(probe.fd, at, first, at, second) == 0) {
    (void)RemoveIfStillOurs(at, second, probed.st_dev, probed.st_ino);
    return PublishMethod::kRenameNoReplace;
  }
  if (!NoReplaceRenameRefused(errno)) return PublishMethod::kUnknown;
  if (hooks.LinkAt(at, first, at, second, 0) == 0) {
    (void)RemoveIfStillOurs(at, second, probed.st_dev, probed.st_ino);
    return PublishMethod::kLink;
  }
  if (!LinksRefused(errno)) return PublishMethod::kUnknown;
  // Only a replacing rename is left. It is tried as a publication by claim
  // uses it: over another file of ours that is no longer held open.
  HiddenTemporary target;
  if (!CreateHiddenTemporary(folder, 0600, target)) return PublishMethod::kUnknown;
  struct stat targeted {};
  const bool known = ::fstat(target.fd, &targeted) == 0;
  const auto targetName = target.name;
  CloseHiddenTemporary(target);
  if (hooks.RenameReplace(at, first, at, targetName.data()) == 0) {
    (void)RemoveIfStillOurs(at, targetName.data(), probed.st_dev, probed.st_ino);
    return PublishMethod::kClaim;
  }
  if (known) (void)RemoveIfStillOurs(at, targetName.data(), targeted.st_dev, targeted.st_ino);
  return PublishMethod::kUnknown;
}

[[nodiscard]] FolderWriting Probe(const Folder& folder) {
  if (CanNameUnnamedFiles()) {
    const int unnamed = CurrentWriteHooks().OpenUnnamed(folder.Fd(), 0600);
    if (unnamed >= 0) {
      CloseQuietly(unnamed);  // it never had a name: nothing is left
      return {PublishMethod::kUnnamed, true};
    }
    if (!UnnamedFilesRefused(errno)) return {};
  }
  HiddenTemporary probe;
  if (!CreateHiddenTemporary(folder, 0600, probe)) return {};
  FolderWriting writing;
  struct stat probed {};
  HiddenTemporary other;
  const std::optional<bool> inPlace =
      ::fstat(probe.fd, &probed) == 0 ? KeepsWritesInPlace(probe.fd) : std::nullopt;
  // A folder that misplaces patches is still asked how it names files: its
  // copies are written elsewhere first, and named here as anywhere else.
  writing.keepsPatches = inPlace.value_or(false);
  if (inPlace && CreateHiddenTemporary(folder, 0600, other)) {
    // A name of the hidden pattern that was just ours: free again, and no
    // other program's.
    const auto second = other.name;
    RemoveHiddenTemporary(folder, other);
    writing.naming = ProbeNaming(folder, probe, probed, second.data());
  }
  RemoveHiddenTemporary(folder, probe);  // under its first name, if it still has it
  return writing;
}

}  // namespace

bool CanNameUnnamedFiles() noexcept { return ::access("/proc/self/fd", X_OK) == 0; }

bool UnnamedFilesRefused(int error) noexcept {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

bool NoReplaceRenameRefused(int error) noexcept {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

std::optional<bool> KeepsWritesInPlace(int fd) noexcept {
  constexpr std::size_t kSize = 2048;
  std::array<char, kSize> expected{};
  expected.fill('A');
  WriteHooks& hooks = CurrentWriteHooks();
  const auto put = [&](const char* bytes, std::size_t length, std::size_t at) {
    std::memcpy(expected.data() + at, bytes, length);
    return hooks.Pwrite(fd, bytes, length, at) == static_cast<std::int64_t>(length);
  };
  const std::array<char, kSize> filler = expected;
  if (!put(filler.data(), kSize, 0) || !put("XY", 2, 1000) || !put("ZZZZ", 4, 900) ||
      hooks.Fsync(fd) != 0) {
    return std::nullopt;
  }
  std::array<char, kSize> read{};
  if (::pread(fd, read.data(), kSize, 0) != static_cast<ssize_t>(kSize)) return std::nullopt;
  return read == expected;
}

FolderWriting WritingOf(const Folder& folder) noexcept {
  struct stat st {};
  struct statfs fs {};
  if (!folder.Valid() || ::fstat(folder.Fd(), &st) != 0 || ::fstatfs(folder.Fd(), &fs) != 0) {
    return {};
  }
  try {
    const std::uint64_t hooks = WriteHooksGeneration();
    // Held through the probe: one probe per folder, however many threads ask.
    const std::lock_guard<std::mutex> lock(g_knownLock);
    std::vector<KnownFolder>& known = KnownFolders();
    std::erase_if(known, [&](const KnownFolder& k) { return k.hooks != hooks; });
    const auto found = std::find_if(known.begin(), known.end(), [&](const KnownFolder& k) {
      return k.device == st.st_dev && k.inode == st.st_ino && k.type == fs.f_type;
    });
    if (found != known.end()) return found->writing;
    const FolderWriting writing = Probe(folder);
    if (writing.naming != PublishMethod::kUnknown) {
      if (known.size() >= kMostKnownFolders) known.clear();
      try {
        known.push_back({st.st_dev, st.st_ino, fs.f_type, hooks, writing});
      } catch (const std::bad_alloc&) {
        // No memory to keep the answer: it stands all the same, and is
        // found out again next time.
      }
    }
    return writing;
  } catch (...) {
    // No lock: found out again next time.
    return {};
  }
}

}  // namespace mendora::posix
