#pragma once
// A file that Mendora creates: a repaired copy or a run log. Writes are
// buffered and positioned (Seek then Write patches bytes already written).
// Once any write fails the file stays failed: every later operation reports
// false, so a caller that checks its last write has checked them all.
//
// A repaired copy is created unpublished (CreateUnpublished): it has no name
// while it is written, or only a hidden one of Mendora's own, and gets its
// real name from Publish, in one step that refuses an existing name. A kill
// or a power cut before that leaves nothing under the real name. Where the
// file system has no such step (FAT32 and exFAT through FUSE), the name is
// first claimed by an empty file created exclusively, and the finished copy
// replaces only that claim; a kill in between leaves the empty claim, which
// the next run removes (RemoveLeftoverClaim).
//
// Where the file system misplaces a write that goes back into the cluster
// where the write just before it ended (FAT32 through one FUSE driver's
// experimental write support), a repaired copy is put together first in a
// file with no name in the system's temporary folder (its stage), where
// patches land where they are written, and goes into its hidden temporary
// in one ascending pass when it is synced (Sync).
//
// The platform's part is in io/posix/OutputFilePosix.cpp and
// io/windows/OutputFileWindows.cpp. On Windows there are no files without a
// name: an unpublished file is always a hidden temporary; permission bits
// are not applied (a new file takes its folder's inherited access rules);
// and a file of Create is held without sharing writes or deletion, so that
// nobody can replace it under its name while Mendora writes it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "io/FileToken.h"
#include "io/Folder.h"
#include "io/HiddenTemporary.h"

namespace mendora {

class SourceFile;

// Told how far a Sync has come, for a caller that shows the progress of a
// long one (a copy of hundreds of MB onto a slow card).
class SyncProgress {
 public:
  enum class Stage {
    kPass,      // a staged file goes from its stage into its hidden temporary
    kWriteOut,  // the file's bytes go to the disk
  };
  virtual ~SyncProgress() = default;
  // `done` of the file's `total` bytes have been through `stage`. Told
  // after each piece of OutputFile::kSyncPiece bytes that has more after
  // it, so never for a file of one piece; the stage after, or the end of
  // Sync, says the rest. Called on the thread that syncs; must not throw.
  virtual void Synced(Stage stage, std::uint64_t done, std::uint64_t total) noexcept = 0;
};

class OutputFile {
 public:
  enum class Mode {
    // Refuse when anything (file, folder, link, even a dangling one) already
    // exists under the path: an existing file is never truncated.
    kCreateExclusive,
    // Create, or truncate an existing regular file. Links are not followed
    // and non-regular files are refused without blocking.
    kCreateOrTruncate,
    // Create, or open an existing regular file to add to it (links and
    // non-regular files refused as above). Every Flush appends what it
    // hands over at the file's end by one call, so several programs can add
    // to one file at once; Seek is refused. On Windows the file is shared
    // for writing with the others who add to it.
    kCreateOrAppend,
    // The same, but only an existing regular file is opened.
    kAppendExisting,
  };

  // Returns null when the file cannot be created in that mode. Throws
  // OutOfFileHandles (io/SystemFailure.h) when the process or the system has
  // no file handle left, here and in every other call that creates or opens
  // a file: a failure of the machine, not of the file or its drive.
  [[nodiscard]] static std::unique_ptr<OutputFile> Create(const std::filesystem::path& path,
                                                          Mode mode);

  // A file to add to (as kCreateOrAppend) that nobody ever sees without its
  // `header`: a new file is written with the header while it has no name,
  // then named by a call that refuses an existing name; when the name is
  // taken meanwhile, the file that took it is added to instead. Appending()
  // tells which happened. Where the file system cannot name files that way
  // (a name given by claim included), the file is created under its name
  // and the header written at once.
  [[nodiscard]] static std::unique_ptr<OutputFile> CreateForAppending(
      const std::filesystem::path& path, std::string_view header);

  // A file in the folder of `finalPath` that gets that name only from
  // Publish: a file with no name where the file system offers it (O_TMPFILE;
  // never on Windows), else a hidden temporary of Mendora's own
  // (io/HiddenTemporary.h), whose stale fellows in that folder are removed
  // first. `permissions` are the file's permission bits, further limited by
  // the umask (ignored on Windows). Null when the folder cannot take a new
  // file. Nothing is ever created under `finalPath` here, whatever exists
  // there. For a hidden temporary on POSIX systems, how the folder's file
  // system can name it is found out here, before anything is written, by a
  // probe made once per folder (io/posix/PublishMethod.h); a folder that
  // misplaces patched bytes, or whose probe could not tell, gets a staged
  // file (see above and Sync). When no stage can be made (the temporary
  // folder is missing, full or misplaces patches itself), nothing is created
  // and `stagingFailed`, when given, is set: that is the failure.
  [[nodiscard]] static std::unique_ptr<OutputFile> CreateUnpublished(
      const std::filesystem::path& finalPath, unsigned int permissions,
      bool* stagingFailed = nullptr);

  enum class PublishResult { kPublished, kNameTaken, kFailed };
  // Gives an unpublished file its final name, by a call that refuses an
  // existing name (kNameTaken: nothing is changed then), or by the claim
  // described above (kNameTaken when the name cannot be claimed or the
  // claim is no longer ours and empty right before the rename), and makes
  // the folder's entries durable. The file's data must have been synced
  // first.
  // On Windows the hidden attribute is cleared once the file has its name
  // (best effort: the name, and with it the repair, is there either way).
  [[nodiscard]] PublishResult Publish();
  // Makes `finalPath` the name Publish gives an unpublished file, in place
  // of the one it was created for (after kNameTaken, say). It must lie in
  // the same folder: false, and nothing changed, for a name elsewhere or
  // for a file that is not unpublished.
  [[nodiscard]] bool NameInstead(const std::filesystem::path& finalPath);

  // A reader of the bytes written so far (after Flush), for checking an
  // unpublished file before it gets its name. Null when it cannot be opened,
  // and for a staged file before Sync: what is read back is always the file
  // in its folder.
  // Throws OutOfFileHandles as Create does.
  [[nodiscard]] std::unique_ptr<SourceFile> OpenForReading();

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes the file if still open. A named file that was neither closed nor
  // discarded stays on disk as written (call Discard to remove it); an
  // unpublished one never outlives this object.
  ~OutputFile();

  // The file's name; for an unpublished file, the name Publish gives it.
  [[nodiscard]] const std::filesystem::path& Path() const noexcept { return path_; }
  [[nodiscard]] std::uint64_t Tell() const noexcept { return position_; }
  [[nodiscard]] bool Failed() const noexcept { return failed_; }
  // The failure in hand is the stage's (a write to it failed, or reading it
  // for the pass into the folder did), not the folder's.
  [[nodiscard]] bool StagingFailed() const noexcept { return stagingFailed_; }
  // kCreateOrAppend: the file existed already, and this object adds to it.
  [[nodiscard]] bool Appending() const noexcept { return appending_; }
  // The file's size on the disk now (others may have added to it); none
  // when the system cannot tell.
  [[nodiscard]] std::optional<std::uint64_t> SizeOnDisk() const noexcept;

  // Writes all `length` bytes at the current position, or fails.
  [[nodiscard]] bool Write(const void* data, std::size_t length);
  // Appends `count` zero bytes at the current position, in bounded pieces.
  [[nodiscard]] bool WriteZeros(std::uint64_t count);
  [[nodiscard]] bool Seek(std::uint64_t offset);
  // Copies `length` bytes of `source`, from its position to this file's
  // position; both advance. Fails before writing anything when the source
  // does not hold them. The copy is done in the kernel where the system
  // offers it (copy_file_range), else through a bounded buffer (always on
  // Windows); the bytes are the same.
  [[nodiscard]] bool CopyFrom(SourceFile& source, std::uint64_t length);
  // Hands buffered bytes to the system (no fsync), so a failed write shows
  // now rather than at Close.
  [[nodiscard]] bool Flush();

  // Writes buffered bytes out and flushes the file to stable storage (fsync;
  // FlushFileBuffers on Windows). A staged file is first copied from its
  // stage into its hidden temporary, from its first byte to its last, each
  // write starting where the one before ended; the stage goes, and the file
  // takes no more bytes after that (Write, WriteZeros, Seek and CopyFrom
  // fail, the file is not failed). With `progress`, the pass is told of
  // piece by piece, and on POSIX systems so is the write-out: all but the
  // last piece of the file are waited for one at a time
  // (sync_file_range) before the fsync, which then has only the last piece
  // and the file's metadata left (a failed write the waits meet fails the
  // file, as the fsync would); on Windows FlushFileBuffers does it all,
  // untold.
  [[nodiscard]] bool Sync(SyncProgress* progress = nullptr);
  // The piece of a Sync's progress.
  static constexpr std::uint64_t kSyncPiece = 8 * 1024 * 1024;
  // The file is staged and not yet passed: its Sync has a pass to make.
  [[nodiscard]] bool Staged() const noexcept { return staged_; }
  // Writes buffered bytes out and closes the file. True when every write,
  // and the close itself, succeeded; false for a stage never passed onto
  // its folder (its bytes went with it).
  [[nodiscard]] bool Close();
  // Closes the file and removes it, but only if the path still names the very
  // file this object created (someone may have replaced it meanwhile). An
  // unpublished file simply goes: it never had its final name.
  void Discard() noexcept;

 private:
  OutputFile(FileToken file, std::filesystem::path path) noexcept;
  // The platform's part of Publish: gives the unnamed or hidden file its
  // final name.
  [[nodiscard]] PublishResult GiveName();
  // Closes file_ (no flush); false when the system reports an error.
  [[nodiscard]] bool CloseFile() noexcept;
  // Asks the system to start writing [writebackStart_, position_) to disk
  // (a hint; nothing on Windows).
  void StartWriteback() noexcept;
  // Sync's pass of a staged file from its stage (file_) into its hidden
  // temporary (hidden_.fd), which is file_ afterwards.
  [[nodiscard]] bool PassStage(SyncProgress* progress);
  // Sync's write-out of all but the last piece (kSyncPiece) of the file's
  // `size` bytes, told to `progress` piece by piece, before the fsync that
  // finishes it. False when a write of the file failed (nothing on Windows).
  [[nodiscard]] bool WriteOutPieces(std::uint64_t size, SyncProgress& progress) noexcept;
  // False for a staged file that has been passed: it takes no more bytes.
  [[nodiscard]] bool TakesBytes() const noexcept { return !passed_; }
  // How much of a bulk copy to hand the system at `offset`.
  [[nodiscard]] static std::uint64_t PieceAt(std::uint64_t offset) noexcept;

  FileToken file_;
  std::filesystem::path path_;
  // Unpublished files only: the destination folder and, for a hidden
  // temporary, its name there (fd kNoFile for a file with no name).
  enum class State { kNamed, kUnnamed, kHidden } state_ = State::kNamed;
  Folder folder_;
  HiddenTemporary hidden_;
  // POSIX systems only, a hidden temporary in a folder whose file system
  // names files only by a rename that replaces (FAT32 and exFAT through
  // FUSE): it is published by claiming the final name with an empty file
  // first (io/posix/OutputFilePosix.cpp). While the claim stands, claim_
  // holds it (a descriptor that only identifies it) and claimSlot_ its
  // entry among the files a second interrupt removes.
  bool byClaim_ = false;
  FileToken claim_ = kNoFile;
  int claimSlot_ = -1;
  // POSIX systems only, a hidden temporary in a folder whose file system
  // misplaces patched bytes: while staged_, file_ is the stage, a file with
  // no name in the system's temporary folder, and hidden_.fd the copy in
  // its folder, which Sync fills from the stage (passed_ from then on).
  bool staged_ = false;
  bool passed_ = false;
  bool stagingFailed_ = false;
  // Which file this object created (device and inode; volume serial number
  // and file index on Windows), so Discard removes no other file.
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  bool failed_ = false;
  bool append_ = false;     // kCreateOrAppend: writes go to the end (kAtEnd)
  bool appending_ = false;  // ... of a file that existed before
  std::uint64_t position_ = 0;
  std::uint64_t furthest_ = 0;  // the furthest position_ stood before a Seek
  static constexpr std::size_t kBufferSize = 256 * 1024;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
  // Bulk copies hand the disk this much at a time (see CopyFrom).
  static constexpr std::uint64_t kWritebackPiece = 4 * 1024 * 1024;
  std::uint64_t writebackStart_ = 0;
};

// Flushes the entries of the folder holding `path` to stable storage, so that
// a newly named file survives a power cut or a pulled card (see Folder::Sync).
void SyncFolderOf(const std::filesystem::path& path);

// Where a folder's file system names files only by a rename that replaces
// (FAT32 and exFAT through FUSE), Publish claims the final name with an
// empty file of its own just before the finished copy is renamed over it,
// and a program killed in between leaves that empty file under the copy's
// name. Removes `path` when it is such a leftover: an empty regular file of
// this user's that no live program holds, in a folder that names files by
// claim. The caller passes only names its naming rule gives a copy of a
// file it is about to repair (a real copy is never empty). True when it was
// removed. Never on Windows, where a name is given by a rename that refuses
// an existing one and nothing is claimed.
[[nodiscard]] bool RemoveLeftoverClaim(const std::filesystem::path& path) noexcept;

}  // namespace mendora
