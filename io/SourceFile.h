#pragma once
// Read-only access to a file the user gave us. The file is hostile until
// proven otherwise: only regular files are opened (a FIFO or device named
// "x.zef" must neither block nor be read), and every read reports how many
// bytes really arrived so that callers can refuse short data. Reads go to
// explicit offsets (pread; ReadFile with an offset on Windows). On Windows
// the file is opened for reading only and shared with every other reader,
// writer and deleter, so that Mendora never stands in the way of the user's
// other programs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "io/FileToken.h"
#include "io/SystemFailure.h"

namespace mendora {

class SourceFile {
 public:
  // Opens `path` for reading (through the read hooks, io/ReadHooks.h).
  // Returns null when it cannot be opened or is not a regular file (folder,
  // FIFO, device, socket), with the reason in `failure` when given. Never
  // blocks on a FIFO. Everything a reader needs is allocated here
  // (std::bad_alloc when memory runs out), so that no read ever allocates.
  // Throws OutOfFileHandles when the process or the system has no file
  // handle left: that is no failure of this file.
  [[nodiscard]] static std::unique_ptr<SourceFile> Open(const std::filesystem::path& path,
                                                        SystemError* failure = nullptr);

  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  ~SourceFile();

  // Size of the file when it was opened. All bounds checks use this value.
  [[nodiscard]] std::uint64_t Size() const noexcept { return size_; }
  // The file's read and write permission bits (rw-rw-rw- at most). Windows
  // files have access rules instead: there it is always rw-rw-rw-, and a
  // file created from it takes its folder's inherited rules.
  [[nodiscard]] unsigned int PermissionBits() const noexcept { return permissions_; }
  [[nodiscard]] std::uint64_t Tell() const noexcept { return position_; }
  // Bytes between the current position and the end (0 past the end).
  [[nodiscard]] std::uint64_t Remaining() const noexcept {
    return position_ < size_ ? size_ - position_ : 0;
  }

  // Moves the position. Like a stdio stream, a position past the end is
  // allowed; reads there deliver nothing.
  void Seek(std::uint64_t offset) noexcept { position_ = offset; }

  // The first read that failed in the system (an I/O error, a card pulled
  // out): from then on a short read may be that failure rather than the end
  // of the file. None (kNone) while every read has succeeded.
  [[nodiscard]] const SystemError& ReadFailure() const noexcept { return readFailure_; }

  // Reads up to `length` bytes; returns how many arrived (fewer at the end of
  // the file or on a read error, which ReadFailure keeps). Advances the
  // position by that number.
  [[nodiscard]] std::size_t Read(void* data, std::size_t length) noexcept;

  // Reads up to `length` bytes like Read, but what the read-ahead buffer does
  // not hold comes straight from the file and the buffer is left as it is:
  // for a few bytes far from the reads around them (the end of a JPEG), which
  // would otherwise cost a whole buffer and send the next read near the
  // others back to the file.
  [[nodiscard]] std::size_t ReadAside(void* data, std::size_t length) noexcept;

  // Reads exactly `length` bytes or fails. Fails before reading anything when
  // the file cannot hold them, so a caller may size a buffer from `length`
  // only after this check has passed (see ReadBytes).
  [[nodiscard]] bool ReadExact(void* data, std::size_t length) noexcept;

  // Reads exactly `length` bytes into a new buffer. Fails without allocating
  // when fewer than `length` bytes remain in the file.
  [[nodiscard]] bool ReadBytes(std::uint64_t length, std::vector<std::uint8_t>& out);

 private:
  // OutputFile copies ranges of the file in the kernel, and reads back what
  // it wrote through a duplicate of its own file (FromToken).
  friend class OutputFile;
  SourceFile(FileToken file, std::uint64_t size, unsigned int permissions,
             std::unique_ptr<std::uint8_t[]> buffer) noexcept
      : file_(file), size_(size), permissions_(permissions), buffer_(std::move(buffer)) {}
  // A reader of the regular file open as `file` (duplicated; `file` stays the
  // caller's). Null when it is not a regular file or cannot be duplicated,
  // with the reason in `failure`.
  [[nodiscard]] static std::unique_ptr<SourceFile> FromToken(FileToken file,
                                                             SystemError& failure);
  // Takes `file` (closed when this throws): allocates the reader around it.
  [[nodiscard]] static std::unique_ptr<SourceFile> Adopt(FileToken file, std::uint64_t size,
                                                         unsigned int permissions);
  // Reads up to `length` bytes at `offset` through the read hooks: how many
  // arrived, 0 at the end, -1 on an error (kept in readFailure_).
  [[nodiscard]] std::int64_t ReadAt(void* data, std::size_t length,
                                    std::uint64_t offset) noexcept;
  static void CloseFile(FileToken file) noexcept;
  std::size_t FillFromBuffer(std::uint8_t* data, std::size_t length) noexcept;

  FileToken file_;
  std::uint64_t size_;
  unsigned int permissions_;
  std::uint64_t position_ = 0;
  // Small read-ahead buffer: directories are read in many small pieces.
  static constexpr std::size_t kBufferSize = 64 * 1024;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
  SystemError readFailure_;
};

}  // namespace mendora
