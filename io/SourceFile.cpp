#include "io/SourceFile.h"

// The platform-independent part of the reader: buffering and bounds. Opening
// and reading at an offset are in io/posix/SourceFilePosix.cpp and
// io/windows/SourceFileWindows.cpp.

#include <algorithm>
#include <cstring>

#include "io/LittleEndian.h"
#include "io/ReadHooks.h"

namespace mendora {

std::unique_ptr<SourceFile> SourceFile::Adopt(FileToken file, std::uint64_t size,
                                              unsigned int permissions) {
  std::unique_ptr<std::uint8_t[]> buffer;
  std::unique_ptr<SourceFile> reader;
  try {
    buffer = std::make_unique<std::uint8_t[]>(kBufferSize);
    reader.reset(new SourceFile(file, size, permissions, std::move(buffer)));
  } catch (...) {
    CloseFile(file);
    throw;
  }
  return reader;
}

SourceFile::~SourceFile() { CloseFile(file_); }

std::int64_t SourceFile::ReadAt(void* data, std::size_t length, std::uint64_t offset) noexcept {
  SystemError failure;
  const std::int64_t got = CurrentReadHooks().ReadAt(file_, data, length, offset, failure);
  if (got < 0 && !readFailure_) {
    // A failure the hooks could not name is still no end of the file.
    readFailure_ = failure ? failure
                           : SystemError{SystemFailure::kInputOutput,
                                         std::make_error_code(std::errc::io_error)};
  }
  return got;
}

std::size_t SourceFile::FillFromBuffer(std::uint8_t* data, std::size_t length) noexcept {
  if (position_ < bufferStart_ || position_ - bufferStart_ >= bufferLength_) return 0;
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
      const std::int64_t got = ReadAt(out + done, want, position_);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
      position_ += static_cast<std::uint64_t>(got);
      continue;
    }
    const std::int64_t got = ReadAt(buffer_.get(), kBufferSize, position_);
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

std::size_t SourceFile::ReadAside(void* data, std::size_t length) noexcept {
  if (length == 0) return 0;
  auto* out = static_cast<std::uint8_t*>(data);
  std::size_t done = FillFromBuffer(out, length);
  while (done < length) {
    const std::int64_t got = ReadAt(out + done, length - done, position_);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
    position_ += static_cast<std::uint64_t>(got);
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
