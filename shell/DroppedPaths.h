#pragma once
// The files a drag carries: the local-file URLs of its MIME data, in the
// order the drag lists them. Other URLs (remote, non-file) are left out.

#include <QDropEvent>
#include <QMimeData>
#include <filesystem>
#include <vector>

namespace mendora {

[[nodiscard]] std::vector<std::filesystem::path> DroppedPaths(const QMimeData& mime);

// Whether the drag carries at least one local file.
[[nodiscard]] bool CarriesLocalFiles(const QMimeData* mime);

// Accepts a drag or drop that carries local files, always as a Copy whatever
// the source proposes (a source that honours a Move would delete the
// originals), and says whether it did. Anything else is left untouched.
[[nodiscard]] bool AcceptFilesAsCopy(QDropEvent* event);

}  // namespace mendora
