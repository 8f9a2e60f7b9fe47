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

std::unique_ptr<SourceFile> SourceFile::Open(const std::filesystem::path& path) {
  // Read only, and shared with every other reader, writer and deleter. A
  // pipe, console or other device opens without waiting and is refused by
  // the type check; a folder does not open at all without
  // FILE_FLAG_BACKUP_SEMANTICS.
  const HANDLE handle =
      ::CreateFileW(win::SystemPath(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  std::uint64_t size = 0;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  if (!win::IsRegularFile(handle, size, volume, index)) {
    ::CloseHandle(handle);
    return nullptr;
  }
  return Adopt(win::ToToken(handle), size, kNoPermissionBits);
}

std::unique_ptr<SourceFile> SourceFile::FromToken(FileToken file) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), win::ToHandle(file), ::GetCurrentProcess(), &copy,
                         0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  std::uint64_t size = 0;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  if (!win::IsRegularFile(copy, size, volume, index)) {
    ::CloseHandle(copy);
    return nullptr;
  }
  return Adopt(win::ToToken(copy), size, kNoPermissionBits);
}

void SourceFile::CloseFile(FileToken file) noexcept {
  if (file != kNoFile) ::CloseHandle(win::ToHandle(file));
}

std::int64_t SourceFile::ReadAt(void* data, std::size_t length, std::uint64_t offset) noexcept {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return 0;  // past any file's end
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const auto want = static_cast<DWORD>(length < kMostPerCall ? length : kMostPerCall);
  if (!::ReadFile(win::ToHandle(file_), data, want, &got, &where)) {
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return static_cast<std::int64_t>(got);
}

}  // namespace mendora
