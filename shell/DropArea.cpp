/*
 * Turns a drag of local files into one FilesDropped signal that carries the paths read from the
 * drop itself. Entering with files lights the zone up, and leaving or dropping puts it out. Each
 * move of the drag is judged by the same test as its entry.
 */
#include "shell/DropArea.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

#include "shell/DroppedPaths.h"

namespace mendora {
namespace {

constexpr int kIconSize = 32;

}  // namespace

DropArea::DropArea(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("dropArea"));
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  setAcceptDrops(true);
  setAutoFillBackground(true);

  icon_ = new QLabel(this);
  icon_->setPixmap(style()->standardIcon(QStyle::SP_DirOpenIcon).pixmap(kIconSize, kIconSize));
  prompt_ = new QLabel(this);
  prompt_->setObjectName(QStringLiteral("prompt"));
  prompt_->setWordWrap(true);
  prompt_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* row = new QHBoxLayout(this);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addWidget(prompt_, 1);
}

DropArea::~DropArea() = default;

void DropArea::SetPrompt(const QString& text) { prompt_->setText(text); }

void DropArea::SetHighlighted(bool on) {
  // An unchanged state returns early, so the colours are set and the zone repainted only when the
  // highlight really flips.
  if (on == highlighted_) return;
  highlighted_ = on;
  setBackgroundRole(on ? QPalette::Highlight : QPalette::Window);
  prompt_->setForegroundRole(on ? QPalette::HighlightedText : QPalette::WindowText);
  update();
}

void DropArea::dragEnterEvent(QDragEnterEvent* event) {
  if (!AcceptFilesAsCopy(event)) {
    event->ignore();
    return;
  }
  SetHighlighted(true);
}

void DropArea::dragMoveEvent(QDragMoveEvent* event) {
  if (!AcceptFilesAsCopy(event)) {
    event->ignore();
    return;
  }
}

void DropArea::dragLeaveEvent(QDragLeaveEvent* event) {
  SetHighlighted(false);
  event->accept();
}

void DropArea::dropEvent(QDropEvent* event) {
  // Qt sends no leave event after a drop, so the highlight has to be cleared here as well.
  SetHighlighted(false);
  std::vector<std::filesystem::path> paths;
  if (event->mimeData() != nullptr) paths = DroppedPaths(*event->mimeData());
  if (paths.empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  emit FilesDropped(paths);
}

}  // namespace mendora
