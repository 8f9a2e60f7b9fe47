// windows.h (through WindowsFiles.h) first: bcrypt.h needs its types.
#include "io/windows/WindowsFiles.h"

#include <bcrypt.h>

#include <cwchar>

#include "io/Folder.h"
#include "io/HiddenTemporary.h"
#include "io/HiddenTemporaryName.h"

// On Windows the lock of a hidden temporary is its sharing mode: its creator
// opens it without FILE_SHARE_WRITE and FILE_SHARE_DELETE, so that no other
// handle that could write, rename or delete it can be opened while the
// creator holds it. A cleaner asks for exactly that (DELETE access, sharing
// nothing); the system refuses while the file is held and grants it once its
// holder has ended, killed or not, since the system closes a dead process's
// handles. The file is created with the hidden attribute as well.

namespace mendora {
namespace {

// Exclusive creation fails only on a name that exists; with 32 random bits a
// hundred collisions in a row mean something else is wrong.
constexpr int kAttempts = 100;

[[nodiscard]] unsigned int RandomBits() noexcept {
  unsigned int bits = 0;
  if (BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&bits), sizeof bits,
                                       BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return bits;
  }
  return FallbackNameBits(static_cast<unsigned int>(::GetCurrentProcessId()),
                          static_cast<unsigned int>(::GetTickCount64()));
}

}  // namespace

bool CreateHiddenTemporary(const Folder& folder, unsigned int, HiddenTemporary& out) {
  if (!folder.Valid()) return false;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    HiddenTemporary temporary;
    FormatHiddenTemporaryName(RandomBits(), temporary);
    const std::wstring path = win::PathIn(folder.Token(), temporary.name.data());
    if (path.empty()) return false;
    const HANDLE handle = ::CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return false;
    }
    temporary.fd = win::ToToken(handle);
    NoteTemporaryInHand(folder.Token(), temporary);
    out = temporary;
    return true;
  }
  return false;
}

void RemoveHiddenTemporary(const Folder&, HiddenTemporary& temporary) noexcept {
  if (temporary.fd == kNoFile) return;
  // Nobody else can have renamed or removed it while it was held, so the
  // deletion through the handle takes exactly the name it was created under.
  (void)win::DeleteThroughHandle(win::ToHandle(temporary.fd));
  CloseHiddenTemporary(temporary);
}

void CloseHiddenTemporary(HiddenTemporary& temporary) noexcept {
  // Forgotten before the handle goes, so that no removal uses it after.
  ForgetTemporaryInHand(temporary);
  if (temporary.fd != kNoFile) ::CloseHandle(win::ToHandle(temporary.fd));
  temporary.fd = kNoFile;
}

// Through the holder's own handle: the file is shared with no one who could
// delete it, so a deletion by name (DeleteFileW) would be refused. The name
// goes when the last handle closes, that is when the ending program's
// handles are closed by the system. A handle follows its file through a
// rename, so the file's present name is looked at first: a repair that has
// just been given its real name is complete and stays. (The buffer is
// static: the program calls this once, on its way out.)
void RemoveTemporaryInHandNow(FileToken, FileToken file, const NativeChar* name) noexcept {
  const HANDLE handle = win::ToHandle(file);
  alignas(FILE_NAME_INFO) static unsigned char buffer[sizeof(FILE_NAME_INFO) +
                                                      win::kMaxPath * sizeof(wchar_t)];
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer);
  if (!::GetFileInformationByHandleEx(handle, FileNameInfo, info, sizeof buffer)) return;
  const std::size_t length = info->FileNameLength / sizeof(wchar_t);
  const std::size_t nameLength = std::wcslen(name);
  if (length <= nameLength || info->FileName[length - nameLength - 1] != L'\\' ||
      std::wmemcmp(info->FileName + (length - nameLength), name, nameLength) != 0) {
    return;
  }
  (void)win::DeleteThroughHandle(handle);
}

void RemoveStaleTemporaries(const Folder& folder) noexcept {
  if (!folder.Valid()) return;
  // Paths are built in one fixed buffer on the stack (64 KiB, the longest
  // path there is): nothing here allocates.
  wchar_t path[win::kMaxPath];
  std::size_t length = win::FolderPathInto(folder.Token(), path, win::kMaxPath);
  if (length == 0) return;
  if (path[length - 1] != L'\\') path[length++] = L'\\';
  constexpr wchar_t kPattern[] = L".mendora-*.tmp";
  constexpr std::size_t kLongestName = 32;  // HiddenTemporary::name, NUL included
  if (win::kMaxPath - length < kLongestName) return;
  std::wmemcpy(path + length, kPattern, sizeof kPattern / sizeof kPattern[0]);
  WIN32_FIND_DATAW entry{};
  const HANDLE listing =
      ::FindFirstFileExW(path, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) return;
  do {
    if (!IsHiddenTemporaryName(entry.cFileName)) continue;
    std::wmemcpy(path + length, entry.cFileName, std::wcslen(entry.cFileName) + 1);
    // Sharing nothing: refused while anyone holds the file.
    const HANDLE file =
        ::CreateFileW(path, DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    std::uint64_t size = 0;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    if (win::IsRegularFile(file, size, volume, index)) (void)win::DeleteThroughHandle(file);
    ::CloseHandle(file);
  } while (::FindNextFileW(listing, &entry));
  ::FindClose(listing);
}

}  // namespace mendora
