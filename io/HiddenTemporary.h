#pragma once
// Files of Mendora's own that stand in a user's folder only while Mendora
// writes them: ".mendora-XXXXXXXX.tmp" (eight hexadecimal digits), created
// exclusively and locked (flock) for as long as their creator holds them
// open. A process killed in the middle leaves such a file behind, unlocked;
// the next run in that folder recognises it by its name and its missing lock
// and removes it. A file under that name that some live process still holds
// is left alone, and so is anything else in the folder.

#include <sys/types.h>

#include <array>

namespace mendora {

class Folder;

struct HiddenTemporary {
  int fd = -1;                  // open for reading and writing, locked
  std::array<char, 32> name{};  // relative to the folder, NUL-terminated
};

// Creates a new hidden temporary in `folder` with permission bits `mode`
// (limited by the umask). False, with nothing created, when it cannot be.
[[nodiscard]] bool CreateHiddenTemporary(const Folder& folder, mode_t mode, HiddenTemporary& out);

// Removes the name `temporary.name` from `folder` if it still names the file
// open as `temporary.fd`, then closes that descriptor.
void RemoveHiddenTemporary(const Folder& folder, HiddenTemporary& temporary) noexcept;

// Removes every hidden temporary of `folder` that no live process holds:
// regular files under the pattern above, owned by this user and not locked.
void RemoveStaleTemporaries(const Folder& folder) noexcept;

}  // namespace mendora
