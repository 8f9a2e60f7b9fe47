#pragma once
// Helpers shared by the Windows implementations of io/ (not for use
// outside). Here, and only in io/windows, a file's FileToken is its HANDLE,
// and a folder's (Folder::Token) is the address of its OpenFolder.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "io/FileToken.h"

namespace mendora::win {

using NativeFile = HANDLE;

[[nodiscard]] inline NativeFile ToHandle(FileToken token) noexcept {
  return reinterpret_cast<NativeFile>(token);
}
[[nodiscard]] inline FileToken ToToken(NativeFile handle) noexcept {
  return reinterpret_cast<FileToken>(handle);
}

// An open folder: its handle, and the path it was opened under (in the
// SystemPath form) for when the system cannot tell where it is now (Wine
// cannot for paths longer than MAX_PATH).
struct OpenFolder {
  NativeFile handle;
  std::wstring path;
};

[[nodiscard]] inline const OpenFolder& FolderOf(FileToken folder) noexcept {
  return *reinterpret_cast<const OpenFolder*>(folder);
}

// The errno value for a system error code: EEXIST for a name that exists,
// ENOSPC for a full disk, ENOENT, EACCES, EOPNOTSUPP, else EIO.
[[nodiscard]] int ErrnoOf(DWORD error) noexcept;
// Sets errno from GetLastError() and returns -1.
int FailWithLastError() noexcept;

// `path` as the system is to take it: an absolute path in the "\\?\" form
// (separators made '\', "." and ".." resolved), which takes it whole (a
// name's trailing dots and spaces, a device name such as NUL as an ordinary
// name) and at any length up to the system's limit, not only up to
// MAX_PATH; a path already in that form, or a device path ("\\.\"), as it
// is; a relative one as it is, resolved by the system.
[[nodiscard]] std::wstring SystemPath(const std::filesystem::path& path);

// The longest path the system takes ("\\?\" form), with its NUL.
inline constexpr std::size_t kMaxPath = 32768;

// Writes where the open file or folder `handle` is now ("\\?\C:\..." or
// "\\?\UNC\...") into `path` (room for `capacity` characters, NUL
// included); its length, or 0 when the system cannot tell or it does not
// fit.
[[nodiscard]] std::size_t CurrentPathInto(NativeFile handle, wchar_t* path,
                                          std::size_t capacity) noexcept;
// The same as a string; empty when the system cannot tell.
[[nodiscard]] std::wstring CurrentPath(NativeFile handle);
// Writes where the open folder `folder` is now into `path` as
// CurrentPathInto does, or where it was opened when the system cannot tell.
[[nodiscard]] std::size_t FolderPathInto(FileToken folder, wchar_t* path,
                                         std::size_t capacity) noexcept;
// The full path of `name` in the open folder `folder`; empty when the
// folder's place cannot be told.
[[nodiscard]] std::wstring PathIn(FileToken folder, const wchar_t* name);

// True when `handle` is a regular file on a disk: not a folder, not a link
// or other reparse point, not a pipe, console or other device. Its size and
// identity go to the out-parameters.
[[nodiscard]] bool IsRegularFile(NativeFile handle, std::uint64_t& size, std::uint64_t& volume,
                                 std::uint64_t& index) noexcept;

// Marks the open file for deletion (it goes when its last handle closes);
// needs DELETE access. Whatever name the file has now, only this file goes.
[[nodiscard]] bool DeleteThroughHandle(NativeFile handle) noexcept;

}  // namespace mendora::win
