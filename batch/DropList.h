#pragma once
// The list a batch runs over: the dropped paths (or mendora-cli's PATHs) with
// every folder replaced by the ZEF/ZEM files under it.
//
//   - A path that is a folder (a symbolic link to a folder given as such
//     counts as one) is replaced by the files under it, recursively; an
//     empty folder, or one without such files, leaves a note in its place.
//   - Under a folder, entries come in the byte order of their names, each
//     subfolder's files at the subfolder's place.
//   - Only names with the .zef/.zem extension (any case, as the triage tests) are
//     taken there, and only regular files or symbolic links to regular
//     files (a link is taken as a drop of it would be, by its own path).
//     Links to folders are not followed; dangling links, FIFOs, sockets and
//     devices are left out.
//   - NAME_recovered.EXT and NAME_recovered(n).EXT are left out when NAME.EXT
//     lies beside them: they are Mendora's own repaired copies of it. (A path
//     given as it is is always taken.)
//   - Names beginning with "." are left out, folders and files: hidden
//     folders are not entered, and the "._NAME.ZEF" companions that macOS
//     writes on a card are not raw files. On Windows, entries with the hidden
//     attribute are left out too ("System Volume Information").
//   - A folder that cannot be read (or stops being readable midway) leaves a
//     note with the reason and the list goes on. A given path whose kind
//     cannot even be told (no rights on a folder above it, a path longer
//     than the system allows) is taken as a file when its name has the
//     .zef/.zem extension, else noted as such a folder.
//   - Any other path stays as given, whatever it is (a missing file, a
//     FIFO, a text file): the triage reports it as before. A given path
//     that names nothing (a mistyped name, an unmounted card, a link to
//     nothing) is marked missing.
//
// The run log goes into the folder of the first path that exists, a folder
// given as such counting as its own folder; or into the output folder, when
// the repaired copies go there. A given folder that cannot be read, and a
// path whose kind cannot be told, are passed over: the log could not be
// written there either. When no such path is left there is none (logFolder
// is empty). An output folder that
// lies under a given folder is not walked: it holds Mendora's own outputs.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/BatchObserver.h"
#include "io/PathRules.h"
#include "io/SystemFailure.h"

namespace mendora {

struct DropEntry {
  std::filesystem::path path;
  bool isNote = false;        // a folder note rather than a file
  NoteKind note = NoteKind::kNoRawFiles;
  std::uint64_t bytes = 0;    // a regular file's size; 0 otherwise
  bool missing = false;       // a given path that names nothing
  SystemError failure;        // kUnreadableFolder: why it cannot be read
  // The folder of a file found under a given folder, relative to that
  // folder ("DCIM/100TWICK"); empty for a file directly in it and for a
  // path given as it is.
  NativeString subfolder;
};

struct DropList {
  std::vector<DropEntry> entries;  // files and notes, in order
  NativeString logFolder;          // where the run log goes; empty: no path exists
  [[nodiscard]] std::vector<std::filesystem::path> Files() const;
  [[nodiscard]] std::uint64_t TotalBytes() const noexcept;
  // A file that is there (not only missing paths and notes): the batch has
  // something to log.
  [[nodiscard]] bool HasPresentFile() const noexcept;
  // A folder that cannot be read, which the run log tells of too.
  [[nodiscard]] bool HasUnreadableFolder() const noexcept;
  // The batch writes a run log: it has a place for one, and a file that is
  // there or a folder that cannot be read to log.
  [[nodiscard]] bool NeedsLog() const noexcept;
};

// True when nothing stands under `path`, or only a link to nothing. A path
// the system cannot look at (no rights on its folder) is not said to name
// nothing.
[[nodiscard]] bool PathNamesNothing(const std::filesystem::path& path) noexcept;

// The list of `paths`. `outputFolder` (absolute, or empty: none) is where
// the repaired copies go instead of beside their originals.
[[nodiscard]] DropList ExpandDrop(const std::vector<std::filesystem::path>& paths,
                                  const std::filesystem::path& outputFolder = {});

// The folder the repaired copy of `entry` goes into: beside the file when
// `outputFolder` is empty; else `outputFolder` with the entry's subfolder
// under it, so that the folders under each given folder are mirrored there
// (a path given as it is goes straight into `outputFolder`).
[[nodiscard]] NativeString DestinationFolder(const DropEntry& entry, NativeView outputFolder);

}  // namespace mendora
