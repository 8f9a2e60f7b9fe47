#include "shell/Application.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <utility>

#include "batch/BatchRun.h"
#include "batch/OutcomeTable.h"
#include "io/PathRules.h"
#include "resources/Messages.h"
#include "resources/Version.h"
#include "shell/AboutDialog.h"
#include "shell/DialogUnits.h"
#include "shell/DropArea.h"
#include "shell/DroppedPaths.h"
#include "shell/OutputView.h"

namespace mendora {
namespace {

// The window's initial size in dialog units: room for the list, the text
// area and a status line of one summary; it grows to what its contents need.
const QSize kWindowSize(400, 260);
constexpr int kProgressSteps = 1000;

// The settings that keep where the repaired copies go: the folder last
// chosen, and whether the copies go there.
const QString kOutputFolderKey = QStringLiteral("RepairedCopies/Folder");
const QString kIntoOutputFolderKey = QStringLiteral("RepairedCopies/IntoFolder");
// How wide the chosen folder is shown, in dialog units; the rest of a longer
// path is elided (the tooltip holds it whole).
constexpr int kFolderTextWidth = 160;

// The user's settings of the window (on Linux
// $XDG_CONFIG_HOME/Tarnwick Corporation/Mendora.conf).
std::unique_ptr<QSettings> WindowSettings() {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     OrganizationName(), ApplicationTitle());
}

// A file's outcome as the list shows it: failures stand out.
enum class RowKind { kGood, kSkipped, kFailed };

RowKind KindOf(FileOutcome outcome) {
  switch (SeverityOf(outcome)) {
    case Severity::kGood:
      return RowKind::kGood;
    case Severity::kSkipped:
    case Severity::kNeedsRepair:
      return RowKind::kSkipped;
    case Severity::kProblem:
    case Severity::kDriveFailure:
      return RowKind::kFailed;
  }
  return RowKind::kFailed;
}

QIcon IconOf(RowKind kind, const QStyle* style) {
  switch (kind) {
    case RowKind::kGood:
      return style->standardIcon(QStyle::SP_DialogApplyButton);
    case RowKind::kSkipped:
      return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case RowKind::kFailed:
      return style->standardIcon(QStyle::SP_MessageBoxCritical);
  }
  return {};
}

}  // namespace

// Hands the queue's events, on the window's thread, to the window.
class MainWindow::Events final : public QueueObserver {
 public:
  explicit Events(MainWindow* window) : window_(window) {}

  void JobStarted(const QueuedJob& job) override { window_->OnJobStarted(job); }
  void BatchStarted(const BatchStart& start) override { window_->OnBatchStarted(start); }
  void FolderNoted(const FolderNote& note) override { window_->OnFolderNoted(note); }
  void FileStarted(std::size_t index, const std::filesystem::path& path,
                   std::uint64_t bytes) override {
    window_->OnFileStarted(index, path, bytes);
  }
  void FileProgress(std::size_t, std::uint64_t done, std::uint64_t total) override {
    window_->OnFileProgress(done, total);
  }
  void FileEnded(const FileReport& report) override { window_->OnFileEnded(report); }
  void RunLogFailed(const std::string& text) override { window_->OnRunLogFailed(text); }
  void BatchFailed(const std::string& text) override { window_->OnBatchFailed(text); }
  void BatchEnded(const BatchEnd& end) override { window_->OnBatchEnded(end); }
  void JobEnded(const JobEnd& end) override { window_->OnJobEnded(end); }

 private:
  MainWindow* window_;
};

BatchEnvironment MainWindow::DefaultEnvironment() {
  BatchEnvironment environment;
  environment.language = LanguageFromEnvironment();
  return environment;
}

MainWindow::MainWindow(const BatchEnvironment& environment, QWidget* parent)
    : QMainWindow(parent), environment_(environment), icon_(ApplicationIcon()),
      events_(std::make_unique<Events>(this)) {
  // The events are posted to the window's thread; Qt drops what is still on
  // its way when the window goes.
  queue_ = std::make_unique<BatchQueue>(environment_, *events_, [this](std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
  });
  setWindowIcon(icon_);
  setAcceptDrops(true);
  BuildLayout();

  const std::string title(kProductTitle);
  setWindowTitle(FromUtf8(title + " ver." + QueryVersionString("ProductVersion")));

  const QSize initial = DialogUnitsToPixels(kWindowSize, font()).expandedTo(minimumSizeHint());
  resize(initial);
  setMinimumSize(minimumSizeHint());
  addFiles_->setFocus();
}

MainWindow::~MainWindow() {
  // The queue's worker reports to this window: it ends first, after the
  // file in hand.
  queue_.reset();
}

void MainWindow::BuildLayout() {
  const Language language = environment_.language;
  const auto text = [language](MessageId id) { return FromUtf8(MessageText(language, id)); };

  auto* central = new QWidget(this);
  setCentralWidget(central);

  dropArea_ = new DropArea(central);
  dropArea_->SetPrompt(text(MessageId::kDropPrompt));
  connect(dropArea_, &DropArea::FilesDropped, this, &MainWindow::QueueDrop);

  addFiles_ = new QPushButton(text(MessageId::kAddFiles), central);
  addFiles_->setObjectName(QStringLiteral("addFiles"));
  addFiles_->setToolTip(QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText));
  connect(addFiles_, &QPushButton::clicked, this, &MainWindow::AddFiles);
  addFolder_ = new QPushButton(text(MessageId::kAddFolder), central);
  addFolder_->setObjectName(QStringLiteral("addFolder"));
  connect(addFolder_, &QPushButton::clicked, this, &MainWindow::AddFolder);

  addFilesAction_ = new QAction(text(MessageId::kAddFiles), this);
  addFilesAction_->setShortcut(QKeySequence::Open);
  addFilesAction_->setShortcutContext(Qt::WindowShortcut);
  connect(addFilesAction_, &QAction::triggered, this, &MainWindow::AddFiles);
  addAction(addFilesAction_);

  inHand_ = new QLabel(central);
  inHand_->setObjectName(QStringLiteral("inHand"));
  inHand_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  progress_ = new QProgressBar(central);
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(0);
  progress_->setVisible(false);

  results_ = new QTreeWidget(central);
  results_->setObjectName(QStringLiteral("results"));
  results_->setColumnCount(2);
  results_->setHeaderLabels({text(MessageId::kColumnFile), text(MessageId::kColumnOutcome)});
  results_->setRootIsDecorated(false);
  results_->setUniformRowHeights(true);
  results_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  results_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  results_->header()->setStretchLastSection(true);

  output_ = new OutputView(central);
  output_->setObjectName(QStringLiteral("output"));
  connect(output_, &OutputView::FilesDropped, this, &MainWindow::QueueDrop);

  auto* split = new QSplitter(Qt::Vertical, central);
  split->addWidget(results_);
  split->addWidget(output_);
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 1);

  repair_ = new QPushButton(text(MessageId::kRepair), central);
  repair_->setObjectName(QStringLiteral("repair"));
  repair_->setVisible(false);
  connect(repair_, &QPushButton::clicked, this, &MainWindow::Repair);
  openFolder_ = new QPushButton(text(MessageId::kOpenFolder), central);
  openFolder_->setObjectName(QStringLiteral("openFolder"));
  openFolder_->setVisible(false);
  connect(openFolder_, &QPushButton::clicked, this, &MainWindow::OpenFolder);
  showLog_ = new QPushButton(text(MessageId::kShowLog), central);
  showLog_->setObjectName(QStringLiteral("showLog"));
  showLog_->setVisible(false);
  connect(showLog_, &QPushButton::clicked, this, &MainWindow::ShowLog);

  saveTo_ = new QPushButton(text(MessageId::kSaveCopiesTo), central);
  saveTo_->setObjectName(QStringLiteral("saveTo"));
  connect(saveTo_, &QPushButton::clicked, this, &MainWindow::ChooseOutputFolder);
  // Two choices, one of them always set (radio buttons of one parent
  // exclude each other).
  beside_ = new QRadioButton(text(MessageId::kBesideOriginals), central);
  beside_->setObjectName(QStringLiteral("besideOriginals"));
  inFolder_ = new QRadioButton(central);
  inFolder_->setObjectName(QStringLiteral("outputFolder"));
  LoadDestination();
  again_ = new QCheckBox(text(MessageId::kRepairAgain), central);
  again_->setObjectName(QStringLiteral("repairAgain"));
  connect(beside_, &QRadioButton::toggled, this, [this](bool checked) {
    if (!checked || !intoOutputFolder_) return;
    intoOutputFolder_ = false;
    SaveDestination();
  });
  connect(inFolder_, &QRadioButton::toggled, this, [this](bool checked) {
    if (!checked || intoOutputFolder_) return;
    intoOutputFolder_ = true;
    SaveDestination();
  });
  close_ = new QPushButton(central);
  close_->setObjectName(QStringLiteral("close"));
  connect(close_, &QPushButton::clicked, this, [this] {
    if (queue_->Pending()) {
      RequestStop();
    } else {
      close();
    }
  });
  RetranslateClose();
  // No button is a default one: Enter presses none of them.
  for (QPushButton* button : {addFiles_, addFolder_, repair_, openFolder_, showLog_, saveTo_, close_}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }

  const std::string title(kProductTitle);
  about_ = new QAction(FromUtf8(AboutText(language, title)), this);
  about_->setObjectName(QStringLiteral("about"));
  about_->setShortcut(QKeySequence(Qt::Key_F1));
  about_->setShortcutContext(Qt::WindowShortcut);
  connect(about_, &QAction::triggered, this, &MainWindow::ShowAbout);
  addAction(about_);
  output_->AddContextAction(about_);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  auto* adders = new QVBoxLayout;
  adders->addWidget(addFiles_);
  adders->addWidget(addFolder_);
  adders->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(dropArea_, 1);
  top->addLayout(adders);

  auto* destination = new QHBoxLayout;
  destination->addWidget(saveTo_);
  destination->addWidget(beside_);
  destination->addWidget(inFolder_, 1);
  destination->addWidget(again_);

  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(inHand_, 1);
  progressRow->addWidget(progress_, 1);

  auto* foot = new QHBoxLayout;
  foot->addWidget(repair_);
  foot->addWidget(openFolder_);
  foot->addWidget(showLog_);
  foot->addStretch(1);
  foot->addWidget(close_);

  auto* box = new QVBoxLayout(central);
  box->addLayout(top);
  box->addLayout(destination);
  box->addLayout(progressRow);
  box->addWidget(split, 1);
  box->addLayout(foot);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  status_->setWordWrap(true);
  statusBar()->addWidget(status_, 1);
  statusBar()->setSizeGripEnabled(true);
}

void MainWindow::RetranslateClose() {
  close_->setText(FromUtf8(MessageText(
      environment_.language, queue_->Pending() ? MessageId::kStop : MessageId::kClose)));
}

QString MainWindow::StatusText() const { return status_->text(); }

void MainWindow::SetBoxHandler(BoxHandler handler) { boxHandler_ = std::move(handler); }

void MainWindow::SetUrlOpener(UrlOpener opener) { urlOpener_ = std::move(opener); }

void MainWindow::SetFolderChooser(FolderChooser chooser) { folderChooser_ = std::move(chooser); }

RepairChoices MainWindow::Choices() const {
  RepairChoices choices;
  if (intoOutputFolder_) choices.outputFolder = outputFolder_;
  choices.repairAgain = again_->isChecked();
  return choices;
}

void MainWindow::ShowAbout() {
  AboutDialog about(icon_, environment_.language, this);
  about.exec();
}

// ---- adding work ----------------------------------------------------------

void MainWindow::AddFiles() {
  const Language language = environment_.language;
  const QString filter = FromUtf8(MessageText(language, MessageId::kFileFilter)) +
                         QStringLiteral(";;") +
                         FromUtf8(MessageText(language, MessageId::kAllFiles));
  const QStringList names = QFileDialog::getOpenFileNames(
      this, FromUtf8(MessageText(language, MessageId::kAddFiles)), FromPath(lastFolder_), filter);
  std::vector<std::filesystem::path> paths;
  for (const QString& name : names) paths.push_back(ToPath(name));
  QueueDrop(paths);
}

void MainWindow::AddFolder() {
  const QString folder = QFileDialog::getExistingDirectory(
      this, FromUtf8(MessageText(environment_.language, MessageId::kAddFolder)),
      FromPath(lastFolder_));
  if (folder.isEmpty()) return;
  QueueDrop({ToPath(folder)});
}

// ---- where the copies go ---------------------------------------------------

void MainWindow::ChooseOutputFolder() {
  const QString start = FromPath(outputFolder_.empty() ? lastFolder_ : outputFolder_);
  const QString folder =
      folderChooser_ ? folderChooser_(start)
                     : QFileDialog::getExistingDirectory(
                           this, FromUtf8(MessageText(environment_.language, MessageId::kSaveCopiesTo)),
                           start);
  if (folder.isEmpty()) return;
  outputFolder_ = ToPath(folder);
  intoOutputFolder_ = true;
  SaveDestination();
  ShowDestination();
}

void MainWindow::LoadDestination() {
  const std::unique_ptr<QSettings> settings = WindowSettings();
  const QString folder = settings->value(kOutputFolderKey).toString();
  // Only an absolute folder: the batch would take a relative one against
  // whatever the working directory happens to be.
  outputFolder_ = folder.isEmpty() ? std::filesystem::path() : ToPath(folder);
  if (!outputFolder_.is_absolute()) outputFolder_.clear();
  intoOutputFolder_ = !outputFolder_.empty() && settings->value(kIntoOutputFolderKey).toBool();
  ShowDestination();
}

void MainWindow::ShowDestination() {
  const QString folder = PathForPeople(outputFolder_);
  const int width = DialogUnitsToPixels(QSize(kFolderTextWidth, 0), font()).width();
  inFolder_->setText(fontMetrics().elidedText(folder, Qt::ElideMiddle, width));
  inFolder_->setToolTip(folder);
  inFolder_->setVisible(!outputFolder_.empty());
  (intoOutputFolder_ ? inFolder_ : beside_)->setChecked(true);
}

void MainWindow::SaveDestination() const {
  const std::unique_ptr<QSettings> settings = WindowSettings();
  settings->setValue(kOutputFolderKey, FromPath(outputFolder_));
  settings->setValue(kIntoOutputFolderKey, intoOutputFolder_);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!AcceptFilesAsCopy(event)) {
    event->ignore();
    return;
  }
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (!AcceptFilesAsCopy(event)) {
    event->ignore();
    return;
  }
}

void MainWindow::dropEvent(QDropEvent* event) {
  std::vector<std::filesystem::path> paths;
  if (event->mimeData() != nullptr) paths = DroppedPaths(*event->mimeData());
  if (paths.empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  QueueDrop(paths);
}

// ---- the queue ---------------------------------------------------------------

void MainWindow::QueueDrop(const std::vector<std::filesystem::path>& paths) {
  const std::size_t waiting = queue_->Submit(paths, JobMode::kRepair, Choices());
  if (waiting > 0) {
    status_->setText(FromUtf8(WaitingText(environment_.language, waiting)));
  }
}

void MainWindow::CheckFirst(const std::vector<std::filesystem::path>& paths) {
  (void)queue_->Submit(paths, JobMode::kCheckThenRepair);
}

bool MainWindow::BatchPending() const { return queue_->Pending(); }

void MainWindow::RequestStop() {
  if (!queue_->RequestStop()) return;
  close_->setEnabled(false);  // asked once; the batch ends after the file in hand
}

// ---- the queue's events ----------------------------------------------------------

void MainWindow::OnJobStarted(const QueuedJob& job) {
  failedRows_ = 0;
  fileCount_ = 0;
  totalBytes_ = 0;
  doneBytes_ = 0;
  fileBytes_ = 0;
  if (!job.paths.empty()) lastFolder_ = job.paths.front().parent_path();

  results_->clear();
  batchText_.clear();
  output_->clear();
  repair_->setVisible(false);
  openFolder_->setVisible(false);
  showLog_->setVisible(false);
  status_->clear();
  inHand_->clear();
  progress_->setValue(0);
  progress_->setVisible(true);
  addFiles_->setEnabled(true);
  RetranslateClose();
  close_->setEnabled(true);
}

void MainWindow::OnJobEnded(const JobEnd& end) {
  progress_->setVisible(false);
  inHand_->clear();
  if (end.repairOffered) {
    status_->setText(FromUtf8(CheckedText(environment_.language, fileCount_)) +
                     QStringLiteral("  ") + status_->text());
    repair_->setVisible(true);
    repair_->setFocus();
  }
  RetranslateClose();
  close_->setEnabled(true);
  if (closeAfterBatch_) {
    // Whatever came in since the question goes too.
    (void)queue_->CancelQueued();
    if (queue_->Pending()) {
      RequestStop();
    } else {
      close();
    }
    return;
  }
  if (end.idle) emit BatchesFinished();
}

void MainWindow::OnBatchStarted(const BatchStart& start) {
  fileCount_ = start.files.size();
  totalBytes_ = start.totalBytes;
  doneBytes_ = 0;
}

void MainWindow::OnFolderNoted(const FolderNote& note) {
  batchText_ += note.text + "\n";
  output_->AppendText(FromUtf8(note.text + "\n"));
  auto* item = new QTreeWidgetItem(results_);
  item->setIcon(0, IconOf(RowKind::kSkipped, style()));
  item->setText(0, PathForPeople(note.folder.filename().empty() ? note.folder : note.folder.filename()));
  item->setText(1, FromUtf8(note.text));
  item->setToolTip(0, PathForPeople(note.folder));
  item->setToolTip(1, PathForPeople(note.folder));
}

void MainWindow::OnFileStarted(std::size_t index, const std::filesystem::path& path,
                               std::uint64_t bytes) {
  fileBytes_ = bytes;
  inHand_->setText(FromUtf8(
      FileInHandText(environment_.language, index + 1, fileCount_, PathText(path.filename()))));
  inHand_->setToolTip(PathForPeople(path));
}

// The bar by bytes: the files ended, and `doneInFile` of the one in hand.
void MainWindow::ShowProgress(std::uint64_t doneInFile) {
  if (totalBytes_ == 0) return;
  const double done = static_cast<double>(doneBytes_) + static_cast<double>(doneInFile);
  const double share = std::min(done / static_cast<double>(totalBytes_), 1.0);
  progress_->setValue(static_cast<int>(share * kProgressSteps));
}

void MainWindow::OnFileProgress(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return;
  // `total` is the repair's own estimate; the bar counts the file's size.
  const double share = std::min(static_cast<double>(done) / static_cast<double>(total), 1.0);
  ShowProgress(static_cast<std::uint64_t>(share * static_cast<double>(fileBytes_)));
}

void MainWindow::OnFileEnded(const FileReport& report) {
  doneBytes_ += report.bytes;
  fileBytes_ = 0;
  if (totalBytes_ > 0) {
    ShowProgress(0);
  } else if (fileCount_ > 0) {
    progress_->setValue(static_cast<int>((report.index + 1) * kProgressSteps / fileCount_));
  }
  batchText_ += report.lines;
  output_->AppendText(FromUtf8(report.lines));

  const RowKind kind = KindOf(report.outcome);
  auto* item = new QTreeWidgetItem(results_);
  item->setIcon(0, IconOf(kind, style()));
  item->setText(0, PathForPeople(report.path.filename()));
  std::string outcome = report.text;
  for (const std::string& finding : report.findingTexts) outcome += " " + finding;
  item->setText(1, FromUtf8(outcome));
  QString tip = PathForPeople(report.path);
  if (!report.reason.empty()) tip += QLatin1Char('\n') + FromUtf8(report.reason);
  if (!report.output.empty()) tip += QLatin1Char('\n') + PathForPeople(report.output);
  item->setToolTip(0, tip);
  item->setToolTip(1, tip);
  item->setData(0, Qt::UserRole, static_cast<int>(kind));
  if (kind == RowKind::kFailed) {
    ++failedRows_;
    QFont bold = item->font(1);
    bold.setBold(true);
    for (int column = 0; column < 2; ++column) {
      item->setFont(column, bold);
      item->setForeground(column, QBrush(QColor(0xb0, 0x00, 0x20)));
    }
  }
  results_->scrollToItem(item);
  emit FileShown(results_->indexOfTopLevelItem(item));
}

void MainWindow::OnRunLogFailed(const std::string& text) {
  batchText_ = text;
  output_->setPlainText(FromUtf8(text));
}

void MainWindow::OnBatchFailed(const std::string& text) {
  Ask(QMessageBox::Critical, FromUtf8(text));
}

void MainWindow::OnBatchEnded(const BatchEnd& end) {
  const BatchOutcome& outcome = end.outcome;
  if (!end.summary.empty()) {
    batchText_ += end.summary;
    output_->AppendText(FromUtf8(end.summary));
  }
  batchText_ += "\n" + end.completionText;
  output_->AppendText(FromUtf8("\n" + end.completionText));

  // The status line: how it ended, whether something failed, the numbers.
  const Language language = environment_.language;
  QStringList parts;
  parts << FromUtf8(end.completionText);
  const std::size_t failed = failedRows_;
  if (failed > 0 && !outcome.checkOnly) {
    parts << FromUtf8(FailuresFoundText(language, static_cast<unsigned>(failed)));
  }
  if (outcome.runLogFailed) parts << FromUtf8(batchText_);
  if (end.summarized) {
    // The summary's numbers on one line.
    parts << FromUtf8(outcome.checkOnly ? CheckSummaryText(language, outcome.check)
                                        : SummaryText(language, outcome.tally))
                 .simplified();
  }
  status_->setText(parts.join(QStringLiteral("  ")));
  QPalette palette = status_->palette();
  const bool failedOrEnded = failed > 0 || outcome.runLogFailed || outcome.endedByDriveFailure;
  palette.setColor(QPalette::WindowText,
                   failedOrEnded ? QColor(0xb0, 0x00, 0x20)
                                 : QApplication::palette().color(QPalette::WindowText));
  status_->setPalette(palette);

  if (!end.runLog.empty()) {
    lastLog_ = end.runLog;
    openFolder_->setVisible(true);
    showLog_->setVisible(true);
  }
}

void MainWindow::Repair() {
  repair_->setVisible(false);
  (void)queue_->RepairChecked(Choices());
}

void MainWindow::OpenFolder() { OpenUrl(QUrl::fromLocalFile(FromPath(lastLog_.parent_path()))); }

void MainWindow::ShowLog() { OpenUrl(QUrl::fromLocalFile(FromPath(lastLog_))); }

void MainWindow::OpenUrl(const QUrl& url) {
  if (urlOpener_) {
    urlOpener_(url);
    return;
  }
  QDesktopServices::openUrl(url);
}

bool MainWindow::Ask(QMessageBox::Icon icon, const QString& text) {
  const QString caption = FromUtf8(std::string(kProductTitle));
  if (boxHandler_) return boxHandler_(icon, text, caption);
  if (icon == QMessageBox::Question) {
    return QMessageBox::question(this, caption, text) == QMessageBox::Yes;
  }
  QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
  box.exec();
  return true;
}

// ---- closing -------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!queue_->Pending()) {
    QMainWindow::closeEvent(event);
    return;
  }
  event->ignore();
  if (closeAfterBatch_) return;
  if (Ask(QMessageBox::Question,
          FromUtf8(MessageText(environment_.language, MessageId::kStopAndClose)))) {
    closeAfterBatch_ = true;
    (void)queue_->CancelQueued();
    RequestStop();
    // The batch may have ended while the question was open: nothing is
    // left to wait for then.
    if (!queue_->Pending()) close();
  }
}

}  // namespace mendora
