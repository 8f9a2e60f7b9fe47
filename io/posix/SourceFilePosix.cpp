#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/SourceFile.h"
#include "io/posix/PosixFiles.h"

namespace mendora {

std::unique_ptr<SourceFile> SourceFile::Open(const std::filesystem::path& path) {
  // The helper's O_NONBLOCK keeps open() from waiting for a writer when the
  // name is a FIFO; its type check then refuses it.
  struct stat st {};
  const int fd = posix::OpenRegularAt(AT_FDCWD, path.c_str(), O_RDONLY, 0, st);
  if (fd < 0) return nullptr;
  if (st.st_size < 0) {
    ::close(fd);
    return nullptr;
  }
  return Adopt(fd, static_cast<std::uint64_t>(st.st_size),
               static_cast<unsigned int>(st.st_mode & 0666));
}

std::unique_ptr<SourceFile> SourceFile::FromToken(FileToken file) {
  const int copy = ::fcntl(file, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  struct stat st {};
  if (::fstat(copy, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(copy);
    return nullptr;
  }
  return Adopt(copy, static_cast<std::uint64_t>(st.st_size),
               static_cast<unsigned int>(st.st_mode & 0666));
}

void SourceFile::CloseFile(FileToken file) noexcept { posix::CloseQuietly(file); }

std::int64_t SourceFile::ReadAt(void* data, std::size_t length, std::uint64_t offset) noexcept {
  for (;;) {
    const ssize_t got = ::pread(file_, data, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

}  // namespace mendora
