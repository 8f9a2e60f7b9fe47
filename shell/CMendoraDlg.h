#pragma once
// The main window: tells the user to drop ZEF/ZEM files, takes files dropped
// anywhere on it, runs one batch per drop and shows the batch's output. It is
// the batch's view: the batch writes to the output area, switches the Close
// button and the busy cursor, pauses through the event loop and shows its
// boxes through it.
//
// A drop that arrives while a batch runs (from the pause between two files)
// waits in a queue and runs when the current batch has ended. Until no batch
// is running or waiting, Close is disabled and the window refuses to close
// by any means, so it can never be closed in the middle of a rebuild.

#include <QDialog>
#include <QIcon>
#include <QMessageBox>
#include <deque>
#include <filesystem>
#include <functional>
#include <vector>

#include "batch/Batch.h"
#include "batch/BatchView.h"

class QAction;
class QPushButton;

namespace mendora {

class CDropEdit;

class CMendoraDlg : public QDialog, public BatchView {
  Q_OBJECT

 public:
  // The environment of the running program: language from the locale
  // variables, the real rebuilds and the user's counter file.
  [[nodiscard]] static BatchEnvironment DefaultEnvironment();

  explicit CMendoraDlg(const BatchEnvironment& environment = DefaultEnvironment(),
                       QWidget* parent = nullptr);
  ~CMendoraDlg() override;

  // Puts one drop's paths in the queue; the batch starts from the event loop
  // as soon as no other batch runs.
  void QueueDrop(const std::vector<std::filesystem::path>& paths);
  // A batch is running or waiting to run.
  [[nodiscard]] bool BatchPending() const;

  // Opens the About box modally.
  void ShowAbout();

  [[nodiscard]] CDropEdit* OutputArea() const { return output_; }
  [[nodiscard]] QPushButton* CloseButton() const { return close_; }
  [[nodiscard]] QAction* AboutAction() const { return about_; }
  [[nodiscard]] Language TextLanguage() const { return environment_.language; }

  // For tests: boxes are handed to `handler` instead of being shown. The
  // program itself never sets one.
  using BoxHandler =
      std::function<void(QMessageBox::Icon icon, const QString& text, const QString& caption)>;
  void SetBoxHandler(BoxHandler handler);

  // BatchView
  void SetOutputText(const std::string& text) override;
  void AppendOutputText(const std::string& text) override;
  void ScrollToEndAndRepaint() override;
  void EnableClose(bool enabled) override;
  void BeginBusy() override;
  void EndBusy() override;
  void Pause() override;
  void ShowInformation(const std::string& text, const std::string& caption) override;
  void ShowError(const std::string& text, const std::string& caption) override;

 public slots:
  void reject() override;

 signals:
  // Every queued batch has run; Close is available again.
  void BatchesFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildLayout();
  void RunQueuedDrops();
  void ShowBox(QMessageBox::Icon icon, const std::string& text, const std::string& caption);
  void UpdateCloseButton();

  BatchEnvironment environment_;
  QIcon icon_;
  CDropEdit* output_ = nullptr;
  QPushButton* close_ = nullptr;
  QAction* about_ = nullptr;
  BoxHandler boxHandler_;

  std::deque<std::vector<std::filesystem::path>> queue_;
  bool running_ = false;       // RunQueuedDrops is working through the queue
  bool runPosted_ = false;     // a call of RunQueuedDrops waits in the event loop
  bool batchWantsClose_ = true;  // the last EnableClose the batch asked for
};

}  // namespace mendora
