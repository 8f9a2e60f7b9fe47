#include "io/SourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/LittleEndian.h"

namespace mendora {

std::unique_ptr<SourceFile> SourceFile::Adopt(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::unique_ptr<std::uint8_t[]> buffer;
  std::unique_ptr<SourceFile> file;
  try {
    buffer = std::make_unique<std::uint8_t[]>(kBufferSize);
    file.reset(new SourceFile(fd, static_cast<std::uint64_t>(st.st_size),
                              static_cast<unsigned int>(st.st_mode & 0666), std::move(buffer)));
  } catch (...) {
    ::close(fd);
    throw;
  }
  return file;
}

std::unique_ptr<SourceFile> SourceFile::Open(const std::filesystem::path& path) {
  // O_NONBLOCK keeps open() from waiting for a writer when the name is a FIFO;
  // the type check in Adopt then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  return Adopt(fd);
}

std::unique_ptr<SourceFile> SourceFile::FromDescriptor(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  return Adopt(copy);
}

SourceFile::~SourceFile() { ::close(fd_); }

std::size_t SourceFile::FillFromBuffer(std::uint8_t* data, std::size_t length) noexcept {
  if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferLength_) return 0;
  const std::size_t skip = static_cast<std::size_t>(position_ - bufferStart_);
  const std::size_t n = std::min(length, bufferLength_ - skip);
  std::memcpy(data, buffer_.get() + skip, n);
  position_ += n;
  return n;
}

std::size_t SourceFile::Read(void* data, std::size_t length) noexcept {
  // An empty read may come with no buffer at all (the data of an empty
  // vector); memcpy must not see that null pointer, even for 0 bytes.
  if (length == 0) return 0;
  auto* out = static_cast<std::uint8_t*>(data);
  std::size_t done = FillFromBuffer(out, length);
  while (done < length) {
    const std::size_t want = length - done;
    if (want >= kBufferSize) {
      // Large reads go straight to the caller's memory.
      const ssize_t got = ::pread(fd_, out + done, want, static_cast<off_t>(position_));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
      position_ += static_cast<std::uint64_t>(got);
      continue;
    }
    const ssize_t got = ::pread(fd_, buffer_.get(), kBufferSize, static_cast<off_t>(position_));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      bufferLength_ = 0;
      break;
    }
    bufferStart_ = position_;
    bufferLength_ = static_cast<std::size_t>(got);
    done += FillFromBuffer(out + done, want);
  }
  return done;
}

bool SourceFile::ReadExact(void* data, std::size_t length) noexcept {
  if (!RangeFits(position_, length, size_)) return false;
  return Read(data, length) == length;
}

bool SourceFile::ReadBytes(std::uint64_t length, std::vector<std::uint8_t>& out) {
  if (!RangeFits(position_, length, size_)) return false;
  out.resize(static_cast<std::size_t>(length));
  return Read(out.data(), out.size()) == out.size();
}

}  // namespace mendora
