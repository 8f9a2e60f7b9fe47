#include "shell/OutputView.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QScrollBar>
#include <QTextCursor>
#include <memory>

#include "shell/DroppedPaths.h"

namespace mendora {
namespace {

constexpr double kFullWidthPerTab = 4.0;
constexpr char16_t kIdeographicSpace = u'\u3000';

}  // namespace

OutputView::OutputView(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Long lines scroll with the caret; there is no horizontal bar.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAcceptDrops(true);
  // The Japanese summary lines up its numbers with tabs, written for tab
  // stops of four full-width characters (a standard edit control's stop of
  // 32 dialog units, with full-width glyphs twice the average width). A
  // pixel less keeps a line that fills its stops exactly from landing on
  // one.
  setTabStopDistance(kFullWidthPerTab * QFontMetricsF(font()).horizontalAdvance(QChar(kIdeographicSpace)) - 1.0);
}

OutputView::~OutputView() = default;

void OutputView::AddContextAction(QAction* action) { contextActions_.append(action); }

// A read-only text edit refuses every drop of its own; files are taken here
// and everything else is still refused.
void OutputView::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptFilesAsCopy(event)) return;
  QPlainTextEdit::dragEnterEvent(event);
}

void OutputView::dragMoveEvent(QDragMoveEvent* event) {
  if (AcceptFilesAsCopy(event)) return;
  QPlainTextEdit::dragMoveEvent(event);
}

void OutputView::dropEvent(QDropEvent* event) {
  std::vector<std::filesystem::path> paths;
  if (event->mimeData() != nullptr) paths = DroppedPaths(*event->mimeData());
  if (paths.empty()) {
    QPlainTextEdit::dropEvent(event);
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  emit FilesDropped(paths);
}

void OutputView::AppendText(const QString& text) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void OutputView::contextMenuEvent(QContextMenuEvent* event) {
  std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
  if (!contextActions_.isEmpty()) {
    menu->addSeparator();
    menu->addActions(contextActions_);
  }
  menu->exec(event->globalPos());
}

}  // namespace mendora
