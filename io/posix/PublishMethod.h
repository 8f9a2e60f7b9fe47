#pragma once
// Inside io/posix only: how a finished file is given its final name in a
// folder without ever replacing what stands there, and whether bytes can be
// patched in place there. The file system decides what is possible, and it
// is found out once per folder, before the first copy for that folder is
// written, rather than when a whole copy is already written
// (OutputFile::CreateUnpublished).

#include <optional>

#include "io/Folder.h"

namespace mendora::posix {

enum class PublishMethod {
  // Not found out: the probe could not create or name its files (no room, no
  // rights, an error of the disk). The naming then tries the ways below
  // from the first, as when nothing is known.
  kUnknown,
  // Files with no name are made here (O_TMPFILE) and named by a link, which
  // refuses an existing name.
  kUnnamed,
  // A hidden temporary is renamed by renameat2(RENAME_NOREPLACE), which
  // refuses an existing name.
  kRenameNoReplace,
  // No such rename (EINVAL), but a link refuses an existing name: the hidden
  // temporary gets the final name as a second name, then loses the hidden one.
  kLink,
  // Neither (FAT32 and exFAT through FUSE: EINVAL, then EPERM), only a rename
  // that replaces: the final name is claimed first by an empty file created
  // exclusively, and the hidden temporary is renamed over that claim once it
  // is found to be still ours and still empty (OutputFilePosix.cpp).
  kClaim,
};

// What the probe found out about a folder.
struct FolderWriting {
  PublishMethod naming = PublishMethod::kUnknown;
  // Bytes written back land where they were written. Not so on one FUSE
  // driver of FAT with its experimental write support: a write that starts
  // before the end of the write just before it, in the cluster where that
  // one ended, lands elsewhere in the file. A repair patches bytes it wrote
  // a moment before, so a copy for such a folder is put together elsewhere
  // and written here in one ascending pass (OutputFile.h). False too when
  // the probe could not tell.
  bool keepsPatches = false;
};

// How files are named and written in `folder`. The first question about a
// folder is answered by a probe with files of Mendora's own: a file with no
// name (such a folder is taken to keep patches: only the kernel's own file
// systems offer them, and a copy is written there as it always was); else a
// tiny hidden temporary (io/HiddenTemporary.h), first written as a repair
// writes (a patch just before the bytes written last) and read back, then
// renamed with RENAME_NOREPLACE to a second hidden name; else linked to it;
// else renamed over another hidden temporary. Everything the probe creates
// is gone again when it returns (a kill in the middle leaves hidden
// temporaries, which the next run removes). The answer is kept for the
// process, for the folder's device, inode and file-system type, while the
// same write hooks stay in force (WriteHooksGeneration); a naming of
// kUnknown is not kept. Safe on any thread: threads asking about one folder
// at once wait for the one probe.
[[nodiscard]] FolderWriting WritingOf(const Folder& folder) noexcept;

// Writes into the empty file `fd`, through the write hooks, what a repair's
// patches look like to the file system (a write, then one a little before
// it, in the same cluster however small the clusters) and reads it back:
// whether the bytes read back are the bytes written; none when a call
// failed (a full disk says nothing about where bytes land). The file holds
// 2048 bytes afterwards.
[[nodiscard]] std::optional<bool> KeepsWritesInPlace(int fd) noexcept;

// An unnamed file is named through its /proc/self/fd link; without /proc it
// could be written but never published, so the hidden temporary is used.
[[nodiscard]] bool CanNameUnnamedFiles() noexcept;

// Where the system refuses a file with no name (a file system without
// O_TMPFILE support, an old kernel), the hidden temporary takes its place.
[[nodiscard]] bool UnnamedFilesRefused(int error) noexcept;

// A rename that refuses an existing name is not offered here (`error` as
// renameat2 with RENAME_NOREPLACE set it).
[[nodiscard]] bool NoReplaceRenameRefused(int error) noexcept;

}  // namespace mendora::posix
