#include "thumbnail/TemporaryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

namespace mendora {

std::unique_ptr<TemporaryFile> TemporaryFile::Create(const std::filesystem::path& path) {
  // The owner, and its copy of the path, are allocated before the file
  // exists: once it is created nothing here can throw, so it is never left
  // behind, open or on disk.
  std::unique_ptr<TemporaryFile> temporary(new TemporaryFile(path));
  // O_EXCL with O_NOFOLLOW refuses any existing name, a dangling link included.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW,
                        0600);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return nullptr;
  }
  temporary->device_ = st.st_dev;
  temporary->inode_ = st.st_ino;
  temporary->file_ = ::fdopen(fd, "w+b");
  if (temporary->file_ == nullptr) {
    ::close(fd);
    temporary->RemoveIfOurs();
    return nullptr;
  }
  return temporary;
}

TemporaryFile::~TemporaryFile() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  RemoveIfOurs();
}

void TemporaryFile::RemoveIfOurs() const noexcept {
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) {
    ::unlink(path_.c_str());
  }
}

bool TemporaryFile::Truncate() noexcept {
  // fseek writes out anything still buffered before the file is emptied.
  if (std::fseek(file_, 0, SEEK_SET) != 0) return false;
  std::clearerr(file_);
  return ::ftruncate(::fileno(file_), 0) == 0;
}

std::optional<std::uint64_t> TemporaryFile::Size() noexcept {
  struct stat st {};
  if (std::fflush(file_) != 0 || ::fstat(::fileno(file_), &st) != 0 || st.st_size < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::vector<std::uint8_t>> TemporaryFile::ReadAll() {
  const auto size = Size();
  if (!size || std::fseek(file_, 0, SEEK_SET) != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
  if (std::fread(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return std::nullopt;
  return bytes;
}

}  // namespace mendora
