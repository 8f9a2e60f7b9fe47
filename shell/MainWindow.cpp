/*
 * Runs the main window of a batch repair tool: paths that are dropped, chosen or given at start go
 * through Submit to a background queue, and the files' results come back as rows in a list. The
 * queue's events are posted to the window's thread, where the On... handlers pass them to view_,
 * which yields the status texts and the bar's position, and to model_, which holds the rows. The
 * list shows model_ through filter_, so an index must be mapped whenever it passes between the
 * two. Stopping and closing go through the queue as well: a running batch ends after the file in
 * hand, and a close that had to wait is finished by OnJobEnded.
 */
#include "shell/Application.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QMenu>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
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
#include "shell/ElidingLabel.h"
#include "shell/OutputView.h"
#include "shell/PictureCache.h"
#include "shell/ResultModel.h"

namespace mendora {
namespace {

// The window's initial size in dialog units: room for the list, the text
// area and a status line of one summary; it grows to what its contents need.
const QSize kWindowSize(400, 260);
// The bar counts in these steps, not in bytes: a file of 5,000,000,000 bytes would not fit the int
// that QProgressBar takes. BarPosition is given this number and answers within the range set in
// BuildLayout.
constexpr int kProgressSteps = 1000;
// A row's picture in the list, 4:3 as the thumbnails are; the details pane
// shows it at the thumbnail's own size.
const QSize kRowPictureSize(32, 24);
const QSize kDetailsPictureSize(160, 120);
// Rows the list shows at the window's smallest size.
constexpr int kMinimumListRows = 4;
// How often the list's columns are fitted to their contents while rows come.
constexpr std::chrono::milliseconds kFitColumnsInterval(250);

// The settings that keep where the repaired copies go: the folder last
// chosen, and whether the copies go there.
const QString kOutputFolderKey = QStringLiteral("RepairedCopies/Folder");
// Counts only together with a usable folder: LoadDestination ignores a stored true when the folder
// is empty or not absolute.
const QString kIntoOutputFolderKey = QStringLiteral("RepairedCopies/IntoFolder");
// How wide the chosen folder is shown, in dialog units; the rest of a longer
// path is elided (the tooltip holds it whole).
constexpr int kFolderTextWidth = 160;

// The user's settings of the window (on Linux
// $XDG_CONFIG_HOME/Tarnwick Corporation/Mendora.conf).
std::unique_ptr<QSettings> WindowSettings() {
  // Each call opens the settings anew. The caller's object writes what was set when it is
  // destroyed, so a saved choice does not wait for the program to end.
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     OrganizationName(), ApplicationTitle());
}

// `text` with an Alt key. English marks the first letter of `at` (a part of
// the text); Japanese adds "(&K)", before a final "..." as Japanese
// programs write it, K being that letter.
QString WithAltKey(Language language, const QString& text, const QString& at) {
  // The letter is raised to upper case for the "(&K)" form only; inside an English text the letter
  // keeps its case. `at` may start in the middle of a word: "der" turns "Folder" into "Fol&der",
  // which gives Alt+D.
  const QChar key = at.isEmpty() ? QChar() : at.front().toUpper();
  const QString mark = QStringLiteral("(&") + key + QLatin1Char(')');
  const QString ellipsis = QStringLiteral("...");
  if (language == Language::kJapanese) {
    // The mark goes in front of the dots: a text "X..." with the key F becomes "X(&F)...", not
    // "X...(&F)".
    if (text.endsWith(ellipsis)) return text.chopped(ellipsis.size()) + mark + ellipsis;
    return text + mark;
  }
  const qsizetype where = text.indexOf(at);
  // The search is case-sensitive. A text that does not contain `at` still gets its key, as " (&K)"
  // at the end.
  if (where < 0) return text + QLatin1Char(' ') + mark;
  return text.left(where) + QLatin1Char('&') + text.mid(where);
}

// The status icons, by row kind.
std::array<QIcon, kRowKinds> KindIcons(const QStyle* style) {
  return {style->standardIcon(QStyle::SP_DialogApplyButton),
          style->standardIcon(QStyle::SP_MessageBoxInformation),
          style->standardIcon(QStyle::SP_MessageBoxWarning),
          style->standardIcon(QStyle::SP_MessageBoxCritical)};
}

}  // namespace

// Hands the queue's events, on the window's thread, to the window.
class MainWindow::Events final : public QueueObserver {
 public:
  // The window is not owned here; it owns this object through events_. As a nested class this one
  // may call the window's private handlers.
  explicit Events(MainWindow* window) : window_(window) {}

  void JobStarted(const QueuedJob& job) override { window_->OnJobStarted(job); }
  void BatchStarted(const BatchStart& start) override { window_->OnBatchStarted(start); }
  void FolderNoted(const FolderNote& note) override { window_->OnFolderNoted(note); }
  void FileStarted(std::size_t index, const std::filesystem::path& path,
                   std::uint64_t bytes) override {
    window_->OnFileStarted(index, path, bytes);
  }
  void FileProgress(std::size_t index, std::uint64_t done, std::uint64_t total) override {
    window_->OnFileProgress(index, done, total);
  }
  void FileEnded(const FileReport& report) override { window_->OnFileEnded(report); }
  void RunLogFailed(const std::string& text) override { window_->OnRunLogFailed(text); }
  void BatchFailed(const std::string& text) override { window_->OnBatchFailed(text); }
  void BatchEnded(const BatchEnd& end) override { window_->OnBatchEnded(end); }
  void JobEnded(const JobEnd& end) override { window_->OnJobEnded(end); }

 private:
  MainWindow* window_;
};

// Only the language is set here; the other members keep what BatchEnvironment gives them by
// default.
BatchEnvironment MainWindow::DefaultEnvironment() {
  BatchEnvironment environment;
  environment.language = LanguageFromEnvironment();
  return environment;
}

// The order of the steps matters. events_ must exist before queue_, which is handed a reference to
// it, and queue_ before BuildLayout, because RetranslateClose asks it whether work is pending. The
// minimum size can be measured only once the widgets are there.
MainWindow::MainWindow(const BatchEnvironment& environment, QWidget* parent)
    : QMainWindow(parent), environment_(environment), icon_(ApplicationIcon()),
      view_(environment.language),
      events_(std::make_unique<Events>(this)) {
  // The events are posted to the window's thread; Qt drops what is still on
  // its way when the window goes.
  queue_ = std::make_unique<BatchQueue>(environment_, *events_, [this](std::function<void()> call) {
    // Queued even when the call comes from the window's own thread, so a handler never runs inside
    // the call that caused it. The handlers therefore run a little after the fact, and
    // queue_->Pending() may already be ahead of what view_ and the list show.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
  });
  setWindowIcon(icon_);
  setAcceptDrops(true);
  BuildLayout();

  const std::string title(kProductTitle);
  setWindowTitle(FromUtf8(title + " ver." + QueryVersionString("ProductVersion")));

  const QSize minimum = WidestMinimumSize();
  // expandedTo takes the larger value in each direction: a wanted 650 x 500 with a minimum of 700
  // x 400 opens at 700 x 500.
  const QSize initial = DialogUnitsToPixels(kWindowSize, font()).expandedTo(minimum);
  resize(initial);
  setMinimumSize(minimum);
  addFiles_->setFocus();
}

// The smallest size at which nothing is cut: every button that may appear
// shown, each in its longest text (Stop or Close, Repair with a large count),
// the chosen folder shown.
QSize MainWindow::WidestMinimumSize() {
  // The size is measured on the real widgets: they are shown with their longest texts, the layout
  // is asked for its minimum, and then the widgets are put back. repair_ keeps the sample text,
  // which does no harm while it is hidden, since OnJobEnded sets its text before showing it.
  const Language language = environment_.language;
  const QString stop = WithAltKey(language, FromUtf8(MessageText(language, MessageId::kStop)),
                                  QStringLiteral("t"));
  const QString closeText = close_->text();
  // isHidden, not !isVisible: before the window itself is shown no child counts as visible, while
  // isHidden tells whether this widget was hidden on its own account.
  const bool folderHidden = inFolder_->isHidden();
  const QString folderText = inFolder_->text();
  const QString countsText = counts_->text();
  std::vector<QWidget*> shown;
  for (QWidget* widget :
       std::initializer_list<QWidget*>{repair_, openFolder_, showLog_, inFolder_, picture_}) {
    // Only widgets that were hidden before are remembered, so the loop at the end does not hide
    // one that belongs on the screen.
    if (widget->isHidden()) shown.push_back(widget);
    widget->setVisible(true);
  }
  repair_->setText(WithAltKey(language, FromUtf8(RepairFilesText(language, 99999)),
                              QStringLiteral("Repair")));
  if (folderHidden) {
    // As wide as the longest folder is ever shown.
    const int width = DialogUnitsToPixels(QSize(kFolderTextWidth, 0), font()).width();
    // 160 dialog units are the width of 40 average characters, so 160 letters are sure to be cut
    // and the sample fills the width ShowDestination allows.
    inFolder_->setText(fontMetrics().elidedText(QString(kFolderTextWidth, QLatin1Char('x')),
                                                Qt::ElideMiddle, width));
  }
  counts_->setText(FromUtf8(KindCountsText(language, 9999, 9999, 9999, 9999)));
  // Measured twice, since the one button carries either Close or Stop and which is wider depends
  // on language and font. The result is the larger of the two sizes.
  QSize minimum = minimumSizeHint();
  close_->setText(stop);
  minimum = minimum.expandedTo(minimumSizeHint());
  close_->setText(closeText);
  inFolder_->setText(folderText);
  counts_->setText(countsText);
  for (QWidget* widget : shown) widget->setVisible(false);
  return minimum;
}

MainWindow::~MainWindow() {
  // The queue's worker reports to this window: it ends first, after the
  // file in hand.
  queue_.reset();
}

// Creates the widgets and actions first and the layouts last. Some steps depend on earlier ones:
// the list must have its model before its selection model is connected, because setModel installs
// a new selection model, and both radio buttons must exist before LoadDestination checks one of
// them.
void MainWindow::BuildLayout() {
  const Language language = environment_.language;
  const auto text = [language](MessageId id) { return FromUtf8(MessageText(language, id)); };
  // A button's or an entry's text with its Alt key, the first letter of `at`.
  const auto alt = [language, &text](MessageId id, const char* at) {
    return WithAltKey(language, text(id), QString::fromLatin1(at));
  };

  auto* central = new QWidget(this);
  setCentralWidget(central);

  dropArea_ = new DropArea(central);
  dropArea_->SetPrompt(text(MessageId::kDropPrompt));
  connect(dropArea_, &DropArea::FilesDropped, this, &MainWindow::QueueDrop);

  addFiles_ = new QPushButton(alt(MessageId::kAddFiles, "Files"), central);
  addFiles_->setObjectName(QStringLiteral("addFiles"));
  addFiles_->setToolTip(QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText));
  connect(addFiles_, &QPushButton::clicked, this, &MainWindow::AddFiles);
  addFolder_ = new QPushButton(alt(MessageId::kAddFolder, "der"), central);
  addFolder_->setObjectName(QStringLiteral("addFolder"));
  connect(addFolder_, &QPushButton::clicked, this, &MainWindow::AddFolder);

  addFilesAction_ = new QAction(alt(MessageId::kAddFiles, "Files"), this);
  addFilesAction_->setShortcut(QKeySequence::Open);
  addFilesAction_->setShortcutContext(Qt::WindowShortcut);
  connect(addFilesAction_, &QAction::triggered, this, &MainWindow::AddFiles);
  // The shortcut works only while its action belongs to a widget of the window. The button has no
  // shortcut of its own; its tooltip names the one of this action.
  addAction(addFilesAction_);

  inHand_ = new ElidingLabel(central);
  inHand_->setObjectName(QStringLiteral("inHand"));
  progress_ = new QProgressBar(central);
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(0);
  progress_->setVisible(false);

  model_ = new ResultModel(language, this);
  model_->SetKindIcons(KindIcons(style()));
  pictures_ = new PictureCache(kRowPictureSize, style()->standardIcon(QStyle::SP_FileIcon), this);
  model_->SetGroupIcon(pictures_->Framed(style()->standardIcon(QStyle::SP_DirIcon)));
  // Called with a row when the model needs its icon. A row for which PictureFor gives nothing gets
  // the blank icon.
  model_->SetPictureLookup([this](const ResultRow& row) {
    const std::optional<RowPicture> picture = PictureFor(row);
    return picture ? pictures_->Icon(*picture) : pictures_->Blank();
  });
  connect(pictures_, &PictureCache::IconArrived, model_, &ResultModel::PictureChanged);
  connect(pictures_, &PictureCache::DetailsArrived, this, &MainWindow::ShowDetailsPicture);
  filter_ = new ResultFilter(this);
  filter_->setSourceModel(model_);
  results_ = new QTreeView(central);
  results_->setObjectName(QStringLiteral("results"));
  // From here on the list's indexes belong to filter_, with rows numbered as sorted and filtered.
  // They must pass mapToSource before model_ can use them, and model_'s indexes must pass
  // mapFromSource before the list can.
  results_->setModel(filter_);
  results_->setRootIsDecorated(true);
  // Lets the view take one row's height for the whole list instead of measuring each row, which
  // holds only while groups and files are drawn equally high.
  results_->setUniformRowHeights(true);
  results_->setAllColumnsShowFocus(true);
  results_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  results_->setSelectionBehavior(QAbstractItemView::SelectRows);
  results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Unsorted at first (the order the files ended in); a click on a header
  // sorts, a third click goes back to that order.
  results_->header()->setSortIndicator(-1, Qt::AscendingOrder);
  results_->header()->setSortIndicatorClearable(true);
  results_->setSortingEnabled(true);
  // The columns fit their contents, measured at most a few times a second:
  // measuring on every row would cost a long list more than its batch.
  results_->header()->setSectionResizeMode(ResultModel::kOutcome, QHeaderView::Stretch);
  // Otherwise the last column would stretch as well and take room from the outcome column. The
  // columns named in the timer's handler below are sized by fitColumns_.
  results_->header()->setStretchLastSection(false);
  fitColumns_ = new QTimer(this);
  fitColumns_->setSingleShot(true);
  fitColumns_->setInterval(kFitColumnsInterval);
  connect(fitColumns_, &QTimer::timeout, this, [this] {
    for (const int column :
         {ResultModel::kStatus, ResultModel::kName, ResultModel::kFolder, ResultModel::kCopy}) {
      results_->resizeColumnToContents(column);
    }
    // The list follows the batch to its last row, unless the user has
    // picked a row.
    if (followRow_ && !results_->selectionModel()->hasSelection()) {
      // The last group is the one most recently added, and its last row is the file that ended
      // last. A row the filter hides maps to an invalid index, for which scrollTo does nothing.
      const int group = model_->GroupCount() - 1;
      const int rows = model_->rowCount(model_->GroupIndex(group));
      results_->scrollTo(filter_->mapFromSource(model_->RowIndex(group, rows - 1)));
    }
    followRow_ = false;
  });
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
    // A running timer is left alone. Were it restarted on each row, rows coming every 100 ms would
    // keep putting off the 250 ms timeout and the columns would not be fitted until the batch
    // paused.
    if (!fitColumns_->isActive()) fitColumns_->start();
  });
  connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
    if (!fitColumns_->isActive()) fitColumns_->start();
  });
  results_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(results_, &QTreeView::customContextMenuRequested, this, &MainWindow::ShowResultMenu);
  connect(results_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.parent().isValid()) ShowInFolder();  // a group's double-click folds it
  });
  // The selection and the current index can change one without the other: Ctrl with an arrow key
  // moves the current index alone. CurrentPlace reads both, so a change of either refreshes the
  // details and the actions.
  connect(results_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    ShowDetails();
    UpdateRowActions();
  });
  connect(results_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    ShowDetails();
    UpdateRowActions();
  });
  connect(model_, &ResultModel::CountsChanged, this, &MainWindow::UpdateCounts);

  showInFolder_ = new QAction(alt(MessageId::kShowInFolder, "Show"), this);
  connect(showInFolder_, &QAction::triggered, this, &MainWindow::ShowInFolder);
  open_ = new QAction(alt(MessageId::kOpen, "Open"), this);
  connect(open_, &QAction::triggered, this, &MainWindow::OpenRow);
  copyPath_ = new QAction(alt(MessageId::kCopyPath, "Copy"), this);
  copyPath_->setShortcut(QKeySequence::Copy);
  // Works only while the list has the focus, so the copy key in the details text still copies the
  // selected text. For that the action must be added to the list itself, not to the window.
  copyPath_->setShortcutContext(Qt::WidgetShortcut);
  connect(copyPath_, &QAction::triggered, this, &MainWindow::CopyPaths);
  results_->addAction(copyPath_);
  repairRowAgain_ = new QAction(alt(MessageId::kRepairRowAgain, "Repair"), this);
  connect(repairRowAgain_, &QAction::triggered, this, &MainWindow::RepairRowsAgain);
  nextProblemAction_ = new QAction(alt(MessageId::kNextProblem, "Next"), this);
  nextProblemAction_->setShortcut(QKeySequence(Qt::Key_F8));
  nextProblemAction_->setShortcutContext(Qt::WindowShortcut);
  connect(nextProblemAction_, &QAction::triggered, this, [this] { (void)SelectNextProblem(); });
  addAction(nextProblemAction_);

  problemsOnly_ = new QCheckBox(alt(MessageId::kProblemsOnly, "Problems"), central);
  problemsOnly_->setObjectName(QStringLiteral("problemsOnly"));
  // Rows that return when the filter is lifted come back folded, so the tree is opened again. This
  // also opens groups the user had folded.
  connect(problemsOnly_, &QCheckBox::toggled, this, [this](bool only) {
    filter_->SetProblemsOnly(only);
    results_->expandAll();
  });
  counts_ = new QLabel(central);
  counts_->setObjectName(QStringLiteral("counts"));
  nextProblem_ = new QPushButton(alt(MessageId::kNextProblem, "Next"), central);
  nextProblem_->setObjectName(QStringLiteral("nextProblem"));
  nextProblem_->setToolTip(QKeySequence(Qt::Key_F8).toString(QKeySequence::NativeText));
  connect(nextProblem_, &QPushButton::clicked, this, [this] { (void)SelectNextProblem(); });
  // With the text "Clear" this gives Alt+E. C is the key RetranslateClose gives to Close, and two
  // buttons with the same key would only take turns at the focus.
  clear_ = new QPushButton(alt(MessageId::kClear, "ear"), central);
  clear_->setObjectName(QStringLiteral("clear"));
  clear_->setEnabled(false);
  connect(clear_, &QPushButton::clicked, this, &MainWindow::ClearResults);

  output_ = new OutputView(central);
  output_->setObjectName(QStringLiteral("output"));
  connect(output_, &OutputView::FilesDropped, this, &MainWindow::QueueDrop);

  // The details pane: the text, and the selected row's picture beside it.
  picture_ = new QLabel(central);
  picture_->setObjectName(QStringLiteral("detailsPicture"));
  // A fixed size keeps the text beside it from moving when a picture arrives or gives way to
  // another.
  picture_->setFixedSize(kDetailsPictureSize);
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setVisible(false);
  auto* details = new QWidget(central);
  auto* detailsRow = new QHBoxLayout(details);
  detailsRow->setContentsMargins(0, 0, 0, 0);
  detailsRow->addWidget(output_, 1);
  detailsRow->addWidget(picture_, 0, Qt::AlignTop);

  // However small the window, the list shows a few rows beside the
  // details pane and its picture.
  const int rowHeight = std::max(fontMetrics().height(), kRowPictureSize.height()) + 4;
  // With a font 17 pixels high a row counts max(17, 24) + 4 = 28 pixels, so four rows take 112, to
  // which the header and the frame's upper and lower edge are added.
  results_->setMinimumHeight(results_->header()->sizeHint().height() +
                             kMinimumListRows * rowHeight + 2 * results_->frameWidth());

  auto* split = new QSplitter(Qt::Vertical, central);
  split->addWidget(results_);
  split->addWidget(details);
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 1);

  repair_ = new QPushButton(alt(MessageId::kRepair, "Repair"), central);
  repair_->setObjectName(QStringLiteral("repair"));
  repair_->setVisible(false);
  connect(repair_, &QPushButton::clicked, this, &MainWindow::Repair);
  openFolder_ = new QPushButton(alt(MessageId::kOpenFolder, "Open"), central);
  openFolder_->setObjectName(QStringLiteral("openFolder"));
  openFolder_->setVisible(false);
  connect(openFolder_, &QPushButton::clicked, this, &MainWindow::OpenFolder);
  showLog_ = new QPushButton(alt(MessageId::kShowLog, "Log"), central);
  showLog_->setObjectName(QStringLiteral("showLog"));
  showLog_->setVisible(false);
  connect(showLog_, &QPushButton::clicked, this, &MainWindow::ShowLog);

  saveTo_ = new QPushButton(alt(MessageId::kSaveCopiesTo, "Save"), central);
  saveTo_->setObjectName(QStringLiteral("saveTo"));
  connect(saveTo_, &QPushButton::clicked, this, &MainWindow::ChooseOutputFolder);
  // Two choices, one of them always set (radio buttons of one parent
  // exclude each other).
  beside_ = new QRadioButton(alt(MessageId::kBesideOriginals, "Beside"), central);
  beside_->setObjectName(QStringLiteral("besideOriginals"));
  inFolder_ = new QRadioButton(central);
  inFolder_->setObjectName(QStringLiteral("outputFolder"));
  // Must run before the two toggled handlers are connected; checking the stored choice would
  // otherwise count as a click of the user.
  LoadDestination();
  again_ = new QCheckBox(alt(MessageId::kRepairAgain, "Again"), central);
  again_->setObjectName(QStringLiteral("repairAgain"));
  // Each change of choice makes both buttons emit toggled, and the one that was switched off is
  // ignored. The test of intoOutputFolder_ also skips a change the program made itself after
  // setting the flag, so such a change is not saved twice.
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
  // The queue is asked at the moment of the click, not the button's text. While work is pending
  // the button stops the batch and leaves the window open; otherwise it goes through closeEvent
  // like any other way of closing.
  connect(close_, &QPushButton::clicked, this, [this] {
    if (queue_->Pending()) {
      Stop();
    } else {
      close();
    }
  });
  RetranslateClose();
  // No button is a default one: Enter presses none of them.
  for (QPushButton* button :
       {addFiles_, addFolder_, repair_, openFolder_, showLog_, saveTo_, nextProblem_, clear_, close_}) {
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
  // The window's own menu consists of the actions added with addAction, in that order: add files,
  // next problem, about. The list has a menu of its own, made in ShowResultMenu.
  setContextMenuPolicy(Qt::ActionsContextMenu);

  auto* adders = new QVBoxLayout;
  adders->addWidget(addFiles_);
  adders->addWidget(addFolder_);
  adders->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(dropArea_, 1);
  top->addLayout(adders);

  // Two rows, so that a chosen folder does not make the window wide.
  auto* destination = new QVBoxLayout;
  auto* saveRow = new QHBoxLayout;
  saveRow->addWidget(saveTo_);
  saveRow->addWidget(again_);
  saveRow->addStretch(1);
  auto* choiceRow = new QHBoxLayout;
  choiceRow->addWidget(beside_);
  choiceRow->addWidget(inFolder_);
  choiceRow->addStretch(1);
  destination->addLayout(saveRow);
  destination->addLayout(choiceRow);

  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(inHand_, 1);
  progressRow->addWidget(progress_, 1);

  auto* listBar = new QHBoxLayout;
  listBar->addWidget(problemsOnly_);
  listBar->addWidget(counts_, 1);
  listBar->addWidget(nextProblem_);
  listBar->addWidget(clear_);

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
  box->addLayout(listBar);
  box->addWidget(split, 1);
  box->addLayout(foot);

  status_ = new ElidingLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  statusBar()->addWidget(status_, 1);
  statusBar()->setSizeGripEnabled(true);
}

// One button serves as Stop and as Close. Whether anything is pending can change when a job starts
// or ends, so OnJobStarted and OnJobEnded both call this. It sets only the text; whether the
// button is enabled is up to the caller.
void MainWindow::RetranslateClose() {
  const Language language = environment_.language;
  const bool stop = queue_->Pending();
  close_->setText(WithAltKey(
      language, FromUtf8(MessageText(language, stop ? MessageId::kStop : MessageId::kClose)),
      stop ? QStringLiteral("t") : QStringLiteral("C")));
}

QString MainWindow::StatusText() const { return status_->FullText(); }

void MainWindow::SetBoxHandler(BoxHandler handler) { boxHandler_ = std::move(handler); }

void MainWindow::SetUrlOpener(UrlOpener opener) { urlOpener_ = std::move(opener); }

void MainWindow::SetFolderChooser(FolderChooser chooser) { folderChooser_ = std::move(chooser); }

// A snapshot of the controls, taken when a job is submitted, so a later click does not change a
// job already in the queue. While the copies go beside the originals, outputFolder stays at its
// default although outputFolder_ still remembers the folder.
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
  // A cancelled dialog returns no names, and Submit drops an empty list without queueing a job.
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
  // Set before ShowDestination checks the radio button: its toggled handler then finds the flag
  // already true and does not save a second time.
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
  // Keeps the rule that intoOutputFolder_ is true only with a folder in outputFolder_. Without one
  // the copies go beside the originals, and ShowDestination hides the other choice.
  intoOutputFolder_ = !outputFolder_.empty() && settings->value(kIntoOutputFolderKey).toBool();
  ShowDestination();
}

// Brings the radio buttons in line with outputFolder_ and intoOutputFolder_. The label may be cut
// in the middle, so it must not be read back as a path; the folder itself stays in outputFolder_.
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
  // FromPath and not PathForPeople, since LoadDestination turns the text back into a path with
  // ToPath.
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
  // The action must be set by hand and followed by accept(); acceptProposedAction would answer
  // with whatever the source proposes, which may be a move.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  QueueDrop(paths);
}

// ---- the queue ---------------------------------------------------------------

std::size_t MainWindow::Submit(std::vector<std::filesystem::path> paths, JobMode mode,
                               RepairChoices choices) {
  // An empty list ends here, before view_ and the queue hear of it, so neither counts a job that
  // does not exist. Otherwise view_ is told first and knows of the job before any of its events is
  // handled.
  if (paths.empty()) return 0;
  view_.Submitted();
  return queue_->Submit(std::move(paths), mode, std::move(choices));
}

void MainWindow::QueueDrop(const std::vector<std::filesystem::path>& paths) {
  // The controls are read at the moment of the drop. A result of 0 leaves the status line as it
  // is.
  const std::size_t waiting = Submit(paths, JobMode::kRepair, Choices());
  if (waiting > 0) {
    status_->SetFullText(FromUtf8(WaitingText(environment_.language, waiting)));
  }
}

// The choices are left empty: where the copies go is read when the user presses Repair, so a
// change made after the check still counts.
void MainWindow::CheckFirst(const std::vector<std::filesystem::path>& paths) {
  (void)Submit(paths, JobMode::kCheckThenRepair, {});
}

bool MainWindow::BatchPending() const { return queue_->Pending(); }

std::size_t MainWindow::WaitingDrops() const { return view_.WaitingDrops(); }

void MainWindow::RequestStop() {
  // When the queue has nothing to stop, neither the button nor the text changes. Otherwise the
  // button stays disabled until OnJobStarted or OnJobEnded enables it again.
  if (!queue_->RequestStop()) return;
  view_.StopRequested();
  close_->setEnabled(false);  // asked once; the batch ends after the file in hand
  inHand_->SetFullText(FromUtf8(view_.InHandLine()));
}

void MainWindow::Stop() {
  // The running batch is asked to stop before the question about the waiting drops, so it does not
  // go on to further files while the user decides.
  RequestStop();
  const std::size_t waiting = WaitingDrops();
  // The question runs an event loop, so jobs can end and start while it is open. The number kept
  // here shows that afterwards: if job 4 was running and job 5 started meanwhile, 5 differs from 4
  // and is asked to stop too. If the number is unchanged, no second request is made.
  const std::uint64_t stopped = view_.RunningJob();
  if (waiting > 0 &&
      Ask(QMessageBox::Question, FromUtf8(DropWaitingTooText(environment_.language, waiting)))) {
    view_.Cancelled(queue_->CancelQueued());
    // A waiting drop that started while the question was open goes too.
    if (view_.RunningJob() != stopped) RequestStop();
    if (!view_.Stopping()) status_->SetFullText({});
  }
}

// ---- the queue's events ----------------------------------------------------------

int MainWindow::RunningGroup() const { return model_->GroupOfJob(view_.RunningJob()); }

void MainWindow::OnJobStarted(const QueuedJob& job) {
  // view_ has to take in the event first, because the waiting line, the line of the file in hand
  // and the bar's position below are all read from it. The other handlers keep the same order.
  view_.JobStarted(job);
  // The file dialogs open here next time. For a dropped folder this is the folder that contains
  // it, so its neighbours can be picked.
  if (!job.paths.empty()) lastFolder_ = job.paths.front().parent_path();

  const bool check = job.mode != JobMode::kRepair;
  if (check) {
    // A new check withdraws the offer of the last one.
    repair_->setVisible(false);
  }
  const int group = model_->AddGroup(job.id, check, job.paths, job.choices.outputFolder,
                                     QDateTime::currentDateTime());
  results_->expand(filter_->mapFromSource(model_->GroupIndex(group)));
  // The group just added is still running and cannot be cleared, so Clear needs a second one.
  // OnJobEnded is content with one.
  clear_->setEnabled(model_->GroupCount() > 1);

  status_->SetFullText(FromUtf8(view_.WaitingLine()));
  // Takes back the colour OnBatchEnded may have given the line for the previous batch.
  status_->setPalette(QApplication::palette());
  inHand_->SetFullText(FromUtf8(view_.InHandLine()));
  progress_->setValue(view_.BarPosition(kProgressSteps));
  progress_->setVisible(true);
  addFiles_->setEnabled(true);
  RetranslateClose();
  close_->setEnabled(true);
}

void MainWindow::OnJobEnded(const JobEnd& end) {
  view_.JobEnded(end);
  progress_->setVisible(false);
  inHand_->SetFullText(FromUtf8(view_.InHandLine()));
  if (!view_.CheckedLine().empty()) {
    // The result of the check goes in front of what the line already says, so the end status set
    // by OnBatchEnded stays readable behind it.
    status_->SetFullText(FromUtf8(view_.CheckedLine()) + QStringLiteral("  ") + status_->FullText());
    if (!view_.RepairOffer().empty()) {
      const QString repair = FromUtf8(view_.RepairOfferText());
      repair_->setText(WithAltKey(environment_.language, repair, QStringLiteral("Repair")));
      repair_->setVisible(true);
      repair_->setFocus();
    }
  }
  RetranslateClose();
  close_->setEnabled(true);
  clear_->setEnabled(model_->GroupCount() > 0);
  // Finishes a close that closeEvent had put off. If another job has started since, it is asked to
  // stop and this handler runs again when it ends; if nothing is pending, close() now passes
  // closeEvent without a question. BatchesFinished is not emitted on this way.
  if (closeAfterBatch_) {
    // Whatever came in since the question goes too.
    view_.Cancelled(queue_->CancelQueued());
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
  view_.BatchStarted(start);
  const int group = RunningGroup();
  if (!start.runLog.empty()) model_->SetRunLog(group, start.runLog);
  // The folder stored here is what a group's own row stands for: OpenSelected opens it and
  // CopyPaths copies it.
  model_->SetFolder(group, view_.DropFolder());
}

void MainWindow::OnFolderNoted(const FolderNote& note) {
  const int group = RunningGroup();
  model_->AddNote(group, note);
  ShowDetails();
}

void MainWindow::OnFileStarted(std::size_t index, const std::filesystem::path& path,
                               std::uint64_t bytes) {
  view_.FileStarted(index, path, bytes);
  inHand_->SetFullText(FromUtf8(view_.InHandLine()));
}

void MainWindow::OnFileProgress(std::size_t index, std::uint64_t done, std::uint64_t total) {
  view_.FileProgress(index, done, total);
  progress_->setValue(view_.BarPosition(kProgressSteps));
}

void MainWindow::OnFileEnded(const FileReport& report) {
  view_.FileEnded(report);
  progress_->setValue(view_.BarPosition(kProgressSteps));
  const int group = RunningGroup();
  model_->AddFile(group, report);
  // A row number of model_, where a new file stands last in its group whatever the list's sorting
  // or filter. FileShown passes on this number, so it is not a position on the screen.
  const int row = model_->rowCount(model_->GroupIndex(group)) - 1;
  if (const ResultRow* added = model_->RowAt({group, row}); added != nullptr) {
    if (const std::optional<RowPicture> picture = PictureFor(*added)) pictures_->Want(*picture);
  }
  followRow_ = true;  // fitColumns_ scrolls to it
  // Needed even when another row is selected in the list's group, because the details always show
  // the state of the selected place, which a batch may just have changed.
  ShowDetails();
  emit FileShown(row);
}

void MainWindow::OnRunLogFailed(const std::string& text) {
  model_->SetText(RunningGroup(), text);
  ShowDetails();
}

void MainWindow::OnBatchFailed(const std::string& text) {
  // The box has only an OK button, so the answer is not used. While it is open its event loop goes
  // on delivering the queue's events.
  Ask(QMessageBox::Critical, FromUtf8(text));
}

void MainWindow::OnBatchEnded(const BatchEnd& end) {
  // Comes first because EndedState, EndedStatus and EndedBadly below speak of the batch reported
  // here.
  view_.BatchEnded(end);
  const int group = RunningGroup();
  model_->EndBatch(group, end, view_.EndedState());

  // The status line: how it ended, what it did not reach, whether something
  // failed, the numbers.
  status_->SetFullText(FromUtf8(view_.EndedStatus(group >= 0 ? model_->Group(group).text : "")));
  // Works on a copy of the label's palette and changes only the text colour. A batch that ended
  // well sets the application's colour explicitly, which removes the red of an earlier one.
  QPalette palette = status_->palette();
  palette.setColor(QPalette::WindowText,
                   view_.EndedBadly() ? QColor(0xb0, 0x00, 0x20)
                                      : QApplication::palette().color(QPalette::WindowText));
  status_->setPalette(palette);

  if (!end.runLog.empty()) {
    openFolder_->setVisible(true);
    showLog_->setVisible(true);
  }
  ShowDetails();
}

void MainWindow::Repair() {
  // Hidden before the offer is taken, so one offer cannot be submitted twice. The copies go where
  // the controls point now, not where they pointed during the check.
  repair_->setVisible(false);
  (void)Submit(view_.TakeRepairOffer(), JobMode::kRepair, Choices());
}

// ---- the list ----------------------------------------------------------------------

void MainWindow::UpdateCounts() {
  const auto& counts = model_->Counts();
  counts_->setText(model_->GroupCount() == 0
                       ? QString()
                       : FromUtf8(KindCountsText(environment_.language, counts[0], counts[1],
                                                 counts[2], counts[3])));
}

// Finds the one place the details and the open commands refer to: the current row if it is
// selected, otherwise the first of the selected rows, otherwise {-1, -1}. Callers test the group
// first and then call RowAt; a null result for a valid group means the group's own row.
std::pair<int, int> MainWindow::CurrentPlace() const {
  const ResultModel::Place place =
      model_->PlaceOf(filter_->mapToSource(results_->selectionModel()->currentIndex()));
  if (!results_->selectionModel()->isSelected(results_->selectionModel()->currentIndex())) {
    const QModelIndexList rows = results_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return {-1, -1};
    const ResultModel::Place first = model_->PlaceOf(filter_->mapToSource(rows.front()));
    return {first.group, first.row};
  }
  return {place.group, place.row};
}

std::vector<std::pair<int, int>> MainWindow::SelectedPlaces() const {
  std::vector<std::pair<int, int>> places;
  // selectedRows does not promise the order of the screen, hence the sorting by position.
  // CopyPaths and RepairRowsAgain hand the rows on in this order.
  QModelIndexList rows = results_->selectionModel()->selectedRows();
  // In the order the list shows them.
  std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
    return results_->visualRect(a).top() < results_->visualRect(b).top();
  });
  for (const QModelIndex& index : rows) {
    const ResultModel::Place place = model_->PlaceOf(filter_->mapToSource(index));
    if (place.group >= 0) places.emplace_back(place.group, place.row);
  }
  return places;
}

void MainWindow::ShowDetails() {
  const auto [group, row] = CurrentPlace();
  const ResultRow* r = group < 0 ? nullptr : model_->RowAt({group, row});
  const std::optional<RowPicture> picture = r != nullptr ? PictureFor(*r) : std::nullopt;
  // The picture has to be asked for before ShowDetailsPicture reads the cache's state; otherwise
  // it would judge by the row shown before.
  if (picture) pictures_->WantDetails(*picture);
  ShowDetailsPicture();
  if (group < 0) {
    output_->clear();
    return;
  }
  if (r == nullptr) {
    const QString text = FromUtf8(model_->Group(group).text);
    // The text is set only when it differs. ShowDetails runs for each file that ends, and
    // setPlainText drops the selection and scrolls to the top, which would disturb a user reading
    // here during a batch.
    if (output_->toPlainText() != text) output_->setPlainText(text);
    return;
  }
  const QString text = FromUtf8(DetailsText(environment_.language, *r));
  if (output_->toPlainText() != text) output_->setPlainText(text);
}

// The selected row's picture as far as it has come: blank while it is
// decoded, then the picture, or the plain icon when the file has none.
void MainWindow::ShowDetailsPicture() {
  // The selection is looked up anew, because this is also called when a picture arrives, and by
  // then the user may have moved to another row or to none.
  const auto [group, row] = CurrentPlace();
  const ResultRow* r = group < 0 ? nullptr : model_->RowAt({group, row});
  if (r == nullptr || !PictureFor(*r)) {
    picture_->setVisible(false);
    return;
  }
  switch (pictures_->DetailsState()) {
    case PictureCache::Details::kNone:
      picture_->setVisible(false);
      return;
    case PictureCache::Details::kWaiting:
      // The label is emptied but stays visible, so the text beside it does not widen for a moment
      // and shrink again.
      picture_->clear();
      break;
    case PictureCache::Details::kPicture:
      picture_->setPixmap(QPixmap::fromImage(pictures_->DetailsImage()));
      break;
    case PictureCache::Details::kNoPicture:
      picture_->setPixmap(pictures_->PlainDetails());
      break;
  }
  picture_->setVisible(true);
}

void MainWindow::UpdateRowActions() {
  const std::vector<std::pair<int, int>> places = SelectedPlaces();
  const auto [group, row] = CurrentPlace();
  // Opening works on the one current place, copying and repairing on the whole selection. One row
  // that can be repaired again is enough to enable that action, since RepairRowsAgain leaves out
  // the others: with three rows selected and one that qualifies, one path is submitted.
  showInFolder_->setEnabled(group >= 0);
  open_->setEnabled(group >= 0);
  copyPath_->setEnabled(!places.empty());
  bool again = false;
  for (const auto& [g, r] : places) {
    const ResultRow* result = model_->RowAt({g, r});
    again = again || (result != nullptr && !result->note && CanRepairAgain(result->outcome));
  }
  repairRowAgain_->setEnabled(again);
}

QList<QAction*> MainWindow::ResultMenuActions() const {
  QList<QAction*> actions;
  if (CurrentPlace().first >= 0) {
    actions << showInFolder_ << open_ << copyPath_;
    if (repairRowAgain_->isEnabled()) actions << repairRowAgain_;
    // ShowResultMenu turns the null entry into a separator, so anyone else who walks this list has
    // to expect a null.
    actions << nullptr;  // a separator
  }
  actions << addFilesAction_ << about_;
  return actions;
}

void MainWindow::ShowResultMenu(const QPoint& at) {
  // The menu's contents depend on whether repairRowAgain_ is enabled, and an outcome may have come
  // in since the selection last changed.
  UpdateRowActions();
  QMenu menu(this);
  for (QAction* action : ResultMenuActions()) {
    if (action == nullptr) {
      menu.addSeparator();
    } else {
      menu.addAction(action);
    }
  }
  // The position arrives in the coordinates of the viewport, which begins below the header, not in
  // those of the list widget.
  menu.exec(results_->viewport()->mapToGlobal(at));
}

// Selects the next problem after the current row, going round from the end to the top, and returns
// false if the list has none. It walks filter_, so rows hidden by the filter are not found, while
// files in folded groups are.
bool MainWindow::SelectNextProblem() {
  // The rows as the list shows them, groups and their files in order.
  std::vector<QModelIndex> rows;
  for (int g = 0; g < filter_->rowCount(); ++g) {
    const QModelIndex group = filter_->index(g, 0);
    rows.push_back(group);
    for (int r = 0; r < filter_->rowCount(group); ++r) rows.push_back(filter_->index(r, 0, group));
  }
  if (rows.empty()) return false;
  // The rows are collected by their first column, while the current index may lie in any column;
  // without this the comparison below would miss it.
  const QModelIndex current = results_->selectionModel()->currentIndex().siblingAtColumn(0);
  std::size_t from = rows.size() - 1;  // none current: start at the top
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == current) from = i;
  }
  for (std::size_t step = 1; step <= rows.size(); ++step) {
    // With 5 rows and row 3 current the order is 4, 0, 1, 2, 3: the current row comes last, so a
    // single problem is found again. With no current row `from` is 4, and the search starts at (4
    // + 1) % 5 = 0.
    const QModelIndex& index = rows[(from + step) % rows.size()];
    const int kind = index.data(ResultModel::kKindRole).toInt();
    // A negative kind marks a row that has no kind to judge, and it is passed over before the cast
    // to RowKind.
    if (kind < 0 || !IsProblem(static_cast<RowKind>(kind))) continue;
    // A file in a folded group has to be unfolded before it can be scrolled to. For a group's row
    // the parent is invalid and nothing happens.
    results_->expand(index.parent());
    results_->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    results_->scrollTo(index);
    return true;
  }
  return false;
}

// Opens what the selected row names: its file (the repaired copy, else the
// original) or, with `folder`, the folder that holds it; a group's folder for
// a group's row.
void MainWindow::OpenSelected(bool folder) {
  const auto [group, row] = CurrentPlace();
  if (group < 0) return;
  const ResultRow* r = model_->RowAt({group, row});
  if (r == nullptr) {
    OpenPath(model_->Group(group).folder);
    return;
  }
  const std::filesystem::path& file = r->output.empty() ? r->path : r->output;
  // For a note the path itself is opened in both cases, not its parent folder.
  OpenPath(folder && !r->note ? file.parent_path() : file);
}

void MainWindow::ShowInFolder() { OpenSelected(true); }

void MainWindow::OpenRow() { OpenSelected(false); }

void MainWindow::CopyPaths() {
  QStringList paths;
  for (const auto& [group, row] : SelectedPlaces()) {
    const ResultRow* r = model_->RowAt({group, row});
    // Copies the original's path, not that of the repaired copy, and for a group its folder.
    // FromPath keeps the name usable where it is pasted.
    paths << FromPath(r != nullptr ? r->path : model_->Group(group).folder);
  }
  if (paths.isEmpty()) return;
  QApplication::clipboard()->setText(paths.join(QLatin1Char('\n')));
}

void MainWindow::RepairRowsAgain() {
  std::vector<std::filesystem::path> paths;
  for (const auto& [group, row] : SelectedPlaces()) {
    const ResultRow* r = model_->RowAt({group, row});
    if (r != nullptr && !r->note && CanRepairAgain(r->outcome)) paths.push_back(r->path);
  }
  if (paths.empty()) return;
  RepairChoices choices = Choices();
  // Set for this job only, whatever the check box says; the box itself stays as it is.
  choices.repairAgain = true;
  const std::size_t waiting = Submit(std::move(paths), JobMode::kRepair, std::move(choices));
  if (waiting > 0) status_->SetFullText(FromUtf8(WaitingText(environment_.language, waiting)));
}

void MainWindow::ClearResults() {
  // The ended groups must go first: the loop below then collects the pictures of the remaining
  // rows only, and KeepOnly lets go of the rest.
  model_->ClearEnded();
  // The pictures of the rows that are left (a batch still running).
  std::vector<RowPicture> kept;
  for (int group = 0; group < model_->GroupCount(); ++group) {
    for (const ResultRow& row : model_->Group(group).rows) {
      if (std::optional<RowPicture> picture = PictureFor(row)) kept.push_back(std::move(*picture));
    }
  }
  pictures_->KeepOnly(kept);
  // What is left belongs to a batch still running, so there is nothing more to clear until the
  // next job starts or this one ends.
  clear_->setEnabled(false);
  UpdateCounts();
  ShowDetails();
}

// ---- opening what the batches wrote ----------------------------------------------

void MainWindow::OpenFolder() {
  auto [group, row] = CurrentPlace();
  if (group < 0) {
    // The last batch that wrote a log.
    for (int g = model_->GroupCount() - 1; g >= 0 && group < 0; --g) {
      // The search runs backwards and ends at the first hit: if groups 0 and 1 have a log and
      // group 2 has none, group 1 is taken. If no group has one, for instance after Clear, the
      // folder of view_.LastLog() is opened.
      if (!model_->Group(g).runLog.empty()) group = g;
    }
    row = -1;
  }
  OpenPath(group >= 0 ? model_->CopiesFolder({group, row}) : view_.LastLog().parent_path());
}

void MainWindow::ShowLog() {
  const auto [group, row] = CurrentPlace();
  (void)row;
  // A selected group without a log of its own falls back to the last log written.
  const bool own = group >= 0 && !model_->Group(group).runLog.empty();
  OpenPath(own ? model_->Group(group).runLog : view_.LastLog());
}

void MainWindow::OpenPath(const std::filesystem::path& path) {
  const QUrl url = QUrl::fromLocalFile(FromPath(path));
  const bool opened = urlOpener_ ? urlOpener_(url) : QDesktopServices::openUrl(url);
  if (opened) return;
  // Nothing opens it: say so, and offer the path to copy.
  const Language language = environment_.language;
  const QString text = FromUtf8(NothingOpensText(language, PathText(path)));
  const QString caption = FromUtf8(std::string(kProductTitle));
  bool copy = false;
  if (boxHandler_) {
    // Here the handler's true means "copy the path", while in Ask it means yes.
    copy = boxHandler_(QMessageBox::Warning, text, caption);
  } else {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::NoButton, this);
    QPushButton* copyButton =
        box.addButton(FromUtf8(MessageText(language, MessageId::kCopyPath)), QMessageBox::ActionRole);
    box.addButton(FromUtf8(MessageText(language, MessageId::kClose)), QMessageBox::RejectRole);
    box.exec();
    copy = box.clickedButton() == copyButton;
  }
  if (copy) QApplication::clipboard()->setText(FromPath(path));
}

bool MainWindow::Ask(QMessageBox::Icon icon, const QString& text) {
  const QString caption = FromUtf8(std::string(kProductTitle));
  if (boxHandler_) return boxHandler_(icon, text, caption);
  // Only a question can be answered with no, and closing its box counts as no. With any other icon
  // the box just informs and the result is true.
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
  // While a close is already waiting for the batch, further attempts are turned down without
  // asking again.
  if (closeAfterBatch_ ||
      !Ask(QMessageBox::Question,
           FromUtf8(MessageText(environment_.language, MessageId::kStopAndClose)))) {
    event->ignore();
    return;
  }
  // Set before the stop is requested: OnJobEnded looks at this flag to close the window once the
  // file in hand is done.
  closeAfterBatch_ = true;
  view_.Cancelled(queue_->CancelQueued());
  RequestStop();
  // The batch may have ended while the question was open: nothing is left
  // to wait for then, and this close goes through (a close() from inside
  // this handler would be ignored by Qt).
  if (!queue_->Pending()) {
    QMainWindow::closeEvent(event);
    return;
  }
  // The window stays open for now, because the file in hand is still being worked on; OnJobEnded
  // calls close() again later.
  event->ignore();
}

}  // namespace mendora
