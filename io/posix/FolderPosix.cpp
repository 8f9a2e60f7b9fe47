/*
 * Wraps folder work in POSIX calls: an owned folder descriptor, the listing of a folder, and the
 * creation and removal of folder chains. An empty path stands for the current folder where a
 * folder is opened or measured. CreateFolders records what it made, parents first, and
 * RemoveFoldersIfEmpty takes that list to undo it. Both sync the folder above after a change,
 * through the write hooks in force.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "io/Folder.h"
#include "io/SystemFailure.h"
#include "io/WriteHooks.h"

namespace mendora {

// A failed open leaves a negative token, which Sync and the destructor pass over, so construction
// reports no error.
Folder::Folder(const std::filesystem::path& path)
    : token_(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

Folder Folder::Of(const std::filesystem::path& file) { return Folder(file.parent_path()); }

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (token_ >= 0) ::close(token_);
    token_ = other.token_;
    // Leaves `other` nothing to close; otherwise two destructors would close one descriptor.
    other.token_ = kNoFile;
  }
  return *this;
}

Folder::~Folder() {
  if (token_ >= 0) ::close(token_);
}

void Folder::Sync() const noexcept {
  if (token_ >= 0) (void)CurrentWriteHooks().Fsync(token_);
}

// lstat does not follow links, so a dangling link still counts as taking the name.
bool PathIsTaken(const std::filesystem::path& path) noexcept {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A missing folder is measured by its nearest existing ancestor: with only "/media/me" present,
// "/media/me/rescued/card1" takes two steps up.
std::size_t LongestNameIn(const std::filesystem::path& folder) {
  constexpr std::size_t kUsual = 255;
  std::filesystem::path at = folder.empty() ? std::filesystem::path(".") : folder;
  for (;;) {
    // pathconf returns -1 both for "no limit" and for an error; only an errno cleared beforehand
    // tells them apart.
    errno = 0;
    const long longest = ::pathconf(at.c_str(), _PC_NAME_MAX);
    if (longest > 0) return static_cast<std::size_t>(longest);
    if (longest < 0 && errno == 0) return SIZE_MAX;  // the system sets no limit
    std::filesystem::path parent = at.parent_path();
    if (errno != ENOENT || parent.empty() || parent == at) return kUsual;
    at = std::move(parent);
  }
}

namespace {

[[nodiscard]] EntryKind KindOf(unsigned char type) noexcept {
  switch (type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kFolder;
    case DT_LNK:
      return EntryKind::kLink;
    default:
      return EntryKind::kOther;
  }
}

[[nodiscard]] EntryKind KindOfMode(mode_t mode) noexcept {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

}  // namespace

FolderListing ListFolder(const std::filesystem::path& path, UnlistedKinds unlisted) {
  FolderListing listing;
  const int fd = ::open(path.empty() ? "." : path.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    listing.failure = LastSystemError();
    return listing;
  }
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    // Read before close, which may change errno. A failed fdopendir leaves `fd` ours to close;
    // after success closedir closes it.
    listing.failure = LastSystemError();
    ::close(fd);
    return listing;
  }
  struct Closer {
    DIR* folder;
    ~Closer() { ::closedir(folder); }
  } closer{folder};
  listing.opened = true;
  for (;;) {
    // readdir returns null at the end and on an error alike, and calls in the previous pass may
    // have set errno.
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      // Entries already read stay in the listing beside the failure.
      if (errno != 0) listing.failure = LastSystemError();
      break;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    EntryKind kind = EntryKind::kOther;
    if (entry->d_type != DT_UNKNOWN) {
      kind = KindOf(entry->d_type);
    } else if (unlisted == UnlistedKinds::kLookedUp) {
      // Some file systems leave the type out of the listing.
      struct stat st {};
      if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) kind = KindOfMode(st.st_mode);
    }
    listing.entries.push_back({std::string(name), kind, name.front() == '.'});
  }
  return listing;
}

namespace {

[[nodiscard]] bool IsFolder(const std::filesystem::path& path) noexcept {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool CreateFolders(const std::filesystem::path& path, std::vector<std::filesystem::path>* made) {
  if (path.empty() || IsFolder(path)) return true;
  // The folders above first: the top of the path is where a missing one is
  // usually found ("/media/me" stands; "rescued/card1" under it does not).
  const std::filesystem::path parent = path.parent_path();
  // The root is its own parent, so `parent != path` ends the recursion there.
  if (parent != path && !parent.empty() && !CreateFolders(parent, made)) return false;
  if (::mkdir(path.c_str(), 0777) != 0) {
    // Made by someone else meanwhile: as good, when it is a folder.
    return errno == EEXIST && IsFolder(path);
  }
  if (made != nullptr) made->push_back(path);
  Folder::Of(path).Sync();
  return true;
}

void RemoveFoldersIfEmpty(const std::vector<std::filesystem::path>& made) noexcept {
  // rmdir removes only an empty folder. It may run while a lack of memory
  // unwinds: the sync of the folder above, which needs its path, is then
  // left out.
  for (auto at = made.rbegin(); at != made.rend(); ++at) {
    if (::rmdir(at->c_str()) != 0) continue;
    try {
      Folder::Of(*at).Sync();
    } catch (...) {
    }
  }
}

}  // namespace mendora
