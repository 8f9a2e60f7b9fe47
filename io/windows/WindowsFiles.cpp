/*
 * Turns open handles into paths, identities and deletions, and paths into a form the system takes
 * at any length. A name in a folder goes from PathIn through FolderPathInto to CurrentPathInto,
 * which asks the system where the handle is now; the path stored at opening serves only when that
 * gives nothing. A zero length or an empty string carries failure up this chain, while
 * FailWithLastError turns a failed system call into errno and -1.
 */
#include "io/windows/WindowsFiles.h"

#include <cerrno>
#include <cwchar>

namespace mendora::win {

int ErrnoOf(DWORD error) noexcept {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return EOPNOTSUPP;
    default:
      return EIO;
  }
}

int FailWithLastError() noexcept {
  errno = ErrnoOf(::GetLastError());
  return -1;
}

std::wstring SystemPath(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  // Tested before normalizing, so that a prefix is never added twice.
  if (text.rfind(L"\\\\?\\", 0) == 0 || text.rfind(L"\\\\.\\", 0) == 0) return text;
  if (!path.is_absolute()) return text;
  const std::wstring normal = path.lexically_normal().native();
  // \\server\share\a becomes \\?\UNC\server\share\a: substr(2) drops the two leading backslashes,
  // which the prefix replaces.
  if (normal.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + normal.substr(2);
  return L"\\\\?\\" + normal;
}

std::size_t CurrentPathInto(NativeFile handle, wchar_t* path, std::size_t capacity) noexcept {
  // The upper bound also keeps the cast to DWORD lossless.
  if (capacity == 0 || capacity > kMaxPath) return 0;
  const DWORD n = ::GetFinalPathNameByHandleW(handle, path, static_cast<DWORD>(capacity),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // On success n excludes the NUL; when the buffer is too small it is the
  // size needed, NUL included, so n < capacity means it fit.
  if (n == 0 || n >= capacity) return 0;
  return n;
}

std::wstring CurrentPath(NativeFile handle) {
  std::wstring path(kMaxPath, L'\0');
  const std::size_t n = CurrentPathInto(handle, path.data(), path.size());
  path.resize(n);
  return path;
}

std::size_t FolderPathInto(FileToken folder, wchar_t* path, std::size_t capacity) noexcept {
  const OpenFolder& open = FolderOf(folder);
  const std::size_t n = CurrentPathInto(open.handle, path, capacity);
  if (n != 0) return n;
  // The copy takes the NUL along and so needs size() + 1 characters; a length equal to capacity is
  // refused.
  if (open.path.empty() || open.path.size() >= capacity) return 0;
  std::wmemcpy(path, open.path.c_str(), open.path.size() + 1);
  return open.path.size();
}

std::wstring PathIn(FileToken folder, const wchar_t* name) {
  std::wstring path(kMaxPath, L'\0');
  path.resize(FolderPathInto(folder, path.data(), path.size()));
  if (path.empty()) return path;
  if (path.back() != L'\\') path += L'\\';
  path += name;
  return path;
}

bool IsRegularFile(NativeFile handle, std::uint64_t& size, std::uint64_t& volume,
                   std::uint64_t& index) noexcept {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return false;
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                FILE_ATTRIBUTE_DEVICE)) != 0) {
    return false;
  }
  // Widened before the shift, since shifting a 32-bit DWORD by 32 is undefined: high 1 and low 5
  // give 4294967301.
  size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  volume = info.dwVolumeSerialNumber;
  index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool DeleteThroughHandle(NativeFile handle) noexcept {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

}  // namespace mendora::win
