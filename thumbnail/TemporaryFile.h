#pragma once
// The temporary file into which the thumbnail step writes its attempts. It is
// created exclusively, so that nothing that already exists under its name is
// ever truncated, and it is removed when the object goes away, but only while
// the name still refers to the very file created here.

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace mendora {

class TemporaryFile {
 public:
  // Null when anything exists under `path` or the file cannot be created.
  [[nodiscard]] static std::unique_ptr<TemporaryFile> Create(const std::filesystem::path& path);

  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // The open stream (read and write), for the JPEG writer.
  [[nodiscard]] std::FILE* Stream() const noexcept { return file_; }
  // Empties the file and puts the stream at its start.
  [[nodiscard]] bool Truncate() noexcept;
  // Size of the file as the file system reports it, after flushing the stream.
  [[nodiscard]] std::optional<std::uint64_t> Size() noexcept;
  // The whole file content, read back through the same stream.
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> ReadAll();

 private:
  // Owns nothing yet: the file is created only once its owner exists.
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}

  // Removes the file at path_ if it is still the one created here.
  void RemoveIfOurs() const noexcept;

  std::FILE* file_ = nullptr;  // null until the file is open
  std::filesystem::path path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace mendora
