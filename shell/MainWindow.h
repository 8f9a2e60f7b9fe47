#pragma once
// The main window. Work comes in by a drop (file URLs, anywhere on the
// window), by "Add Files..." (Ctrl+O) and "Add Folder...", and from the
// command line. Each drop is a job of the core's BatchQueue, which runs it on
// its worker thread; the events come back to the window as queued calls, so
// the window stays responsive whatever a file costs. A drop during a batch
// waits in a queue and runs after it.
//
// The results add up: each batch is a group of the list (ResultModel.h),
// headed by the folder its items stand in and the time it started, with a
// row per file (status, name, folder, outcome, repaired copy); nothing but
// "Clear" removes a group. The list sorts by any column, "Problems only"
// hides the rest, F8 selects the next problem. The text area below shows
// the selected row's details (its lines, path, reason, log line and copy),
// or a group's whole text as the command line prints it. A repaired row
// shows its copy's new thumbnail, a failed one (or one that needs a repair)
// its file's preview, as a small icon by its name and in full beside the
// details; the core decodes them on a thread of its own (PictureCache.h).
// Double-click, or the row's context menu, shows the row's file in its
// folder; the menu also opens it, copies the paths of the selected rows
// (Ctrl+C) and repairs
// again what can be repaired.
//
// While a batch runs the window shows "file i of N" and a progress bar by
// bytes (moving inside a file while it is repaired), and Close becomes Stop:
// the batch ends after the file in hand ("Stopping after NAME..."), and when
// drops wait, the window asks whether to drop them too. A stopped batch says
// how many files it did not reach. Closing the window during a batch asks
// whether to stop; it closes once the batch has ended.
//
// Files named on the command line are only checked (nothing is written)
// and listed with their diagnosis; "Repair N File(s)" then repairs those
// that need it, and is offered only when one does.
//
// "Open Folder" opens the folder of the repaired copies (of the selected
// row, or of the last batch) and "Show Log" the run log; when no program
// can open them, a box says so and offers to copy the path.
//
// "Save repaired copies to..." chooses a folder for the repaired copies and
// the run log (a write-protected card); "Beside the Originals" and the
// chosen folder are two choices under it. The choice is remembered between
// sessions (QSettings of the organisation and application, on Linux
// $XDG_CONFIG_HOME/Tarnwick Corporation/Mendora.conf, written only when the
// choice changes) and holds for each drop from the moment it is queued.
// "Repair Again Files Already Recovered" repairs damaged files even when a
// sound repair of them stands already; it holds for the session only, so
// that a new session never writes second copies unasked.
//
// Enter and Escape do nothing to the window: it closes only by Close, the
// title bar or the desktop's own shortcut.

#include <QIcon>
#include <QMainWindow>
#include <QMessageBox>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "batch/Batch.h"
#include "batch/BatchObserver.h"
#include "batch/BatchQueue.h"
#include "batch/QueueView.h"

class QAction;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeView;

namespace mendora {

class DropArea;
class ElidingLabel;
class OutputView;
class PictureCache;
class ResultFilter;
class ResultModel;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The environment of the running program: language from the locale
  // variables, the real rebuilds and the user's counter file.
  [[nodiscard]] static BatchEnvironment DefaultEnvironment();

  explicit MainWindow(const BatchEnvironment& environment = DefaultEnvironment(),
                      QWidget* parent = nullptr);
  ~MainWindow() override;

  // Puts one drop's paths in the queue; the batch starts as soon as no
  // other batch runs.
  void QueueDrop(const std::vector<std::filesystem::path>& paths);
  // Checks `paths` (nothing is written) and lists them with their
  // diagnosis; "Repair" then queues them as a batch.
  void CheckFirst(const std::vector<std::filesystem::path>& paths);
  // A batch or a check is running or waiting to run.
  [[nodiscard]] bool BatchPending() const;
  // Asks the running batch to end after the file in hand.
  void RequestStop();
  // What Stop does: the running batch ends after the file in hand; when
  // drops wait, the window asks whether to drop them too.
  void Stop();
  // Drops queued and not yet started, as far as the window knows.
  [[nodiscard]] std::size_t WaitingDrops() const;

  // Opens the About box modally.
  void ShowAbout();

  [[nodiscard]] OutputView* OutputArea() const { return output_; }
  // The rows' pictures, and the details pane's picture of the selected row.
  [[nodiscard]] PictureCache* Pictures() const { return pictures_; }
  [[nodiscard]] QLabel* DetailsPicture() const { return picture_; }
  [[nodiscard]] DropArea* DropZone() const { return dropArea_; }
  [[nodiscard]] QPushButton* CloseButton() const { return close_; }
  [[nodiscard]] QPushButton* AddFilesButton() const { return addFiles_; }
  [[nodiscard]] QPushButton* AddFolderButton() const { return addFolder_; }
  [[nodiscard]] QPushButton* RepairButton() const { return repair_; }
  [[nodiscard]] QPushButton* OpenFolderButton() const { return openFolder_; }
  [[nodiscard]] QPushButton* ShowLogButton() const { return showLog_; }
  [[nodiscard]] QPushButton* SaveToButton() const { return saveTo_; }
  [[nodiscard]] QRadioButton* BesideOriginalsButton() const { return beside_; }
  [[nodiscard]] QRadioButton* OutputFolderButton() const { return inFolder_; }
  [[nodiscard]] QCheckBox* RepairAgainBox() const { return again_; }
  // What a drop queued now is run with.
  [[nodiscard]] RepairChoices Choices() const;
  [[nodiscard]] QTreeView* Results() const { return results_; }
  [[nodiscard]] ResultModel* Model() const { return model_; }
  [[nodiscard]] ResultFilter* Filter() const { return filter_; }
  [[nodiscard]] QPushButton* ClearButton() const { return clear_; }
  [[nodiscard]] QCheckBox* ProblemsOnlyBox() const { return problemsOnly_; }
  [[nodiscard]] QLabel* CountsLabel() const { return counts_; }
  [[nodiscard]] QPushButton* NextProblemButton() const { return nextProblem_; }
  [[nodiscard]] QAction* NextProblemAction() const { return nextProblemAction_; }
  [[nodiscard]] QAction* ShowInFolderAction() const { return showInFolder_; }
  [[nodiscard]] QAction* OpenAction() const { return open_; }
  [[nodiscard]] QAction* CopyPathAction() const { return copyPath_; }
  [[nodiscard]] QAction* RepairRowAgainAction() const { return repairRowAgain_; }
  // The entries of the list's context menu, as it would show them now.
  [[nodiscard]] QList<QAction*> ResultMenuActions() const;
  // Selects the next row with a problem after the current one (wrapping
  // around); false when there is none.
  bool SelectNextProblem();
  [[nodiscard]] QProgressBar* Progress() const { return progress_; }
  [[nodiscard]] ElidingLabel* FileInHand() const { return inHand_; }
  [[nodiscard]] QString StatusText() const;
  [[nodiscard]] QAction* AboutAction() const { return about_; }
  [[nodiscard]] Language TextLanguage() const { return environment_.language; }
  // The run log of the last batch; empty before one has ended.
  [[nodiscard]] const std::filesystem::path& LastLog() const { return view_.LastLog(); }

  // For tests: error boxes and questions are handed to `handler` instead
  // of being shown; a question counts as answered "Yes" when it returns
  // true. The program itself never sets one.
  using BoxHandler =
      std::function<bool(QMessageBox::Icon icon, const QString& text, const QString& caption)>;
  void SetBoxHandler(BoxHandler handler);

  // For tests: what "Open Folder", "Show Log", "Open" and "Show in Folder"
  // open, instead of QDesktopServices::openUrl; false: nothing could.
  using UrlOpener = std::function<bool(const QUrl& url)>;
  void SetUrlOpener(UrlOpener opener);

  // For tests: what "Save repaired copies to..." asks instead of a folder
  // dialog; given the folder the dialog would start in, it returns the
  // folder chosen, or an empty text when the dialog is cancelled.
  using FolderChooser = std::function<QString(const QString& start)>;
  void SetFolderChooser(FolderChooser chooser);

 signals:
  // Every queued batch has run; the window is idle again.
  void BatchesFinished();
  // One file's row has been added (its row within its group).
  void FileShown(int row);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class Events;
  friend class Events;

  void BuildLayout();
  [[nodiscard]] QSize WidestMinimumSize();
  void RetranslateClose();
  void AddFiles();
  void AddFolder();
  void ChooseOutputFolder();
  // The remembered choice of where the copies go, shown by the two buttons.
  void LoadDestination();
  void ShowDestination();
  void SaveDestination() const;
  void Repair();
  void OpenFolder();
  void ShowLog();
  void OpenPath(const std::filesystem::path& path);
  bool Ask(QMessageBox::Icon icon, const QString& text);
  std::size_t Submit(std::vector<std::filesystem::path> paths, JobMode mode, RepairChoices choices);

  // The list.
  [[nodiscard]] int RunningGroup() const;
  [[nodiscard]] std::vector<std::pair<int, int>> SelectedPlaces() const;
  [[nodiscard]] std::pair<int, int> CurrentPlace() const;
  void ShowDetails();
  void ShowDetailsPicture();
  void UpdateRowActions();
  void UpdateCounts();
  void ShowResultMenu(const QPoint& at);
  void OpenSelected(bool folder);
  void ShowInFolder();
  void OpenRow();
  void CopyPaths();
  void RepairRowsAgain();
  void ClearResults();

  // The queue's events, on the window's thread.
  void OnJobStarted(const QueuedJob& job);
  void OnBatchStarted(const BatchStart& start);
  void OnFolderNoted(const FolderNote& note);
  void OnFileStarted(std::size_t index, const std::filesystem::path& path, std::uint64_t bytes);
  void OnFileProgress(std::size_t index, std::uint64_t done, std::uint64_t total);
  void OnFileEnded(const FileReport& report);
  void OnRunLogFailed(const std::string& text);
  void OnBatchFailed(const std::string& text);
  void OnBatchEnded(const BatchEnd& end);
  void OnJobEnded(const JobEnd& end);

  BatchEnvironment environment_;
  QIcon icon_;
  DropArea* dropArea_ = nullptr;
  QPushButton* addFiles_ = nullptr;
  QPushButton* addFolder_ = nullptr;
  ElidingLabel* inHand_ = nullptr;
  QProgressBar* progress_ = nullptr;
  ResultModel* model_ = nullptr;
  ResultFilter* filter_ = nullptr;
  QTreeView* results_ = nullptr;
  // Fits the list's columns to their contents and scrolls to the last row,
  // a few times a second while rows come.
  QTimer* fitColumns_ = nullptr;
  bool followRow_ = false;
  QPushButton* clear_ = nullptr;
  QCheckBox* problemsOnly_ = nullptr;
  QLabel* counts_ = nullptr;
  QPushButton* nextProblem_ = nullptr;
  QAction* nextProblemAction_ = nullptr;
  QAction* showInFolder_ = nullptr;
  QAction* open_ = nullptr;
  QAction* copyPath_ = nullptr;
  QAction* repairRowAgain_ = nullptr;
  OutputView* output_ = nullptr;
  PictureCache* pictures_ = nullptr;
  QLabel* picture_ = nullptr;
  QPushButton* repair_ = nullptr;
  QPushButton* openFolder_ = nullptr;
  QPushButton* showLog_ = nullptr;
  QPushButton* saveTo_ = nullptr;
  QRadioButton* beside_ = nullptr;
  QRadioButton* inFolder_ = nullptr;
  QCheckBox* again_ = nullptr;
  QPushButton* close_ = nullptr;
  ElidingLabel* status_ = nullptr;
  QAction* about_ = nullptr;
  QAction* addFilesAction_ = nullptr;
  BoxHandler boxHandler_;
  UrlOpener urlOpener_;
  FolderChooser folderChooser_;

  // The folder last chosen for the copies (empty: none yet), and whether
  // the copies go there rather than beside their originals.
  std::filesystem::path outputFolder_;
  bool intoOutputFolder_ = false;

  bool closeAfterBatch_ = false;
  // The jobs, the running batch, its bar and in-hand line, the repair a
  // check offers, the status line's texts: what the widgets show.
  QueueView view_;
  std::filesystem::path lastFolder_;

  // Last: the queue's worker ends before anything it reports to goes.
  std::unique_ptr<Events> events_;
  std::unique_ptr<BatchQueue> queue_;
};

}  // namespace mendora
