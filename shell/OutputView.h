#pragma once
// The main window's text area: the batch's text as the command line prints
// it; read-only but selectable and copyable, lines not wrapped, a vertical
// scroll bar. Files dropped on it are passed on to the window at once (as a
// copy, never a move), so a drop here is handled exactly like a drop on the
// rest of the window.

#include <QPlainTextEdit>
#include <filesystem>
#include <vector>

class QAction;

namespace mendora {

class OutputView : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit OutputView(QWidget* parent = nullptr);
  ~OutputView() override;

  // Entries added after the standard ones (Copy, Select All) of the
  // context menu.
  void AddContextAction(QAction* action);
  // Appends `text` at the end, wherever the caret or the selection is, and
  // scrolls to it.
  void AppendText(const QString& text);

 signals:
  void FilesDropped(const std::vector<std::filesystem::path>& paths);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QList<QAction*> contextActions_;
};

}  // namespace mendora
