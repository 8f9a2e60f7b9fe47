/*
 * Turns the local-file URLs of MIME data into paths and judges a drag by building that same list,
 * so hovering and dropping agree.
 */
#include "shell/DroppedPaths.h"

#include <QUrl>

#include "shell/Application.h"

namespace mendora {

std::vector<std::filesystem::path> DroppedPaths(const QMimeData& mime) {
  std::vector<std::filesystem::path> paths;
  if (!mime.hasUrls()) return paths;
  for (const QUrl& url : mime.urls()) {
    if (!url.isLocalFile()) continue;
    const QString local = url.toLocalFile();
    if (local.isEmpty()) continue;
    // The file system's own bytes for the name, not a re-encoding of it.
    paths.push_back(ToPath(local));
  }
  return paths;
}

bool CarriesLocalFiles(const QMimeData* mime) {
  return mime != nullptr && !DroppedPaths(*mime).empty();
}

bool AcceptFilesAsCopy(QDropEvent* event) {
  if (!CarriesLocalFiles(event->mimeData())) return false;
  // Not acceptProposedAction(), which would put the source's proposed action back in place.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

}  // namespace mendora
