#pragma once
// The drop zone at the top of the main window: an icon and the prompt to
// drop files, in a framed box that lights up while a drag carrying local
// files hovers over it. A drop is always answered as a copy, whatever action
// the drag proposes, so a drag source never deletes what it dropped here.

#include <QFrame>
#include <filesystem>
#include <vector>

class QLabel;

namespace mendora {

class DropArea : public QFrame {
  Q_OBJECT

 public:
  explicit DropArea(QWidget* parent = nullptr);
  ~DropArea() override;

  void SetPrompt(const QString& text);
  // A drag with local files hovers over the zone.
  [[nodiscard]] bool Highlighted() const { return highlighted_; }

 signals:
  void FilesDropped(const std::vector<std::filesystem::path>& paths);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void SetHighlighted(bool on);

  QLabel* icon_ = nullptr;
  QLabel* prompt_ = nullptr;
  bool highlighted_ = false;
};

}  // namespace mendora
