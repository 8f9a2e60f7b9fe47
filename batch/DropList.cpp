#include "batch/DropList.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "batch/RecoveredPath.h"
#include "io/Folder.h"
#include "io/PathRules.h"
#include "io/SystemFailure.h"

namespace mendora {
namespace {

namespace fs = std::filesystem;

void AddNote(DropList& list, NativeView folder, NoteKind kind, SystemError failure = {}) {
  DropEntry entry;
  entry.path = NativeString(folder);
  entry.isNote = true;
  entry.note = kind;
  entry.failure = std::move(failure);
  list.entries.push_back(std::move(entry));
}

void AddFile(DropList& list, NativeString path, std::uint64_t bytes, NativeString subfolder = {}) {
  DropEntry entry;
  entry.path = std::move(path);
  entry.bytes = bytes;
  entry.subfolder = std::move(subfolder);
  list.entries.push_back(std::move(entry));
}

// The output folder that a walk leaves out, when it already stands.
struct LeftOut {
  std::filesystem::path folder;  // empty: nothing is left out

  [[nodiscard]] bool Is(const NativeString& path) const {
    if (folder.empty()) return false;
    std::error_code error;
    return fs::equivalent(fs::path(path), folder, error) && !error;
  }
};

// Adds the raw files under `folder` (see DropList.h for which); `subfolder`
// is `folder` relative to the given folder the walk began in. False when
// `folder` itself cannot be read at all.
bool Walk(const NativeString& folder, const NativeString& subfolder, const LeftOut& leftOut,
          DropList& list) {
  // The folder's own listing, not std::filesystem's iterator: its advance
  // cannot report a lack of memory and would end the program.
  FolderListing listing = ListFolder(fs::path(folder));
  if (!listing.opened) {
    AddNote(list, folder, NoteKind::kUnreadableFolder, listing.failure);
    return false;
  }
  // The entry's own kind (a link is a link), as the folder listing gives
  // it: no call to the file system for each entry.
  std::vector<FolderEntry> children;
  children.reserve(listing.entries.size());
  for (FolderEntry& entry : listing.entries) {
    if (!entry.name.empty() && !entry.hidden) children.push_back(std::move(entry));
  }
  // A folder that fails midway keeps what it listed, and says so.
  if (listing.failure) AddNote(list, folder, NoteKind::kUnreadableFolder, listing.failure);

  // Native strings compare as unsigned code units: the byte order of the
  // names on Linux, their UTF-16 order on Windows.
  std::sort(children.begin(), children.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  // NAME_recovered.EXT and NAME_recovered(n).EXT beside NAME.EXT are
  // Mendora's own copies of it.
  const auto isCopy = [&children](const NativeString& name) {
    const std::optional<NativeString> original = OriginalNameOf(name);
    if (!original) return false;
    const auto sibling = std::lower_bound(
        children.begin(), children.end(), *original,
        [](const FolderEntry& child, const NativeString& wanted) { return child.name < wanted; });
    return sibling != children.end() && sibling->name == *original &&
           sibling->kind != EntryKind::kFolder;
  };
  for (const FolderEntry& child : children) {
    NativeString path = JoinPath(folder, child.name);
    if (child.kind == EntryKind::kFolder) {
      if (!leftOut.Is(path)) (void)Walk(path, JoinPath(subfolder, child.name), leftOut, list);
      continue;
    }
    if (!HasRawExtension(child.name) || isCopy(child.name)) continue;
    std::error_code sizeError;
    if (child.kind == EntryKind::kLink) {
      const fs::file_status target = fs::status(fs::path(path), sizeError);  // follows the link
      if (sizeError || !fs::is_regular_file(target)) continue;
    } else if (child.kind != EntryKind::kFile) {
      continue;
    }
    const std::uintmax_t bytes = fs::file_size(fs::path(path), sizeError);
    AddFile(list, std::move(path), sizeError ? 0 : static_cast<std::uint64_t>(bytes), subfolder);
  }
  return true;
}

}  // namespace

std::vector<std::filesystem::path> DropList::Files() const {
  std::vector<std::filesystem::path> files;
  for (const DropEntry& entry : entries) {
    if (!entry.isNote) files.push_back(entry.path);
  }
  return files;
}

std::uint64_t DropList::TotalBytes() const noexcept {
  std::uint64_t total = 0;
  for (const DropEntry& entry : entries) total += entry.isNote ? 0 : entry.bytes;
  return total;
}

bool PathNamesNothing(const std::filesystem::path& path) noexcept {
  std::error_code error;
  return fs::status(path, error).type() == fs::file_type::not_found;
}

bool DropList::HasPresentFile() const noexcept {
  return std::any_of(entries.begin(), entries.end(),
                     [](const DropEntry& e) { return !e.isNote && !e.missing; });
}

bool DropList::HasUnreadableFolder() const noexcept {
  return std::any_of(entries.begin(), entries.end(), [](const DropEntry& e) {
    return e.isNote && e.note == NoteKind::kUnreadableFolder;
  });
}

bool DropList::NeedsLog() const noexcept {
  return !logFolder.empty() && (HasPresentFile() || HasUnreadableFolder());
}


NativeString DestinationFolder(const DropEntry& entry, NativeView outputFolder) {
  if (outputFolder.empty()) return FolderOf(entry.path.native());
  if (entry.subfolder.empty()) return NativeString(outputFolder);
  return JoinPath(outputFolder, entry.subfolder);
}

DropList ExpandDrop(const std::vector<std::filesystem::path>& paths,
                    const std::filesystem::path& outputFolder) {
  DropList list;
  LeftOut leftOut;
  if (std::error_code error; !outputFolder.empty() && fs::is_directory(outputFolder, error)) {
    leftOut.folder = outputFolder;
  }
  if (!outputFolder.empty()) list.logFolder = outputFolder.native();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const NativeString& given = paths[i].native();
    std::error_code error;
    const fs::file_status status = fs::status(paths[i], error);  // a link to a folder counts
    const bool folder = !error && fs::is_directory(status);
    const bool missing = status.type() == fs::file_type::not_found;
    if (error && !missing && !HasRawExtension(given)) {
      // Not even its kind can be told (no rights on a folder above it, a
      // path too long): without a raw file's name it is taken for a folder.
      AddNote(list, given, NoteKind::kUnreadableFolder, SystemErrorOf(error));
      continue;
    }
    if (!folder) {
      if (list.logFolder.empty() && !error) list.logFolder = FolderOf(given);
      std::uint64_t bytes = 0;
      if (!error && fs::is_regular_file(status)) {
        const std::uintmax_t size = fs::file_size(paths[i], error);
        bytes = error ? 0 : static_cast<std::uint64_t>(size);
      }
      AddFile(list, given, bytes);
      list.entries.back().missing = missing;
      continue;
    }
    const std::size_t before = list.entries.size();
    if (!Walk(given, {}, leftOut, list)) continue;
    if (list.logFolder.empty()) list.logFolder = given;
    const bool foundFile = std::any_of(list.entries.begin() + static_cast<std::ptrdiff_t>(before),
                                       list.entries.end(),
                                       [](const DropEntry& e) { return !e.isNote; });
    if (!foundFile) AddNote(list, given, NoteKind::kNoRawFiles);
  }
  return list;
}

}  // namespace mendora
