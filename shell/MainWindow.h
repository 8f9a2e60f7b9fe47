#pragma once
// The main window: tells the user to drop ZEF/ZEM files (or folders), takes
// files dropped anywhere on it, runs one batch per drop and shows the batch's
// output. It observes the batch: as the core reports each file, it appends the
// file's lines to the output area and, between files, handles pending events
// (at most 4,001 rounds); it keeps Close disabled and the busy cursor on
// while the batch runs, and shows the summary, the boxes for failures and the
// completion box when the batch ends.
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
#include "batch/BatchObserver.h"

class QAction;
class QPushButton;

namespace mendora {

class OutputView;

class MainWindow : public QDialog, public BatchObserver {
  Q_OBJECT

 public:
  // The environment of the running program: language from the locale
  // variables, the real rebuilds and the user's counter file.
  [[nodiscard]] static BatchEnvironment DefaultEnvironment();

  explicit MainWindow(const BatchEnvironment& environment = DefaultEnvironment(),
                       QWidget* parent = nullptr);
  ~MainWindow() override;

  // Puts one drop's paths in the queue; the batch starts from the event loop
  // as soon as no other batch runs.
  void QueueDrop(const std::vector<std::filesystem::path>& paths);
  // A batch is running or waiting to run.
  [[nodiscard]] bool BatchPending() const;

  // Opens the About box modally.
  void ShowAbout();

  [[nodiscard]] OutputView* OutputArea() const { return output_; }
  [[nodiscard]] QPushButton* CloseButton() const { return close_; }
  [[nodiscard]] QAction* AboutAction() const { return about_; }
  [[nodiscard]] Language TextLanguage() const { return environment_.language; }

  // For tests: boxes are handed to `handler` instead of being shown. The
  // program itself never sets one.
  using BoxHandler =
      std::function<void(QMessageBox::Icon icon, const QString& text, const QString& caption)>;
  void SetBoxHandler(BoxHandler handler);

  // What the window does for a batch.
  // Output area: replace its whole text.
  void SetOutputText(const std::string& text);
  // Output area: move to the end, scroll it into view and append `text`.
  void AppendOutputText(const std::string& text);
  // Output area: scroll so that the last line is visible and repaint now.
  void ScrollToEndAndRepaint();
  void EnableClose(bool enabled);
  void BeginBusy();
  void EndBusy();
  // The pause between two files: handle pending window events, at most
  // 4,001 rounds of them.
  void Pause();
  // Modal boxes captioned `caption`.
  void ShowInformation(const std::string& text, const std::string& caption);
  void ShowError(const std::string& text, const std::string& caption);

  // BatchObserver
  void BatchStarted(const std::vector<std::filesystem::path>& files,
                    std::uint64_t totalBytes) override;
  void FolderNoted(const FolderNote& note) override;
  void FileEnded(const FileReport& report) override;
  void RunLogFailed(const std::string& text) override;
  void BatchFailed(const std::string& text) override;
  void BatchEnded(const BatchEnd& end) override;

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
  OutputView* output_ = nullptr;
  QPushButton* close_ = nullptr;
  QAction* about_ = nullptr;
  BoxHandler boxHandler_;

  std::deque<std::vector<std::filesystem::path>> queue_;
  bool running_ = false;       // RunQueuedDrops is working through the queue
  bool runPosted_ = false;     // a call of RunQueuedDrops waits in the event loop
  bool batchWantsClose_ = true;  // the last EnableClose the batch asked for
  std::string batchText_;        // everything the running batch has shown
};

}  // namespace mendora
