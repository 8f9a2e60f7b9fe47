/*
 * Opens regular files for reading and reads them by position through POSIX calls. A SourceFile
 * starts either from a path, opened through the current read hooks, or from a descriptor the
 * caller already has. Both ways check type and size with fstat before Adopt gets the descriptor,
 * and close it when the check fails.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/ReadHooks.h"
#include "io/SourceFile.h"
#include "io/posix/PosixFiles.h"

namespace mendora {

FileToken ReadHooks::Open(const std::filesystem::path& path, SystemError& failure) {
  // The helper's O_NONBLOCK keeps open() from waiting for a writer when the
  // name is a FIFO; its type check then refuses it, with EINVAL (open(2)
  // itself gives EINVAL for none of the flags used here).
  struct stat st {};
  const int fd = posix::OpenRegularAt(AT_FDCWD, path.c_str(), O_RDONLY, 0, st);
  if (fd < 0) {
    failure = errno == EINVAL ? SystemError{SystemFailure::kNotAFile, {}} : LastSystemError();
  }
  return fd;
}

std::int64_t ReadHooks::ReadAt(FileToken file, void* data, std::size_t length,
                               std::uint64_t offset, SystemError& failure) noexcept {
  for (;;) {
    // An explicit offset leaves the file position alone, which duplicated descriptors share. The
    // result may be shorter than length, and is 0 at end of file.
    const ssize_t got = ::pread(file, data, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failure = LastSystemError();
    return got;
  }
}

std::unique_ptr<SourceFile> SourceFile::Open(const std::filesystem::path& path,
                                             SystemError* failure) {
  SystemError why;
  const int fd = CurrentReadHooks().Open(path, why);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      why = LastSystemError();
    } else if (S_ISREG(st.st_mode) && st.st_size >= 0) {
      // Only read and write bits are passed on: 0755 becomes 0644.
      return Adopt(fd, static_cast<std::uint64_t>(st.st_size),
                   static_cast<unsigned int>(st.st_mode & 0666));
    } else {
      why = {SystemFailure::kNotAFile, {}};
    }
    ::close(fd);
  }
  // Comes after the close, so an exception here leaks no descriptor.
  ThrowIfOutOfFileHandles(why, path);
  if (failure != nullptr) *failure = why;
  return nullptr;
}

std::unique_ptr<SourceFile> SourceFile::FromToken(FileToken file, SystemError& failure) {
  // Works on a duplicate, so the caller's own descriptor stays open whatever happens here.
  const int copy = ::fcntl(file, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    failure = LastSystemError();
    return nullptr;
  }
  struct stat st {};
  if (::fstat(copy, &st) != 0) {
    failure = LastSystemError();
  } else if (S_ISREG(st.st_mode) && st.st_size >= 0) {
    return Adopt(copy, static_cast<std::uint64_t>(st.st_size),
                 static_cast<unsigned int>(st.st_mode & 0666));
  } else {
    failure = {SystemFailure::kNotAFile, {}};
  }
  ::close(copy);
  return nullptr;
}

void SourceFile::CloseFile(FileToken file) noexcept { posix::CloseQuietly(file); }

}  // namespace mendora
