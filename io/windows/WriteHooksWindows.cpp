#include <cerrno>
#include <cstring>
#include <vector>

#include "io/WriteHooks.h"
#include "io/windows/WindowsFiles.h"

namespace mendora {
namespace {

// The most one WriteFile is handed; larger writes come back short and the
// caller writes the rest.
constexpr std::size_t kMostPerCall = 1u << 30;

[[nodiscard]] OVERLAPPED At(std::uint64_t offset) noexcept {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

}  // namespace

// Windows has no in-kernel copy between two open files, so the system's
// hooks are the base class's: CopyFileRange reports itself unsupported and
// copies go through memory.
WriteHooks& SystemWriteHooks() noexcept {
  static WriteHooks real;
  return real;
}

std::int64_t WriteHooks::Pwrite(FileToken file, const void* data, std::size_t length,
                                std::uint64_t offset) {
  if (offset != kAtEnd && offset > static_cast<std::uint64_t>(INT64_MAX)) {
    errno = EINVAL;
    return -1;
  }
  // kAtEnd: no offset at all. A file opened for appending only
  // (FILE_APPEND_DATA without FILE_WRITE_DATA) takes such a write at its
  // end, in one step with finding the end.
  OVERLAPPED where = At(offset);
  DWORD written = 0;
  const auto want = static_cast<DWORD>(length < kMostPerCall ? length : kMostPerCall);
  if (!::WriteFile(win::ToHandle(file), data, want, &written,
                   offset == kAtEnd ? nullptr : &where)) {
    return win::FailWithLastError();
  }
  return static_cast<std::int64_t>(written);
}

int WriteHooks::Fsync(FileToken file) {
  return ::FlushFileBuffers(win::ToHandle(file)) ? 0 : win::FailWithLastError();
}

std::int64_t WriteHooks::CopyFileRange(FileToken, std::uint64_t*, FileToken, std::uint64_t*,
                                       std::size_t) {
  errno = ENOSYS;
  return -1;
}

FileToken WriteHooks::OpenUnnamed(FileToken, unsigned int) {
  // Windows has no file without a name: the hidden temporary stands in.
  errno = EOPNOTSUPP;
  return kNoFile;
}

int WriteHooks::LinkAt(FileToken, const NativeChar*, FileToken, const NativeChar*, int) {
  // Not used on Windows: files are named by RenameNoReplace.
  errno = ENOSYS;
  return -1;
}

int WriteHooks::RenameNoReplace(FileToken file, FileToken, const NativeChar*, FileToken newFolder,
                                const NativeChar* newName) {
  // Through the open file itself: Mendora holds its temporaries without
  // sharing deletion, so a rename by name would be refused as a sharing
  // violation, by Mendora's own handle.
  const std::wstring target = win::PathIn(newFolder, newName);
  if (target.empty()) {
    errno = ENOENT;
    return -1;
  }
  const std::size_t bytes = target.size() * sizeof(wchar_t);
  std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(rename->FileName, target.c_str(), bytes + sizeof(wchar_t));
  if (!::SetFileInformationByHandle(win::ToHandle(file), FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size()))) {
    return win::FailWithLastError();
  }
  return 0;
}

int WriteHooks::RenameReplace(FileToken oldFolder, const NativeChar* oldName, FileToken newFolder,
                              const NativeChar* newName) {
  const std::wstring from = win::PathIn(oldFolder, oldName);
  const std::wstring to = win::PathIn(newFolder, newName);
  if (from.empty() || to.empty()) {
    errno = ENOENT;
    return -1;
  }
  if (!::MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return win::FailWithLastError();
  }
  return 0;
}

std::filesystem::path CurrentPathOf(FileToken file) {
  return std::filesystem::path(win::CurrentPath(win::ToHandle(file)));
}

}  // namespace mendora
