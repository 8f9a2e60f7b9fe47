#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "io/OutputFile.h"
#include "io/SystemFailure.h"
#include "io/WriteHooks.h"
#include "io/posix/PosixFiles.h"

namespace mendora {
namespace {

// Where the system refuses a file with no name (a file system without
// O_TMPFILE support, an old kernel), the hidden temporary takes its place.
[[nodiscard]] bool UnnamedFilesRefused(int error) noexcept {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// An unnamed file is named through its /proc/self/fd link; without /proc it
// could be written but never published, so the hidden temporary is used.
[[nodiscard]] bool CanNameUnnamedFiles() noexcept {
  return ::access("/proc/self/fd", X_OK) == 0;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Create(const std::filesystem::path& path, Mode mode) {
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW;
  struct stat st {};
  int fd = -1;
  bool appending = false;
  if (mode == Mode::kAppendExisting) {
    fd = posix::OpenRegularAt(AT_FDCWD, path.c_str(), O_WRONLY | O_NOFOLLOW | O_APPEND, 0, st);
    appending = true;
  } else if (mode == Mode::kCreateOrAppend) {
    // Created here, or added to: trying the exclusive creation first tells
    // the two apart without a race (two programs never both see it new).
    flags |= O_APPEND;
    fd = posix::OpenRegularAt(AT_FDCWD, path.c_str(), flags | O_EXCL, 0666, st);
    if (fd < 0 && errno == EEXIST) {
      fd = posix::OpenRegularAt(AT_FDCWD, path.c_str(), flags & ~O_CREAT, 0666, st);
      appending = true;
    }
  } else {
    flags |= (mode == Mode::kCreateExclusive) ? O_EXCL : O_TRUNC;
    fd = posix::OpenRegularAt(AT_FDCWD, path.c_str(), flags, 0666, st);
  }
  if (fd < 0) {
    ThrowIfOutOfFileHandles(LastSystemError(), path);
    return nullptr;
  }
  std::unique_ptr<OutputFile> file;
  try {
    file.reset(new OutputFile(fd, path));
  } catch (...) {
    ::close(fd);
    throw;
  }
  file->device_ = st.st_dev;
  file->inode_ = st.st_ino;
  file->append_ = mode == Mode::kCreateOrAppend || mode == Mode::kAppendExisting;
  file->appending_ = appending;
  if (appending) file->position_ = file->bufferStart_ = static_cast<std::uint64_t>(st.st_size);
  return file;
}

std::unique_ptr<OutputFile> OutputFile::CreateUnpublished(const std::filesystem::path& finalPath,
                                                          unsigned int permissions) {
  if (!finalPath.has_filename()) return nullptr;
  // Allocated before anything exists on disk, so that running out of memory
  // here cannot leave a file behind.
  std::unique_ptr<OutputFile> file(new OutputFile(kNoFile, finalPath));
  file->folder_ = Folder::Of(finalPath);
  if (!file->folder_.Valid()) {
    ThrowIfOutOfFileHandles(LastSystemError(), finalPath);
    return nullptr;
  }
  const unsigned int mode = permissions & 0666;

  int fd = CanNameUnnamedFiles() ? CurrentWriteHooks().OpenUnnamed(file->folder_.Token(), mode)
                                 : kNoFile;
  if (fd >= 0) {
    file->state_ = State::kUnnamed;
  } else {
    if (CanNameUnnamedFiles() && !UnnamedFilesRefused(errno)) {
      ThrowIfOutOfFileHandles(LastSystemError(), finalPath);
      return nullptr;
    }
    RemoveStaleTemporaries(file->folder_);
    if (!CreateHiddenTemporary(file->folder_, mode, file->hidden_)) {
      ThrowIfOutOfFileHandles(LastSystemError(), finalPath);
      return nullptr;
    }
    fd = file->hidden_.fd;
    file->state_ = State::kHidden;
  }
  file->file_ = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    file->Discard();
    return nullptr;
  }
  file->device_ = st.st_dev;
  file->inode_ = st.st_ino;
  return file;
}

OutputFile::PublishResult OutputFile::GiveName() {
  WriteHooks& hooks = CurrentWriteHooks();
  const std::string finalName = path_.filename().native();
  const char* name = finalName.c_str();
  if (state_ == State::kUnnamed) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", file_);
    if (hooks.LinkAt(AT_FDCWD, link, folder_.Token(), name, AT_SYMLINK_FOLLOW) == 0) {
      return PublishResult::kPublished;
    }
    return errno == EEXIST ? PublishResult::kNameTaken : PublishResult::kFailed;
  }
  const char* hidden = hidden_.name.data();
  if (hooks.RenameNoReplace(file_, folder_.Token(), hidden, folder_.Token(), name) == 0) {
    return PublishResult::kPublished;
  }
  if (errno == EEXIST) return PublishResult::kNameTaken;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return PublishResult::kFailed;
  // A file system without the no-replace rename: a second name (link refuses
  // an existing one), then the hidden one goes. A crash in between leaves a
  // stale hidden name beside a complete file, which the next run removes.
  if (hooks.LinkAt(folder_.Token(), hidden, folder_.Token(), name, 0) != 0) {
    return errno == EEXIST ? PublishResult::kNameTaken : PublishResult::kFailed;
  }
  (void)::unlinkat(folder_.Token(), hidden, 0);
  return PublishResult::kPublished;
}

bool OutputFile::CloseFile() noexcept { return ::close(file_) == 0; }

void OutputFile::StartWriteback() noexcept {
  // Only a hint: it starts the disk writes without waiting for them, and any
  // error they meet is still reported by the fsync in Sync.
  if (position_ <= writebackStart_) return;
  (void)::sync_file_range(file_, static_cast<off_t>(writebackStart_),
                          static_cast<off_t>(position_ - writebackStart_), SYNC_FILE_RANGE_WRITE);
  writebackStart_ = position_;
}

std::optional<std::uint64_t> OutputFile::SizeOnDisk() const noexcept {
  struct stat st {};
  if (file_ == kNoFile || ::fstat(file_, &st) != 0 || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

void OutputFile::Discard() noexcept {
  if (state_ == State::kHidden) {
    RemoveHiddenTemporary(folder_, hidden_);  // closes file_ too
    file_ = kNoFile;
    state_ = State::kNamed;
    return;
  }
  if (file_ != kNoFile) {
    ::close(file_);
    file_ = kNoFile;
  }
  if (state_ == State::kUnnamed) {
    state_ = State::kNamed;
    return;  // it never had a name
  }
  posix::RemoveIfStillOurs(AT_FDCWD, path_.c_str(), static_cast<dev_t>(device_),
                           static_cast<ino_t>(inode_));
}

}  // namespace mendora
