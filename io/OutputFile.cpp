#include "io/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/SourceFile.h"
#include "io/WriteHooks.h"

namespace mendora {

std::unique_ptr<OutputFile> OutputFile::Create(const std::filesystem::path& path, Mode mode) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  flags |= (mode == Mode::kCreateExclusive) ? O_EXCL : O_TRUNC;
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return std::unique_ptr<OutputFile>(new OutputFile(fd, path, st.st_dev, st.st_ino));
}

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

OutputFile::OutputFile(int fd, std::filesystem::path path, dev_t device, ino_t inode)
    : fd_(fd), path_(std::move(path)), device_(device), inode_(inode) {}

std::unique_ptr<OutputFile> OutputFile::CreateUnpublished(const std::filesystem::path& finalPath,
                                                          mode_t permissions) {
  if (!finalPath.has_filename()) return nullptr;
  // Allocated before anything exists on disk, so that running out of memory
  // here cannot leave a file behind.
  std::unique_ptr<OutputFile> file(new OutputFile(-1, finalPath, 0, 0));
  file->folder_ = Folder::Of(finalPath);
  if (!file->folder_.Valid()) return nullptr;
  const mode_t mode = permissions & 0666;

  int fd = CanNameUnnamedFiles() ? CurrentWriteHooks().OpenUnnamed(file->folder_.Fd(), mode) : -1;
  if (fd >= 0) {
    file->state_ = State::kUnnamed;
  } else {
    if (CanNameUnnamedFiles() && !UnnamedFilesRefused(errno)) return nullptr;
    RemoveStaleTemporaries(file->folder_);
    if (!CreateHiddenTemporary(file->folder_, mode, file->hidden_)) return nullptr;
    fd = file->hidden_.fd;
    file->state_ = State::kHidden;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    file->fd_ = fd;
    file->Discard();
    return nullptr;
  }
  file->fd_ = fd;
  file->device_ = st.st_dev;
  file->inode_ = st.st_ino;
  return file;
}

OutputFile::~OutputFile() {
  if (state_ != State::kNamed) {
    Discard();
  } else if (fd_ >= 0) {
    (void)Flush();
    ::close(fd_);
  }
}

OutputFile::PublishResult OutputFile::LinkUnnamed(const char* name) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd_);
  if (CurrentWriteHooks().LinkAt(AT_FDCWD, link, folder_.Fd(), name, AT_SYMLINK_FOLLOW) == 0) {
    return PublishResult::kPublished;
  }
  return errno == EEXIST ? PublishResult::kNameTaken : PublishResult::kFailed;
}

OutputFile::PublishResult OutputFile::RenameHidden(const char* name) {
  WriteHooks& hooks = CurrentWriteHooks();
  const char* hidden = hidden_.name.data();
  if (hooks.RenameNoReplace(folder_.Fd(), hidden, folder_.Fd(), name) == 0) {
    return PublishResult::kPublished;
  }
  if (errno == EEXIST) return PublishResult::kNameTaken;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return PublishResult::kFailed;
  // A file system without the no-replace rename: a second name (link refuses
  // an existing one), then the hidden one goes. A crash in between leaves a
  // stale hidden name beside a complete file, which the next run removes.
  if (hooks.LinkAt(folder_.Fd(), hidden, folder_.Fd(), name, 0) != 0) {
    return errno == EEXIST ? PublishResult::kNameTaken : PublishResult::kFailed;
  }
  (void)::unlinkat(folder_.Fd(), hidden, 0);
  return PublishResult::kPublished;
}

OutputFile::PublishResult OutputFile::Publish() {
  if (state_ == State::kNamed || failed_ || fd_ < 0 || !Flush()) return PublishResult::kFailed;
  const std::string name = path_.filename().native();
  const PublishResult result =
      state_ == State::kUnnamed ? LinkUnnamed(name.c_str()) : RenameHidden(name.c_str());
  if (result != PublishResult::kPublished) return result;
  folder_.Sync();
  // From here on the file is an ordinary named one: this object no longer
  // removes it when it goes away.
  state_ = State::kNamed;
  if (hidden_.fd >= 0) hidden_.fd = -1;  // the same descriptor as fd_
  return result;
}

std::unique_ptr<SourceFile> OutputFile::OpenForReading() {
  if (fd_ < 0 || !Flush()) return nullptr;
  return SourceFile::FromDescriptor(fd_);
}

bool OutputFile::Flush() {
  std::size_t done = 0;
  while (!failed_ && done < bufferLength_) {
    const ssize_t n = CurrentWriteHooks().Pwrite(fd_, buffer_.get() + done, bufferLength_ - done,
                                                 static_cast<off_t>(bufferStart_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  bufferLength_ = 0;
  bufferStart_ = position_;
  return !failed_;
}

bool OutputFile::Write(const void* data, std::size_t length) {
  if (failed_ || fd_ < 0) return false;
  if (bufferLength_ > 0 && bufferStart_ + bufferLength_ != position_ && !Flush()) return false;
  if (bufferLength_ == 0) bufferStart_ = position_;
  if (!buffer_) buffer_ = std::make_unique<std::uint8_t[]>(kBufferSize);
  const auto* in = static_cast<const std::uint8_t*>(data);
  while (length > 0) {
    const std::size_t n = std::min(length, kBufferSize - bufferLength_);
    std::memcpy(buffer_.get() + bufferLength_, in, n);
    bufferLength_ += n;
    position_ += n;
    in += n;
    length -= n;
    if (bufferLength_ == kBufferSize && !Flush()) return false;
  }
  return true;
}

bool OutputFile::WriteZeros(std::uint64_t count) {
  static const std::vector<std::uint8_t> zeros(64 * 1024, 0);
  while (count > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, zeros.size()));
    if (!Write(zeros.data(), n)) return false;
    count -= n;
  }
  return !failed_;
}

bool OutputFile::Seek(std::uint64_t offset) {
  if (failed_ || fd_ < 0) return false;
  if (!Flush()) return false;
  position_ = offset;
  bufferStart_ = offset;
  return true;
}

bool OutputFile::CopyFrom(SourceFile& source, std::uint64_t length) {
  if (failed_ || fd_ < 0 || source.Remaining() < length) return false;
  if (!Flush()) return false;
  // Bulk first: copy_file_range keeps the data in the kernel (as cp does).
  // It goes in pieces, and the disk starts writing each piece out while the
  // next one is copied, so the final Sync has little left to wait for.
  while (length > 0) {
    auto inOffset = static_cast<off_t>(source.Tell());
    auto outOffset = static_cast<off_t>(position_);
    const ssize_t n = CurrentWriteHooks().CopyFileRange(
        source.fd_, &inOffset, fd_, &outOffset,
        static_cast<std::size_t>(std::min<std::uint64_t>(length, PieceAt(position_))));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // unsupported here, or the source ended early: finish below
    source.Seek(source.Tell() + static_cast<std::uint64_t>(n));
    position_ += static_cast<std::uint64_t>(n);
    bufferStart_ = position_;
    StartWriteback();
    length -= static_cast<std::uint64_t>(n);
  }
  if (length == 0) return true;
  // Through memory, in bounded pieces.
  constexpr std::size_t kPiece = 1024 * 1024;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, kPiece)));
  while (length > 0) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
    if (!source.ReadExact(buffer.data(), piece) || !Write(buffer.data(), piece)) return false;
    length -= piece;
    if (position_ >= writebackStart_ + kWritebackPiece) {
      if (!Flush()) return false;
      StartWriteback();
    }
  }
  return Flush();
}

std::uint64_t OutputFile::PieceAt(std::uint64_t offset) noexcept {
  // A piece ends on a multiple of kWritebackPiece. The first one is short when
  // the copy starts mid-way, so every later piece starts aligned: the system
  // copies and writes out aligned runs markedly faster (about a third, for a
  // tail that starts a few kilobytes into the file).
  return kWritebackPiece - offset % kWritebackPiece;
}

void OutputFile::StartWriteback() noexcept {
  // Only a hint: it starts the disk writes without waiting for them, and any
  // error they meet is still reported by the fsync in Sync.
  if (position_ <= writebackStart_) return;
  (void)::sync_file_range(fd_, static_cast<off_t>(writebackStart_),
                          static_cast<off_t>(position_ - writebackStart_), SYNC_FILE_RANGE_WRITE);
  writebackStart_ = position_;
}

bool OutputFile::Sync() {
  if (failed_ || fd_ < 0 || !Flush()) return false;
  if (CurrentWriteHooks().Fsync(fd_) != 0) failed_ = true;
  return !failed_;
}

bool OutputFile::Close() {
  if (fd_ < 0) return !failed_;
  const bool flushed = Flush();
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!closed) failed_ = true;
  return flushed && closed && !failed_;
}

void OutputFile::Discard() noexcept {
  if (state_ == State::kHidden) {
    RemoveHiddenTemporary(folder_, hidden_);  // closes fd_ too
    fd_ = -1;
    state_ = State::kNamed;
    return;
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (state_ == State::kUnnamed) {
    state_ = State::kNamed;
    return;  // it never had a name
  }
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) {
    ::unlink(path_.c_str());
  }
}

void SyncFolderOf(const std::filesystem::path& path) { Folder::Of(path).Sync(); }

}  // namespace mendora
