#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "io/HiddenTemporaryName.h"
#include "io/OutputFile.h"
#include "io/SystemFailure.h"
#include "io/WriteHooks.h"
#include "io/posix/PosixFiles.h"
#include "io/posix/PublishMethod.h"

namespace mendora {
namespace {

using posix::CanNameUnnamedFiles;
using posix::UnnamedFilesRefused;

[[nodiscard]] bool SameFile(const struct stat& a, const struct stat& b) noexcept {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The claim of a name is over: the copy took the name, or the name is
// someone else's. Forgotten before its descriptor goes, so that a second
// interrupt never uses the descriptor after.
void LetGoOfClaim(FileToken& claim, int& slot) noexcept {
  ForgetClaimInHand(slot);
  posix::CloseQuietly(claim);
  claim = kNoFile;
}

// The claim is removed while it is still ours and still empty, then let go
// of. Removed before it is forgotten: a second interrupt in between finds
// the name gone, rather than a claim that nobody removes any more.
void DropClaim(int folder, const char* name, FileToken& claim, int& slot) noexcept {
  struct stat held {};
  if (claim != kNoFile && ::fstat(claim, &held) == 0 && held.st_size == 0) {
    (void)posix::RemoveIfStillOurs(folder, name, held.st_dev, held.st_ino);
  }
  LetGoOfClaim(claim, slot);
}

// Publication where the file system names files only by a rename that
// replaces. The final name is claimed by creating it exclusively, so that a
// name that exists, whatever it is, is refused as a link or a no-replace
// rename would refuse it. Right before the rename the claim must still be
// the very file created here, and still empty: then what the rename replaces
// is nothing but that empty file of ours. Anything else under the name
// (someone replaced or wrote into the claim) is left alone, and the name is
// taken. A kill between the claim and the rename leaves the empty claim
// (RemoveLeftoverClaim); a second interrupt removes it (NoteClaimInHand).
[[nodiscard]] OutputFile::PublishResult PublishOverClaim(int folder, const char* hidden,
                                                         const char* name, FileToken& claim,
                                                         int& slot) {
  using Result = OutputFile::PublishResult;
  WriteHooks& hooks = CurrentWriteHooks();
  const int fd = hooks.CreateClaim(folder, name);
  if (fd < 0) return errno == EEXIST ? Result::kNameTaken : Result::kFailed;
  struct stat created {};
  if (::fstat(fd, &created) != 0) {
    // It could not be told from another file under the name later: left
    // empty, for the next run to remove as a leftover claim.
    posix::CloseQuietly(fd);
    return Result::kFailed;
  }
  // Locked while it is open, so that another run looking for leftovers
  // passes it by.
  (void)::flock(fd, LOCK_EX | LOCK_NB);
  // Held from here on by a descriptor that opens nothing for reading or
  // writing: a file system through FUSE treats a file open at the moment it
  // is renamed over by moving it aside first, which would leave the name
  // free for an instant.
  claim = ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (claim < 0) {
    // Gone already (another run took it for a leftover): the name is tried
    // again like a taken one.
    const Result result = errno == ENOENT ? Result::kNameTaken : Result::kFailed;
    int none = -1;
    FileToken ours = fd;
    DropClaim(folder, name, ours, none);  // closes fd
    return result;
  }
  struct stat held {};
  if (::fstat(claim, &held) != 0 || !SameFile(held, created)) {
    posix::CloseQuietly(claim);
    claim = kNoFile;
    posix::CloseQuietly(fd);
    return Result::kNameTaken;  // replaced at once: the name is someone else's
  }
  slot = NoteClaimInHand(folder, claim, name);
  posix::CloseQuietly(fd);
  struct stat named {};
  if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(named, created) ||
      !S_ISREG(named.st_mode) || named.st_size != 0) {
    LetGoOfClaim(claim, slot);
    return Result::kNameTaken;
  }
  if (hooks.RenameReplace(folder, hidden, folder, name) == 0) {
    LetGoOfClaim(claim, slot);
    return Result::kPublished;
  }
  const int error = errno;
  DropClaim(folder, name, claim, slot);
  errno = error;
  return Result::kFailed;
}

// The stage of a copy for a folder whose file system misplaces patched
// bytes: a file with no name (O_TMPFILE), so that nothing of it outlives the
// process, however the process ends, and it is never seen by anyone. It is
// made in TMPDIR when that is set (the user's word on where temporary files
// go, kept to even when it fails), else in /var/tmp, else in /tmp: /var/tmp
// first because /tmp is often a file system in memory, and a stage is as
// large as the copy (hundreds of MB). Its own file system is probed as the
// folder's was (a temporary folder on a card through the same driver would
// misplace patches too), then the stage is emptied. kNoFile with errno set
// when none can be had: ENOENT for a missing folder, ENOSPC for a full one,
// EIO for one that misplaces patches as well.
[[nodiscard]] int CreateStage() noexcept {
  const auto inFolder = [](const char* folder) {
    const int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return kNoFile;
    const std::optional<bool> kept = posix::KeepsWritesInPlace(fd);
    if (kept == true && ::ftruncate(fd, 0) == 0) return fd;
    const int error = kept == false ? EIO : errno;
    posix::CloseQuietly(fd);
    errno = error;
    return kNoFile;
  };
  const char* configured = std::getenv("TMPDIR");
  if (configured != nullptr && *configured != '\0') return inFolder(configured);
  const int fd = inFolder("/var/tmp");
  return fd >= 0 ? fd : inFolder("/tmp");
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Create(const std::filesystem::path& path, Mode mode) {
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW;
  struct stat st {};
  int fd = -1;
  bool appending = false;
  if (mode == Mode::kAppendExisting) {
    fd = posix::OpenRegularAt(AT_FDCWD, path.c_str(), O_WRONLY | O_NOFOLLOW | O_APPEND, 0, st);
    appending = true;
  } else if (mode == Mode::kCreateOrAppend) {
    // Created here, or added to: trying the exclusive creation first tells
    // the two apart without a race (two programs never both see it new).
    flags |= O_APPEND;
    fd = posix::OpenRegularAt(AT_FDCWD, path.c_str(), flags | O_EXCL, 0666, st);
    if (fd < 0 && errno == EEXIST) {
      fd = posix::OpenRegularAt(AT_FDCWD, path.c_str(), flags & ~O_CREAT, 0666, st);
      appending = true;
    }
  } else {
    flags |= (mode == Mode::kCreateExclusive) ? O_EXCL : O_TRUNC;
    fd = posix::OpenRegularAt(AT_FDCWD, path.c_str(), flags, 0666, st);
  }
  if (fd < 0) {
    ThrowIfOutOfFileHandles(LastSystemError(), path);
    return nullptr;
  }
  std::unique_ptr<OutputFile> file;
  try {
    file.reset(new OutputFile(fd, path));
  } catch (...) {
    ::close(fd);
    throw;
  }
  file->device_ = st.st_dev;
  file->inode_ = st.st_ino;
  file->append_ = mode == Mode::kCreateOrAppend || mode == Mode::kAppendExisting;
  file->appending_ = appending;
  if (appending) file->position_ = file->bufferStart_ = static_cast<std::uint64_t>(st.st_size);
  return file;
}

std::unique_ptr<OutputFile> OutputFile::CreateUnpublished(const std::filesystem::path& finalPath,
                                                          unsigned int permissions,
                                                          bool* stagingFailed) {
  if (!finalPath.has_filename()) return nullptr;
  // Allocated before anything exists on disk, so that running out of memory
  // here cannot leave a file behind.
  std::unique_ptr<OutputFile> file(new OutputFile(kNoFile, finalPath));
  file->folder_ = Folder::Of(finalPath);
  if (!file->folder_.Valid()) {
    ThrowIfOutOfFileHandles(LastSystemError(), finalPath);
    return nullptr;
  }
  const unsigned int mode = permissions & 0666;

  int fd = CanNameUnnamedFiles() ? CurrentWriteHooks().OpenUnnamed(file->folder_.Token(), mode)
                                 : kNoFile;
  if (fd >= 0) {
    file->state_ = State::kUnnamed;
  } else {
    if (CanNameUnnamedFiles() && !UnnamedFilesRefused(errno)) {
      ThrowIfOutOfFileHandles(LastSystemError(), finalPath);
      return nullptr;
    }
    RemoveStaleTemporaries(file->folder_);
    // Found out before the copy is written, once for the folder.
    const posix::FolderWriting writing = posix::WritingOf(file->folder_);
    file->byClaim_ = writing.naming == posix::PublishMethod::kClaim;
    if (!writing.keepsPatches) {
      // Nothing is patched in the folder, where a patch could land
      // elsewhere (or nobody could tell). The stage comes first, so that
      // none to be had leaves nothing in the folder; until the hidden
      // temporary is made, the object holds it as a named file's
      // descriptor, which a failure below closes with the object.
      const int stage = CreateStage();
      if (stage < 0) {
        ThrowIfOutOfFileHandles(LastSystemError(), finalPath);
        if (stagingFailed != nullptr) *stagingFailed = true;
        return nullptr;
      }
      file->file_ = stage;
    }
    if (!CreateHiddenTemporary(file->folder_, mode, file->hidden_)) {
      ThrowIfOutOfFileHandles(LastSystemError(), finalPath);
      return nullptr;
    }
    fd = file->hidden_.fd;
    file->state_ = State::kHidden;
    file->staged_ = file->file_ != kNoFile;
  }
  if (!file->staged_) file->file_ = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    file->Discard();
    return nullptr;
  }
  file->device_ = st.st_dev;
  file->inode_ = st.st_ino;
  return file;
}

OutputFile::PublishResult OutputFile::GiveName() {
  WriteHooks& hooks = CurrentWriteHooks();
  const std::string finalName = path_.filename().native();
  const char* name = finalName.c_str();
  if (state_ == State::kUnnamed) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", file_);
    if (hooks.LinkAt(AT_FDCWD, link, folder_.Token(), name, AT_SYMLINK_FOLLOW) == 0) {
      return PublishResult::kPublished;
    }
    return errno == EEXIST ? PublishResult::kNameTaken : PublishResult::kFailed;
  }
  const char* hidden = hidden_.name.data();
  if (byClaim_) return PublishOverClaim(folder_.Fd(), hidden, name, claim_, claimSlot_);
  if (hooks.RenameNoReplace(file_, folder_.Token(), hidden, folder_.Token(), name) == 0) {
    return PublishResult::kPublished;
  }
  if (errno == EEXIST) return PublishResult::kNameTaken;
  if (!posix::NoReplaceRenameRefused(errno)) return PublishResult::kFailed;
  // A file system without the no-replace rename: a second name (link refuses
  // an existing one), then the hidden one goes. A crash in between leaves a
  // stale hidden name beside a complete file, which the next run removes.
  if (hooks.LinkAt(folder_.Token(), hidden, folder_.Token(), name, 0) != 0) {
    return errno == EEXIST ? PublishResult::kNameTaken : PublishResult::kFailed;
  }
  (void)::unlinkat(folder_.Token(), hidden, 0);
  return PublishResult::kPublished;
}

bool OutputFile::CloseFile() noexcept { return ::close(file_) == 0; }

void OutputFile::StartWriteback() noexcept {
  // Only a hint: it starts the disk writes without waiting for them, and any
  // error they meet is still reported by the fsync in Sync. A stage is read
  // once, by the pass, and then dropped: nothing of it needs to reach its
  // disk.
  if (staged_) {
    writebackStart_ = position_;
    return;
  }
  if (position_ <= writebackStart_) return;
  (void)::sync_file_range(file_, static_cast<off_t>(writebackStart_),
                          static_cast<off_t>(position_ - writebackStart_), SYNC_FILE_RANGE_WRITE);
  writebackStart_ = position_;
}

bool OutputFile::WriteOutPieces(std::uint64_t size, SyncProgress& progress) noexcept {
  // The copy's writes have mostly been started already (StartWriteback);
  // what has not (the pass of a staged copy, the patches after a copy)
  // starts here at once, so that the disk is handed the whole file as the
  // fsync would hand it, not a piece at a time. Then the writes are waited
  // for piece by piece.
  (void)::sync_file_range(file_, 0, static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
  constexpr unsigned int kWriteAndWait =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  for (std::uint64_t at = 0; size - at > kSyncPiece; at += kSyncPiece) {
    if (::sync_file_range(file_, static_cast<off_t>(at), static_cast<off_t>(kSyncPiece),
                          kWriteAndWait) != 0) {
      // A wait reports a failed write to this file once, as the fsync
      // would have, which then no longer does: the file failed. A file
      // system that cannot wait this way leaves it all to the fsync.
      return errno == EINVAL || errno == ESPIPE || errno == ENOSYS || errno == EOPNOTSUPP;
    }
    progress.Synced(SyncProgress::Stage::kWriteOut, at + kSyncPiece, size);
  }
  return true;
}

std::optional<std::uint64_t> OutputFile::SizeOnDisk() const noexcept {
  struct stat st {};
  if (file_ == kNoFile || ::fstat(file_, &st) != 0 || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

void OutputFile::Discard() noexcept {
  if (staged_) {
    // The stage never had a name: closed, it is gone.
    if (file_ != kNoFile) (void)CloseFile();
    file_ = hidden_.fd;
    staged_ = false;
  }
  if (claim_ != kNoFile) {
    DropClaim(folder_.Fd(), path_.filename().c_str(), claim_, claimSlot_);
  }
  if (state_ == State::kHidden) {
    RemoveHiddenTemporary(folder_, hidden_);  // closes file_ too
    file_ = kNoFile;
    state_ = State::kNamed;
    return;
  }
  if (file_ != kNoFile) {
    ::close(file_);
    file_ = kNoFile;
  }
  if (state_ == State::kUnnamed) {
    state_ = State::kNamed;
    return;  // it never had a name
  }
  posix::RemoveIfStillOurs(AT_FDCWD, path_.c_str(), static_cast<dev_t>(device_),
                           static_cast<ino_t>(inode_));
}

}  // namespace mendora

namespace mendora {

// Safe because of what Mendora itself never leaves: a copy is named only
// once it is finished, synced and checked, so no copy of Mendora's is ever an
// empty file; an empty file under a copy's name in a folder that names files
// by claim is a claim that a killed run left. The name is the caller's
// naming rule's, for a file it repairs now, so nobody else's empty file
// under some other name is looked at; and it goes only while it is still
// that empty file, of this user's, locked by nobody (a live claim is locked
// while its holder has it open). A live claim removed in the instant between
// its lock and its rename costs its holder nothing: its check finds the name
// gone and it tries a name again, or its rename finds the name free.
bool RemoveLeftoverClaim(const std::filesystem::path& path) noexcept {
  try {
    const std::string name = path.filename().native();
    if (name.empty()) return false;
    const Folder folder = Folder::Of(path);
    struct stat named {};
    // Cheap first: every real copy ends here.
    if (!folder.Valid() ||
        ::fstatat(folder.Fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode) || named.st_size != 0 || named.st_uid != ::geteuid()) {
      return false;
    }
    if (posix::WritingOf(folder).naming != posix::PublishMethod::kClaim) return false;
    struct stat opened {};
    const int fd = posix::OpenRegularAt(folder.Fd(), name.c_str(), O_RDONLY | O_NOFOLLOW, 0, opened);
    if (fd < 0) return false;
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
                         opened.st_size == 0 && opened.st_uid == ::geteuid() &&
                         posix::RemoveIfStillOurs(folder.Fd(), name.c_str(), opened.st_dev,
                                                  opened.st_ino);
    posix::CloseQuietly(fd);
    return removed;
  } catch (...) {
    return false;  // no memory for the name: left for another run
  }
}

}  // namespace mendora
