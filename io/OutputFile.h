#pragma once
// A file that Mendora creates: a repaired copy, a run log, a temporary
// thumbnail. Writes are buffered and positioned (Seek then Write patches bytes
// already written). Once any write fails the file stays failed: every later
// operation reports false, so a caller that checks its last write has checked
// them all.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace mendora {

class SourceFile;

class OutputFile {
 public:
  enum class Mode {
    // Refuse when anything (file, folder, link, even a dangling one) already
    // exists under the path: an existing file is never truncated.
    kCreateExclusive,
    // Create, or truncate an existing regular file. Links are not followed
    // and non-regular files are refused without blocking.
    kCreateOrTruncate,
  };

  // Returns null when the file cannot be created in that mode.
  [[nodiscard]] static std::unique_ptr<OutputFile> Create(const std::filesystem::path& path,
                                                          Mode mode);

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes the file if still open; a file that was neither closed nor kept
  // with Close() stays on disk as written (call Discard to remove it).
  ~OutputFile();

  [[nodiscard]] const std::filesystem::path& Path() const noexcept { return path_; }
  [[nodiscard]] std::uint64_t Tell() const noexcept { return position_; }
  [[nodiscard]] bool Failed() const noexcept { return failed_; }

  // Writes all `length` bytes at the current position, or fails.
  [[nodiscard]] bool Write(const void* data, std::size_t length);
  // Appends `count` zero bytes at the current position, in bounded pieces.
  [[nodiscard]] bool WriteZeros(std::uint64_t count);
  [[nodiscard]] bool Seek(std::uint64_t offset);
  // Copies `length` bytes of `source`, from its position to this file's
  // position; both advance. Fails before writing anything when the source
  // does not hold them. The copy is done in the kernel where the system
  // offers it, else through a bounded buffer; the bytes are the same.
  [[nodiscard]] bool CopyFrom(SourceFile& source, std::uint64_t length);
  // Hands buffered bytes to the system (no fsync), so a failed write shows
  // now rather than at Close.
  [[nodiscard]] bool Flush();

  // Writes buffered bytes out and flushes the file to stable storage.
  [[nodiscard]] bool Sync();
  // Writes buffered bytes out and closes the file. True when every write,
  // and the close itself, succeeded.
  [[nodiscard]] bool Close();
  // Closes the file and removes it, but only if the path still names the very
  // file this object created (someone may have replaced it meanwhile).
  void Discard() noexcept;

 private:
  OutputFile(int fd, std::filesystem::path path, dev_t device, ino_t inode);
  // Asks the system to start writing [writebackStart_, position_) to disk.
  void StartWriteback() noexcept;
  // How much of a bulk copy to hand the system at `offset`.
  [[nodiscard]] static std::uint64_t PieceAt(std::uint64_t offset) noexcept;

  int fd_;
  std::filesystem::path path_;
  dev_t device_;
  ino_t inode_;
  bool failed_ = false;
  std::uint64_t position_ = 0;
  static constexpr std::size_t kBufferSize = 256 * 1024;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
  // Bulk copies hand the disk this much at a time (see CopyFrom).
  static constexpr std::uint64_t kWritebackPiece = 4 * 1024 * 1024;
  std::uint64_t writebackStart_ = 0;
};

// Flushes a folder's entries to stable storage, so that a newly created file
// survives a power cut or a pulled card. Failures are ignored: not every file
// system supports it, and the file's own data was already synced.
void SyncFolderOf(const std::filesystem::path& path) noexcept;

}  // namespace mendora
