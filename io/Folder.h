#pragma once
// An open folder: the place where files are created, named and removed
// relative to it, so that a folder renamed or replaced in the middle of a
// repair cannot redirect where the repair's name lands (the *at calls on
// POSIX systems; on Windows, names are resolved against where the open
// folder is at the moment of the call, or where it was opened when the
// system cannot tell).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "io/FileToken.h"
#include "io/SystemFailure.h"

namespace mendora {

class Folder {
 public:
  // No folder (not Valid()).
  Folder() noexcept = default;
  // Opens the folder `path` itself; not Valid() when it cannot be opened.
  explicit Folder(const std::filesystem::path& path);
  // The folder that holds `file` ("." for a bare name).
  [[nodiscard]] static Folder Of(const std::filesystem::path& file);
  Folder(Folder&& other) noexcept : token_(other.token_) { other.token_ = kNoFile; }
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  [[nodiscard]] bool Valid() const noexcept { return token_ != kNoFile; }
  // The open folder, as the write hooks take it.
  [[nodiscard]] FileToken Token() const noexcept { return token_; }
#if !defined(_WIN32)
  // The folder's descriptor, for the *at calls of POSIX-only code.
  [[nodiscard]] int Fd() const noexcept { return token_; }
#endif

  // Makes the folder's entries durable, so that a name just given survives a
  // power cut. Failures are ignored: not every file system can sync a
  // folder, and the file's own data was synced before it got its name. On
  // Windows it does nothing: there is no call that syncs a folder, NTFS
  // journals its folder entries, and the file itself was flushed
  // (FlushFileBuffers) before it got its name.
  void Sync() const noexcept;

 private:
  FileToken token_ = kNoFile;
};

// True when the file system holds an object of any kind under `path`, a
// dangling symbolic link included. A query that fails for any other reason
// than absence counts as free.
[[nodiscard]] bool PathIsTaken(const std::filesystem::path& path) noexcept;

// The longest name, in the system's characters, that a file may have in the
// folder `folder`: on POSIX systems the NAME_MAX its file system states
// (pathconf; for a folder that does not exist yet, that of the nearest
// folder above it that does; 255 bytes when the system cannot tell), on
// Windows 255 UTF-16 units. An empty path is the working directory. A lack
// of memory is a std::bad_alloc, not a guess.
[[nodiscard]] std::size_t LongestNameIn(const std::filesystem::path& folder);

// What a folder's listing says one of its entries is.
enum class EntryKind {
  kFile,    // a regular file
  kFolder,  // a folder
  kLink,    // a symbolic link (on Windows also a junction), whatever it points to
  kOther,   // a FIFO, device, socket, or anything the system cannot say
};

struct FolderEntry {
  std::filesystem::path::string_type name;
  EntryKind kind = EntryKind::kOther;
  // Its name begins with '.' (both platforms), or on Windows it has the
  // hidden attribute (as "System Volume Information" on a card has).
  bool hidden = false;
};

struct FolderListing {
  bool opened = false;  // false: the folder could not be read at all
  // Why it could not be opened, or why it failed midway (then `entries`
  // holds what it listed until then); none when it was read to its end.
  SystemError failure;
  std::vector<FolderEntry> entries;  // "." and ".." left out, in no particular order
};

// Whether ListFolder looks up the kind of an entry whose listing leaves it
// out (some file systems give no d_type), or leaves it kOther.
enum class UnlistedKinds { kLookedUp, kLeftOut };

// The entries of the folder `path` (an empty path is the working directory),
// each with what the listing itself says of it: on POSIX systems the entry's
// type (d_type; an lstat of the entry where the file system does not give
// it, unless `unlisted` leaves it out), on Windows the find data's
// attributes. Unlike std::filesystem's iterators, whose advance cannot
// report it, a lack of memory is a std::bad_alloc here, never the end of
// the program.
[[nodiscard]] FolderListing ListFolder(const std::filesystem::path& path,
                                       UnlistedKinds unlisted = UnlistedKinds::kLookedUp);

// The names of ListFolder's entries (no kind looked up); none when the
// folder cannot be read.
[[nodiscard]] std::optional<std::vector<std::filesystem::path::string_type>> FolderNames(
    const std::filesystem::path& path);

// Makes `path` a folder: creates it and every missing folder above it, each
// made durable in the folder that holds it (a power cut must not take away a
// folder that a durable repair was then named in). True when `path` is a
// folder afterwards, also when it was one already (a link to a folder
// counts); false when some part of it is something else or cannot be
// created (a read-only medium, no rights). The folders it made itself are
// added to `made` (when given), the topmost first, also when it then fails.
[[nodiscard]] bool CreateFolders(const std::filesystem::path& path,
                                 std::vector<std::filesystem::path>* made = nullptr);

// Removes the folders of `made` (as CreateFolders gave them), the deepest
// first, each only while it is empty: what anyone has put in one since
// keeps it, and the folders above it. Failures are ignored.
void RemoveFoldersIfEmpty(const std::vector<std::filesystem::path>& made) noexcept;

}  // namespace mendora
