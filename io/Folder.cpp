/*
 * Owns one folder descriptor, which moves between objects, is closed by its last owner and is
 * synced through the write hooks.
 */
#include "io/Folder.h"

#include <fcntl.h>
#include <unistd.h>

#include "io/WriteHooks.h"

namespace mendora {

// O_DIRECTORY makes the open fail on anything but a folder.
Folder::Folder(const std::filesystem::path& path) noexcept
    : fd_(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

Folder Folder::Of(const std::filesystem::path& file) { return Folder(file.parent_path()); }

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    // Otherwise both objects would close the same descriptor.
    other.fd_ = -1;
  }
  return *this;
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

void Folder::Sync() const noexcept {
  if (fd_ >= 0) (void)CurrentWriteHooks().Fsync(fd_);
}

}  // namespace mendora
