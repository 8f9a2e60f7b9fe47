#include "shell/MainWindow.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <string>
#include <utility>

#include "resources/Messages.h"
#include "resources/Version.h"
#include "shell/AboutDialog.h"
#include "shell/OutputView.h"
#include "shell/DialogUnits.h"
#include "shell/DroppedPaths.h"

namespace mendora {
namespace {

// The window's layout in dialog units: 320 x 200 overall; the output area
// at (7, 7), 306 x 164; Close, 50 x 14, at (263, 179) in the bottom-right
// corner. Margins of 7 all round, 8 between the output area and Close.
const QSize kWindowSize(320, 200);
const QSize kButtonSize(50, 14);
constexpr int kMargin = 7;
constexpr int kButtonGap = 8;  // 179 - (7 + 164)

// The pause between two files handles at most this many rounds of pending
// events past the first: 4,001 in all.
constexpr int kPauseLimit = 4000;

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

BatchEnvironment MainWindow::DefaultEnvironment() {
  BatchEnvironment environment;
  environment.language = LanguageFromEnvironment();
  return environment;
}

MainWindow::MainWindow(const BatchEnvironment& environment, QWidget* parent)
    : QDialog(parent), environment_(environment), icon_(ApplicationIcon()) {
  // A window of its own (shown in the task bar), resizable, with a close
  // button but no minimise or maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  BuildLayout();
  setWindowIcon(icon_);
  setAcceptDrops(true);

  const std::string title(kProductTitle);
  output_->setPlainText(FromUtf8(FormatMessage(environment_.language, MessageId::kDropPrompt)));
  setWindowTitle(FromUtf8(title + " ver." + QueryVersionString("ProductVersion")));
  close_->setText(FromUtf8(FormatMessage(environment_.language, MessageId::kClose)));

  // The initial size is the template's, or what the texts need if that is
  // more; the window never shrinks below it.
  const QSize initial = DialogUnitsToPixels(kWindowSize, font()).expandedTo(minimumSizeHint());
  resize(initial);
  setMinimumSize(initial);
  close_->setFocus();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildLayout() {
  const auto across = [this](int units) { return DialogUnitsToPixels(QSize(units, 0), font()).width(); };
  const auto down = [this](int units) { return DialogUnitsToPixels(QSize(0, units), font()).height(); };

  // Close comes first in the focus chain, as in the template.
  close_ = new QPushButton(this);
  close_->setObjectName(QStringLiteral("close"));
  close_->setDefault(true);
  close_->setMinimumSize(across(kButtonSize.width()), down(kButtonSize.height()));
  connect(close_, &QPushButton::clicked, this, &MainWindow::reject);

  output_ = new OutputView(this);
  output_->setObjectName(QStringLiteral("output"));
  connect(output_, &OutputView::FilesDropped, this, &MainWindow::QueueDrop);

  const std::string title(kProductTitle);
  about_ = new QAction(
      FromUtf8(FormatMessage(environment_.language, MessageId::kAbout, title.c_str())), this);
  about_->setObjectName(QStringLiteral("about"));
  about_->setShortcut(QKeySequence(Qt::Key_F1));
  about_->setShortcutContext(Qt::WindowShortcut);
  connect(about_, &QAction::triggered, this, &MainWindow::ShowAbout);
  addAction(about_);
  output_->AddContextAction(about_);

  auto* foot = new QHBoxLayout;
  foot->addStretch(1);
  foot->addWidget(close_);

  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(across(kMargin), down(kMargin), across(kMargin), down(kMargin));
  box->setSpacing(down(kButtonGap));
  box->addWidget(output_, 1);
  box->addLayout(foot);
}

void MainWindow::SetBoxHandler(BoxHandler handler) { boxHandler_ = std::move(handler); }

void MainWindow::ShowAbout() {
  AboutDialog about(icon_, environment_.language, this);
  about.exec();
}

// ---- drops and the queue -------------------------------------------------

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (CarriesLocalFiles(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (CarriesLocalFiles(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void MainWindow::dropEvent(QDropEvent* event) {
  std::vector<std::filesystem::path> paths;
  if (event->mimeData() != nullptr) paths = DroppedPaths(*event->mimeData());
  if (paths.empty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  QueueDrop(paths);
}

// The batch does not run inside the drop event itself: the program that the
// files were dragged from waits for the drop to finish, and a batch can take
// long. It starts from the event loop right after.
void MainWindow::QueueDrop(const std::vector<std::filesystem::path>& paths) {
  if (paths.empty()) return;
  queue_.push_back(paths);
  UpdateCloseButton();
  if (running_ || runPosted_) return;  // the running loop takes it up
  runPosted_ = true;
  QMetaObject::invokeMethod(this, &MainWindow::RunQueuedDrops, Qt::QueuedConnection);
}

bool MainWindow::BatchPending() const { return running_ || !queue_.empty(); }

void MainWindow::RunQueuedDrops() {
  runPosted_ = false;
  if (running_) return;
  running_ = true;
  while (!queue_.empty()) {
    const std::vector<std::filesystem::path> paths = std::move(queue_.front());
    queue_.pop_front();
    EnableClose(false);
    BeginBusy();
    // The outcome is for callers that map it to an exit status; the window
    // has shown everything already, and ended the busy state, as the batch
    // reported its end.
    (void)RunDrop(paths, *this, environment_);
  }
  running_ = false;
  batchWantsClose_ = true;
  UpdateCloseButton();
  emit BatchesFinished();
}

// ---- closing -------------------------------------------------------------

void MainWindow::UpdateCloseButton() { close_->setEnabled(batchWantsClose_ && queue_.empty()); }

void MainWindow::reject() {
  if (BatchPending()) return;  // Escape, Close and Enter are refused mid-batch
  QDialog::reject();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (BatchPending()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// ---- BatchObserver -------------------------------------------------------

void MainWindow::BatchStarted(const std::vector<std::filesystem::path>&, std::uint64_t) {
  batchText_.clear();
  SetOutputText(batchText_);  // one batch at a time: the area is cleared
}

void MainWindow::FolderNoted(const FolderNote& note) {
  batchText_ += note.text + "\n";
  AppendOutputText(note.text + "\n");
}

void MainWindow::FileEnded(const FileReport& report) {
  batchText_ += report.lines;
  AppendOutputText(report.lines);
  if (report.index > 0) Pause();  // no pause after the first file
}

void MainWindow::RunLogFailed(const std::string& text) { SetOutputText(text); }

void MainWindow::BatchFailed(const std::string& text) { ShowError(text, std::string(kProductTitle)); }

void MainWindow::BatchEnded(const BatchEnd& end) {
  if (!end.summary.empty()) {
    batchText_ += end.summary;
    AppendOutputText(end.summary);
    SetOutputText(batchText_);
    ScrollToEndAndRepaint();
  }
  EnableClose(true);
  EndBusy();
  ShowInformation(end.completionText, std::string(kProductTitle));
}

// ---- what the window does for a batch ------------------------------------

void MainWindow::SetOutputText(const std::string& text) { output_->setPlainText(FromUtf8(text)); }

void MainWindow::AppendOutputText(const std::string& text) {
  QTextCursor cursor = output_->textCursor();
  cursor.movePosition(QTextCursor::End);
  output_->setTextCursor(cursor);
  output_->ensureCursorVisible();
  output_->insertPlainText(FromUtf8(text));
  output_->ensureCursorVisible();
}

void MainWindow::ScrollToEndAndRepaint() {
  QScrollBar* bar = output_->verticalScrollBar();
  bar->setValue(bar->maximum());
  output_->viewport()->repaint();
}

// Close is enabled at the end of a batch only when no other drop waits.
void MainWindow::EnableClose(bool enabled) {
  batchWantsClose_ = enabled;
  UpdateCloseButton();
}

void MainWindow::BeginBusy() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void MainWindow::EndBusy() { QApplication::restoreOverrideCursor(); }

// Qt hands out no single events: one round of the event dispatcher delivers
// every event posted so far and every ready source (window system, timers,
// sockets). The pause therefore runs rounds until a round finds nothing to
// do, and stops after 4,001 rounds even if events keep coming.
void MainWindow::Pause() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (dispatcher == nullptr) return;
  int handled = 0;
  while (dispatcher->processEvents(QEventLoop::AllEvents)) {
    ++handled;
    if (handled > kPauseLimit) break;
  }
}

void MainWindow::ShowInformation(const std::string& text, const std::string& caption) {
  ShowBox(QMessageBox::Information, text, caption);
}

void MainWindow::ShowError(const std::string& text, const std::string& caption) {
  ShowBox(QMessageBox::Critical, text, caption);
}

void MainWindow::ShowBox(QMessageBox::Icon icon, const std::string& text,
                          const std::string& caption) {
  if (boxHandler_) {
    boxHandler_(icon, FromUtf8(text), FromUtf8(caption));
    return;
  }
  QMessageBox box(icon, FromUtf8(caption), FromUtf8(text), QMessageBox::Ok, this);
  box.exec();
}

}  // namespace mendora
