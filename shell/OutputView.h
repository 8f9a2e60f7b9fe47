#pragma once
// The main window's output area: read-only, lines not wrapped, a vertical
// scroll bar. Files dropped on it are passed on to the window at once, so a
// drop here is handled exactly like a drop on the rest of the window.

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
