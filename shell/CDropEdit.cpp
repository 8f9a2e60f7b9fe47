#include "shell/CDropEdit.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QScrollBar>
#include <memory>

#include "shell/DroppedPaths.h"

namespace mendora {

CDropEdit::CDropEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Long lines scroll with the caret; there is no horizontal bar.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAcceptDrops(true);
}

CDropEdit::~CDropEdit() = default;

void CDropEdit::AddContextAction(QAction* action) { contextActions_.append(action); }

// A read-only text edit refuses every drop of its own; files are taken here
// and everything else is still refused.
void CDropEdit::dragEnterEvent(QDragEnterEvent* event) {
  if (CarriesLocalFiles(event->mimeData())) {
    event->acceptProposedAction();
    return;
  }
  QPlainTextEdit::dragEnterEvent(event);
}

void CDropEdit::dragMoveEvent(QDragMoveEvent* event) {
  if (CarriesLocalFiles(event->mimeData())) {
    event->acceptProposedAction();
    return;
  }
  QPlainTextEdit::dragMoveEvent(event);
}

void CDropEdit::dropEvent(QDropEvent* event) {
  std::vector<std::filesystem::path> paths;
  if (event->mimeData() != nullptr) paths = DroppedPaths(*event->mimeData());
  if (paths.empty()) {
    QPlainTextEdit::dropEvent(event);
    return;
  }
  event->acceptProposedAction();
  emit FilesDropped(paths);
}

void CDropEdit::contextMenuEvent(QContextMenuEvent* event) {
  std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
  if (!contextActions_.isEmpty()) {
    menu->addSeparator();
    menu->addActions(contextActions_);
  }
  menu->exec(event->globalPos());
}

}  // namespace mendora
