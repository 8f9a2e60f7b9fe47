#include <memory>
#include <string>
#include <string_view>

#include "io/Folder.h"
#include "io/SystemFailure.h"
#include "io/windows/WindowsFiles.h"

namespace mendora {
namespace {

[[nodiscard]] FileToken OpenFolderAt(const std::filesystem::path& path) {
  // FILE_FLAG_BACKUP_SEMANTICS opens a folder; shared in every way, so that
  // holding it open never stands in the user's way.
  std::unique_ptr<win::OpenFolder> folder(new win::OpenFolder{
      INVALID_HANDLE_VALUE, path.empty() ? std::wstring(L".") : win::SystemPath(path)});
  folder->handle = ::CreateFileW(folder->path.c_str(), FILE_LIST_DIRECTORY,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder->handle == INVALID_HANDLE_VALUE) return kNoFile;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(folder->handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    ::CloseHandle(folder->handle);
    return kNoFile;
  }
  return reinterpret_cast<FileToken>(folder.release());
}

void CloseFolder(FileToken token) noexcept {
  if (token == kNoFile) return;
  auto* folder = reinterpret_cast<win::OpenFolder*>(token);
  ::CloseHandle(folder->handle);
  delete folder;
}

}  // namespace

Folder::Folder(const std::filesystem::path& path) : token_(OpenFolderAt(path)) {}

Folder Folder::Of(const std::filesystem::path& file) { return Folder(file.parent_path()); }

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    CloseFolder(token_);
    token_ = other.token_;
    other.token_ = kNoFile;
  }
  return *this;
}

Folder::~Folder() { CloseFolder(token_); }

// Windows cannot flush a folder: NTFS journals its folder entries itself, and
// the file was flushed (FlushFileBuffers) before it got its name.
void Folder::Sync() const noexcept {}

bool PathIsTaken(const std::filesystem::path& path) noexcept {
  try {
    // The attributes of the name itself: a link is not followed.
    return ::GetFileAttributesW(win::SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  } catch (...) {
    return false;
  }
}

// NTFS, exFAT and FAT's long names all end at 255 UTF-16 units.
std::size_t LongestNameIn(const std::filesystem::path&) { return 255; }

// The find data always gives the attributes: nothing is left to look up.
FolderListing ListFolder(const std::filesystem::path& path, UnlistedKinds) {
  FolderListing listing;
  std::wstring pattern = win::SystemPath(path.empty() ? std::filesystem::path(L".") : path);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty drive root has no "." to list: a folder with no entries.
    const SystemError failure = LastSystemError();
    const DWORD attributes = ::GetFileAttributesW(
        win::SystemPath(path.empty() ? std::filesystem::path(L".") : path).c_str());
    if (failure.code.value() == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      listing.opened = true;
    } else {
      listing.failure = failure;
    }
    return listing;
  }
  struct Closer {
    HANDLE search;
    ~Closer() { ::FindClose(search); }
  } closer{search};
  listing.opened = true;
  do {
    const std::wstring_view name(found.cFileName);
    if (name == L"." || name == L"..") continue;
    const DWORD attributes = found.dwFileAttributes;
    EntryKind kind = EntryKind::kFile;
    // dwReserved0 holds the reparse tag of a reparse point: links and
    // junctions point elsewhere; other tags (cloud placeholders, dedup)
    // are the file or folder itself.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
         found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT)) {
      kind = EntryKind::kLink;
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      kind = EntryKind::kFolder;
    } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      kind = EntryKind::kOther;
    }
    const bool hidden = name.front() == L'.' || (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    listing.entries.push_back({std::wstring(name), kind, hidden});
  } while (::FindNextFileW(search, &found));
  if (::GetLastError() != ERROR_NO_MORE_FILES) listing.failure = LastSystemError();
  return listing;
}

namespace {

[[nodiscard]] bool IsFolder(const std::wstring& systemPath) noexcept {
  const DWORD attributes = ::GetFileAttributesW(systemPath.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// NTFS journals the new folder entries itself (Folder::Sync does nothing on
// Windows).
bool CreateFolders(const std::filesystem::path& path, std::vector<std::filesystem::path>* made) {
  if (path.empty()) return true;
  const std::wstring systemPath = win::SystemPath(path);
  if (IsFolder(systemPath)) return true;
  const std::filesystem::path parent = path.parent_path();
  if (parent != path && !parent.empty() && !CreateFolders(parent, made)) return false;
  if (::CreateDirectoryW(systemPath.c_str(), nullptr)) {
    if (made != nullptr) made->push_back(path);
    return true;
  }
  return ::GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(systemPath);
}

void RemoveFoldersIfEmpty(const std::vector<std::filesystem::path>& made) noexcept {
  // RemoveDirectoryW removes only an empty folder.
  for (auto at = made.rbegin(); at != made.rend(); ++at) {
    try {
      (void)::RemoveDirectoryW(win::SystemPath(*at).c_str());
    } catch (...) {
    }
  }
}

}  // namespace mendora
