#pragma once
// An open folder: the place where files are created, named and removed
// relative to it (the *at calls), so that a folder renamed or replaced in the
// middle of a repair cannot redirect where the repair's name lands.

#include <filesystem>
#include <string_view>

namespace mendora {

class Folder {
 public:
  // No folder (not Valid()).
  Folder() noexcept = default;
  // Opens the folder `path` itself; not Valid() when it cannot be opened.
  explicit Folder(const std::filesystem::path& path) noexcept;
  // The folder that holds `file` ("." for a bare name).
  [[nodiscard]] static Folder Of(const std::filesystem::path& file);
  Folder(Folder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  [[nodiscard]] bool Valid() const noexcept { return fd_ >= 0; }
  [[nodiscard]] int Fd() const noexcept { return fd_; }

  // Makes the folder's entries durable, so that a name just given survives a
  // power cut. Failures are ignored: not every file system can sync a
  // folder, and the file's own data was synced before it got its name.
  void Sync() const noexcept;

 private:
  int fd_ = -1;
};

}  // namespace mendora
