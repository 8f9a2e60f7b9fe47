#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/Folder.h"
#include "io/WriteHooks.h"

namespace mendora {

Folder::Folder(const std::filesystem::path& path)
    : token_(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

Folder Folder::Of(const std::filesystem::path& file) { return Folder(file.parent_path()); }

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (token_ >= 0) ::close(token_);
    token_ = other.token_;
    other.token_ = kNoFile;
  }
  return *this;
}

Folder::~Folder() {
  if (token_ >= 0) ::close(token_);
}

void Folder::Sync() const noexcept {
  if (token_ >= 0) (void)CurrentWriteHooks().Fsync(token_);
}

bool IsHiddenEntry(const std::filesystem::path& path) noexcept {
  const std::filesystem::path name = path.filename();
  return !name.empty() && name.native().front() == '.';
}

bool PathIsTaken(const std::filesystem::path& path) noexcept {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace mendora
