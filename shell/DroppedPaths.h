#pragma once
// The files a drag carries: the local-file URLs of its MIME data, in the
// order the drag lists them. Other URLs (remote, non-file) are left out.

#include <QMimeData>
#include <filesystem>
#include <vector>

namespace mendora {

[[nodiscard]] std::vector<std::filesystem::path> DroppedPaths(const QMimeData& mime);

// Whether the drag carries at least one local file.
[[nodiscard]] bool CarriesLocalFiles(const QMimeData* mime);

}  // namespace mendora
