#include "io/Folder.h"
#include "io/windows/WindowsFiles.h"

namespace mendora {
namespace {

[[nodiscard]] FileToken OpenFolder(const std::filesystem::path& path) noexcept {
  // FILE_FLAG_BACKUP_SEMANTICS opens a folder; shared in every way, so that
  // holding it open never stands in the user's way.
  const HANDLE handle =
      ::CreateFileW(path.empty() ? L"." : path.c_str(), FILE_LIST_DIRECTORY,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return kNoFile;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    ::CloseHandle(handle);
    return kNoFile;
  }
  return win::ToToken(handle);
}

}  // namespace

Folder::Folder(const std::filesystem::path& path) : token_(OpenFolder(path)) {}

Folder Folder::Of(const std::filesystem::path& file) { return Folder(file.parent_path()); }

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (token_ != kNoFile) ::CloseHandle(win::ToHandle(token_));
    token_ = other.token_;
    other.token_ = kNoFile;
  }
  return *this;
}

Folder::~Folder() {
  if (token_ != kNoFile) ::CloseHandle(win::ToHandle(token_));
}

// Windows cannot flush a folder: NTFS journals its folder entries itself, and
// the file was flushed (FlushFileBuffers) before it got its name.
void Folder::Sync() const noexcept {}

}  // namespace mendora
