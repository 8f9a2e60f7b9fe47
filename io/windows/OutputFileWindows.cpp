#include <cerrno>

#include "io/OutputFile.h"
#include "io/SystemFailure.h"
#include "io/WriteHooks.h"
#include "io/windows/WindowsFiles.h"

namespace mendora {
namespace {

// The hidden temporary's attributes go once it has its final name: a repair
// must not stay invisible in the user's folder.
void ClearHiddenAttribute(HANDLE handle) noexcept {
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return;
  DWORD attributes =
      basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  FILE_BASIC_INFO update{};  // times of 0: left as they are
  update.FileAttributes = attributes;
  (void)::SetFileInformationByHandle(handle, FileBasicInfo, &update, sizeof update);
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Create(const std::filesystem::path& path, Mode mode) {
  // CREATE_NEW refuses any existing name, a folder's or a link's included.
  // Otherwise an existing file is opened and only truncated after the type
  // check; a link is opened as itself (FILE_FLAG_OPEN_REPARSE_POINT) and so
  // refused, never followed. A file created or truncated is shared for
  // reading only: while Mendora writes it, nobody can write, rename or
  // delete it under this name.
  // A file added to is shared with every other program that adds to it
  // (and may delete it); it is created by CREATE_NEW first, so that of two
  // programs only one takes it for new. It is opened for appending only
  // (FILE_APPEND_DATA without FILE_WRITE_DATA): the system then puts every
  // write at the end of the file as one step.
  const bool append = mode == Mode::kCreateOrAppend || mode == Mode::kAppendExisting;
  const DWORD access = append ? GENERIC_READ | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES |
                                    FILE_WRITE_EA | DELETE | SYNCHRONIZE
                              : GENERIC_READ | GENERIC_WRITE | DELETE;
  const DWORD share =
      append ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
  const DWORD disposition = mode == Mode::kCreateOrTruncate ? OPEN_ALWAYS
                            : mode == Mode::kAppendExisting ? OPEN_EXISTING
                                                            : CREATE_NEW;
  const std::wstring systemPath = win::SystemPath(path);
  HANDLE handle = ::CreateFileW(systemPath.c_str(), access, share, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  bool appending = mode == Mode::kAppendExisting;
  if (handle == INVALID_HANDLE_VALUE && mode == Mode::kCreateOrAppend && ::GetLastError() == ERROR_FILE_EXISTS) {
    handle = ::CreateFileW(systemPath.c_str(), access, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    appending = true;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    ThrowIfOutOfFileHandles(LastSystemError(), path);
    return nullptr;
  }
  std::uint64_t size = 0;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  if (!win::IsRegularFile(handle, size, volume, index)) {
    ::CloseHandle(handle);
    return nullptr;
  }
  if (size != 0 && !append) {
    FILE_END_OF_FILE_INFO end{};
    if (!::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end)) {
      ::CloseHandle(handle);
      return nullptr;
    }
  }
  std::unique_ptr<OutputFile> file;
  try {
    file.reset(new OutputFile(win::ToToken(handle), path));
  } catch (...) {
    ::CloseHandle(handle);
    throw;
  }
  file->device_ = volume;
  file->inode_ = index;
  file->append_ = append;
  file->appending_ = appending;
  if (appending) file->position_ = file->bufferStart_ = size;
  return file;
}

// Nothing is staged on Windows: its file systems keep a patched byte where
// it was written, FAT32 and exFAT included.
std::unique_ptr<OutputFile> OutputFile::CreateUnpublished(const std::filesystem::path& finalPath,
                                                          unsigned int permissions, bool*) {
  if (!finalPath.has_filename()) return nullptr;
  // Allocated before anything exists on disk, so that running out of memory
  // here cannot leave a file behind.
  std::unique_ptr<OutputFile> file(new OutputFile(kNoFile, finalPath));
  file->folder_ = Folder::Of(finalPath);
  if (!file->folder_.Valid()) {
    ThrowIfOutOfFileHandles(LastSystemError(), finalPath);
    return nullptr;
  }
  // No unnamed files on Windows: always the hidden temporary.
  RemoveStaleTemporaries(file->folder_);
  if (!CreateHiddenTemporary(file->folder_, permissions, file->hidden_)) {
    ThrowIfOutOfFileHandles(LastSystemError(), finalPath);
    return nullptr;
  }
  file->file_ = file->hidden_.fd;
  file->state_ = State::kHidden;
  std::uint64_t size = 0;
  if (!win::IsRegularFile(win::ToHandle(file->file_), size, file->device_, file->inode_)) {
    file->Discard();
    return nullptr;
  }
  return file;
}

OutputFile::PublishResult OutputFile::GiveName() {
  const std::wstring name = path_.filename().native();
  if (CurrentWriteHooks().RenameNoReplace(file_, folder_.Token(), hidden_.name.data(),
                                          folder_.Token(), name.c_str()) != 0) {
    return errno == EEXIST ? PublishResult::kNameTaken : PublishResult::kFailed;
  }
  ClearHiddenAttribute(win::ToHandle(file_));
  return PublishResult::kPublished;
}

bool OutputFile::CloseFile() noexcept { return ::CloseHandle(win::ToHandle(file_)) != 0; }

// Windows has no call that starts write-back of a range without waiting;
// FlushFileBuffers in Sync writes everything out.
void OutputFile::StartWriteback() noexcept { writebackStart_ = position_; }

// Nor one that waits for a range: FlushFileBuffers writes the whole file
// out at once, and the write-out goes untold.
bool OutputFile::WriteOutPieces(std::uint64_t, SyncProgress&) noexcept { return true; }

std::optional<std::uint64_t> OutputFile::SizeOnDisk() const noexcept {
  LARGE_INTEGER size{};
  if (file_ == kNoFile || !::GetFileSizeEx(win::ToHandle(file_), &size) || size.QuadPart < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

void OutputFile::Discard() noexcept {
  if (state_ == State::kHidden) {
    RemoveHiddenTemporary(folder_, hidden_);  // closes file_ too
    file_ = kNoFile;
    state_ = State::kNamed;
    return;
  }
  if (file_ != kNoFile) {
    // The deletion goes through the handle, so it removes this very file
    // whatever its name names now.
    const HANDLE handle = win::ToHandle(file_);
    (void)win::DeleteThroughHandle(handle);
    ::CloseHandle(handle);
    file_ = kNoFile;
    return;
  }
  // Closed earlier: removed only if the name still names the file this
  // object created. (The path as given: nothing here may allocate, so a
  // path longer than MAX_PATH is not found, and the file stays.)
  const HANDLE handle = ::CreateFileW(
      path_.c_str(), DELETE | FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  std::uint64_t size = 0;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  if (win::IsRegularFile(handle, size, volume, index) && volume == device_ && index == inode_) {
    (void)win::DeleteThroughHandle(handle);
  }
  ::CloseHandle(handle);
}

// Names are given by a rename that refuses an existing name (MoveFileExW
// without MOVEFILE_REPLACE_EXISTING), on FAT and exFAT too: nothing is ever
// claimed, so nothing is left to remove.
bool RemoveLeftoverClaim(const std::filesystem::path&) noexcept { return false; }

}  // namespace mendora
