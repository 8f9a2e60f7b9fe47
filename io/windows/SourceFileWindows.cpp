#include "io/ReadHooks.h"
#include "io/SourceFile.h"
#include "io/windows/WindowsFiles.h"

namespace mendora {
namespace {

// The most one ReadFile is asked for; larger reads come back short and the
// reader asks again.
constexpr std::size_t kMostPerCall = 1u << 30;

// Windows files have no permission bits; a copy takes its folder's access
// rules, so every reader reports the widest bits and nothing uses them.
constexpr unsigned int kNoPermissionBits = 0666;

}  // namespace

FileToken ReadHooks::Open(const std::filesystem::path& path, SystemError& failure) {
  // Read only, and shared with every other reader, writer and deleter. A
  // pipe, console or other device opens without waiting and is refused by
  // the type check; a folder does not open at all without
  // FILE_FLAG_BACKUP_SEMANTICS (the system says access is denied).
  const std::wstring systemPath = win::SystemPath(path);
  const HANDLE handle =
      ::CreateFileW(systemPath.c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    failure = LastSystemError();
    if (failure.kind == SystemFailure::kPermissionDenied) {
      const DWORD attributes = ::GetFileAttributesW(systemPath.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        failure = {SystemFailure::kNotAFile, {}};
      }
    }
    return kNoFile;
  }
  std::uint64_t size = 0;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  if (!win::IsRegularFile(handle, size, volume, index)) {
    ::CloseHandle(handle);
    failure = {SystemFailure::kNotAFile, {}};
    return kNoFile;
  }
  return win::ToToken(handle);
}

std::int64_t ReadHooks::ReadAt(FileToken file, void* data, std::size_t length,
                               std::uint64_t offset, SystemError& failure) noexcept {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return 0;  // past any file's end
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const auto want = static_cast<DWORD>(length < kMostPerCall ? length : kMostPerCall);
  if (!::ReadFile(win::ToHandle(file), data, want, &got, &where)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    failure = LastSystemError();
    return -1;
  }
  return static_cast<std::int64_t>(got);
}

std::unique_ptr<SourceFile> SourceFile::Open(const std::filesystem::path& path,
                                             SystemError* failure) {
  SystemError why;
  const FileToken file = CurrentReadHooks().Open(path, why);
  if (file != kNoFile) {
    std::uint64_t size = 0;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    if (win::IsRegularFile(win::ToHandle(file), size, volume, index)) {
      return Adopt(file, size, kNoPermissionBits);
    }
    ::CloseHandle(win::ToHandle(file));
    why = {SystemFailure::kNotAFile, {}};
  }
  ThrowIfOutOfFileHandles(why, path);
  if (failure != nullptr) *failure = why;
  return nullptr;
}

std::unique_ptr<SourceFile> SourceFile::FromToken(FileToken file, SystemError& failure) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), win::ToHandle(file), ::GetCurrentProcess(), &copy,
                         0, FALSE, DUPLICATE_SAME_ACCESS)) {
    failure = LastSystemError();
    return nullptr;
  }
  std::uint64_t size = 0;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  if (!win::IsRegularFile(copy, size, volume, index)) {
    ::CloseHandle(copy);
    failure = {SystemFailure::kNotAFile, {}};
    return nullptr;
  }
  return Adopt(win::ToToken(copy), size, kNoPermissionBits);
}

void SourceFile::CloseFile(FileToken file) noexcept {
  if (file != kNoFile) ::CloseHandle(win::ToHandle(file));
}

}  // namespace mendora
