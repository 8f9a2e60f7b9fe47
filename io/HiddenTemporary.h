#pragma once
// Files of Mendora's own that stand in a user's folder only while Mendora
// writes them: ".mendora-XXXXXXXX.tmp" (eight hexadecimal digits), created
// exclusively and locked for as long as their creator holds them open (POSIX
// systems: flock; Windows: the file is hidden and opened without sharing
// writes or deletion, so nobody else can open it to remove it). A process
// killed in the middle leaves such a file behind, unlocked; the next run in
// that folder recognises it by its name and its missing lock and removes it.
// A file under that name that some live process still holds is left alone,
// and so is anything else in the folder.
//
// A program that is about to end at once (a second interrupt) removes the
// temporaries it holds first (RemovePendingTemporaryNow), so that nothing
// waits for the next run. For that, every temporary in hand is also noted in
// a small fixed table of this process's, from its creation until it is
// removed, closed or given another name; so is the empty file that claims a
// copy's name for a moment where a file system names files only by a
// replacing rename (io/OutputFile.h).

#include <array>

#include "io/FileToken.h"
#include "io/PathRules.h"

namespace mendora {

class Folder;

struct HiddenTemporary {
  FileToken fd = kNoFile;            // open for reading and writing, locked
  std::array<NativeChar, 32> name{};  // relative to the folder, NUL-terminated
  int slot = -1;                      // its entry in the table of temporaries in hand
};

// Creates a new hidden temporary in `folder` with permission bits
// `permissions` (limited by the umask; on Windows the file takes the folder's
// inherited access rules instead). False, with nothing created, when it
// cannot be.
[[nodiscard]] bool CreateHiddenTemporary(const Folder& folder, unsigned int permissions,
                                         HiddenTemporary& out);

// Removes the name `temporary.name` from `folder` if it still names the file
// open as `temporary.fd`, then closes that file.
void RemoveHiddenTemporary(const Folder& folder, HiddenTemporary& temporary) noexcept;

// Closes the file and leaves its name as it is: after the file was given
// another name, or (in tests) to leave what a killed run leaves.
void CloseHiddenTemporary(HiddenTemporary& temporary) noexcept;

// The file has been given its real name: it is no longer a temporary in hand
// (RemovePendingTemporaryNow leaves it alone). Its descriptor stays open and
// is the caller's now; `temporary.fd` is reset.
void ReleaseHiddenTemporary(HiddenTemporary& temporary) noexcept;

// Removes every hidden temporary this process holds, under the name it was
// created with, and a claim it holds while that is still empty, for a
// program that ends right after: the second interrupt's signal handler calls
// it before it lets the signal end the program. It only
// looks the names up and unlinks them (no allocation, no lock, no stdio), so
// it is async-signal-safe on POSIX systems; on Windows it runs on the console
// handler's thread and deletes each file through the handle its holder has
// open (the sharing mode refuses every other way). Files in the middle of
// being created or released at that moment may stay; the next run in their
// folder removes them as before. The files stay open: their holders are
// about to end.
void RemovePendingTemporaryNow() noexcept;

// Removes every hidden temporary of `folder` that no live process holds:
// regular files under the pattern above, not locked (on POSIX systems also
// owned by this user; Windows folders have access rules instead of owners
// that decide who may remove a file).
void RemoveStaleTemporaries(const Folder& folder) noexcept;

// True for a name of the pattern above (with exactly eight lower-case
// hexadecimal digits).
[[nodiscard]] bool IsHiddenTemporaryName(const NativeChar* name) noexcept;

}  // namespace mendora
