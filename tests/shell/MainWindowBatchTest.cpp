// Batches in the main window: drops (on the window, its drop zone or its
// text area) run one batch on the worker thread whose text is what
// mendora-cli prints for the same files, with one row per file; every drop is
// answered as a copy; while a file is in hand the window answers events,
// Stop ends the batch after that file, and closing asks first; a drop during
// a batch waits for it; files from the command line are only checked until
// Repair is pressed.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>

#include "resources/Messages.h"
#include "shell/Application.h"
#include "shell/DropArea.h"
#include "shell/ElidingLabel.h"
#include "shell/MainWindow.h"
#include "shell/OutputView.h"
#include "shell/ResultModel.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/SoundZef.h"
#include "tests/support/TiffBuilder.h"
#include "tests/support/ZefFixture.h"

namespace mendora::test {
namespace {

constexpr const char* kStoppedText = "The recovery process was stopped.";

enum class Sample { kSound, kDamagedL1, kDamagedL2, kNotRaw, kMissing };

void WriteSample(const std::filesystem::path& path, Sample sample) {
  ZefRecipe description;
  switch (sample) {
    case Sample::kSound:
      // With a preview and a thumbnail: a batch looks at both.
      WriteFileBytes(path, BuildSoundZef().bytes);
      return;
    case Sample::kDamagedL1:
      break;
    case Sample::kDamagedL2:
      description.ifd1Damage = Ifd1Damage::kGarbage;
      break;
    case Sample::kNotRaw:
      WriteFileBytes(path, std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'r', 'a', 'w'});
      return;
    case Sample::kMissing:
      return;
  }
  WriteFileBytes(path, BuildZef(description).bytes);
}

struct NamedSample {
  std::string name;
  Sample sample;
};

// The same files in two folders: one for the window, one for mendora-cli,
// so that neither run sees the other's repaired copies or run log.
struct TwinFolders {
  TempDir root;
  std::vector<std::filesystem::path> forWindow, forCli;

  explicit TwinFolders(const std::vector<NamedSample>& samples) {
    std::filesystem::create_directory(root / "window");
    std::filesystem::create_directory(root / "cli");
    for (const auto& [name, sample] : samples) {
      forWindow.push_back(root / "window" / name);
      forCli.push_back(root / "cli" / name);
      WriteSample(forWindow.back(), sample);
      WriteSample(forCli.back(), sample);
    }
  }
};

// The last group of the list holds what the terminal prints.
std::string AsCliPrintsIt(const MainWindow& window) { return BatchText(window); }

std::vector<std::filesystem::path> Logs(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> logs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("Mendora_")) logs.push_back(entry.path());
  }
  return logs;
}

enum class Target { kWindow, kDropZone, kOutputArea };

DragResult DropOn(Target target, MainWindow& window, const QMimeData& mime,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  switch (target) {
    case Target::kWindow:
      return DropOnWindow(window, mime, modifiers);
    case Target::kDropZone:
      return DropOnDropZone(window, mime, modifiers);
    case Target::kOutputArea:
      return DropOnOutputArea(window, mime, modifiers);
  }
  return {};
}

class DropTargetTest : public testing::TestWithParam<Target> {};

// The damaged samples have no room for their repaired copy's thumbnail:
// each fails alone (message 105) and the batch goes on, as on the terminal.
TEST_P(DropTargetTest, DropRunsTheBatchWithOneRowPerFileAndTheCommandLinesText) {
  const TwinFolders files({{"IMG_0001.ZEF", Sample::kSound},
                           {"notes.txt", Sample::kNotRaw},
                           {"gone.zef", Sample::kMissing},
                           {"IMG_0002.zem", Sample::kDamagedL2},
                           {"IMG_0003.zef", Sample::kDamagedL1}});
  MainWindow window(TestEnvironment(files.root.Path()));
  BoxRecorder boxes(window);
  std::vector<QUrl> opened;
  window.SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  window.show();

  std::unique_ptr<QMimeData> mime(FileDrag(files.forWindow));
  const DragResult drag = DropOn(GetParam(), window, *mime);
  EXPECT_TRUE(drag.enterAccepted);
  EXPECT_TRUE(drag.dropAccepted);
  ASSERT_TRUE(WaitIdle(window));

  EXPECT_EQ(AsCliPrintsIt(window), RunCli(files.forCli, files.root.Path()));
  EXPECT_TRUE(boxes.Boxes().empty()) << "no box covers the results";

  // One group with a row per file, in order; the failure stands out and its
  // tooltip names the full path.
  const ResultModel& model = *window.Model();
  ASSERT_EQ(model.GroupCount(), 1);
  EXPECT_EQ(model.Group(0).folder, files.root / "window");
  ASSERT_EQ(FileRowCount(window), 5);
  const std::vector<std::string> names = {"IMG_0001.ZEF", "notes.txt", "gone.zef", "IMG_0002.zem",
                                          "IMG_0003.zef"};
  const auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
    return model.RowIndex(0, row, column).data(role);
  };
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ToUtf8(cell(i, ResultModel::kName).toString()), names[static_cast<std::size_t>(i)]);
    EXPECT_FALSE(cell(i, ResultModel::kStatus, Qt::DecorationRole).value<QIcon>().isNull());
  }
  EXPECT_EQ(ToUtf8(cell(2, ResultModel::kOutcome).toString()), "The file or folder does not exist.");
  EXPECT_TRUE(cell(2, ResultModel::kOutcome, Qt::FontRole).value<QFont>().bold());
  EXPECT_NE(ToUtf8(cell(2, ResultModel::kName, Qt::ToolTipRole).toString())
                .find(files.forWindow[2].string()),
            std::string::npos);
  for (const int i : {3, 4}) {
    EXPECT_EQ(OutcomeOf(window, 0, i), "Error: Unable to recover the corrupted file.");
    EXPECT_TRUE(cell(i, ResultModel::kOutcome, Qt::FontRole).value<QFont>().bold());
  }
  EXPECT_FALSE(cell(0, ResultModel::kOutcome, Qt::FontRole).value<QFont>().bold());
  EXPECT_FALSE(cell(1, ResultModel::kOutcome, Qt::FontRole).value<QFont>().bold());

  // The status line says plainly that something failed.
  const std::string status = ToUtf8(window.StatusText());
  EXPECT_NE(status.find("The recovery process has been completed."), std::string::npos) << status;
  EXPECT_NE(status.find("Failed: 3 file(s) could not be recovered."), std::string::npos) << status;
  EXPECT_NE(status.find("Recovered files : 0. Unrecoverable files : 3."), std::string::npos) << status;

  // The log went beside the first file; the buttons open it and its folder.
  const auto logs = Logs(files.root / "window");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(window.LastLog(), logs[0]);
  ASSERT_TRUE(window.ShowLogButton()->isVisible());
  ASSERT_TRUE(window.OpenFolderButton()->isVisible());
  window.ShowLogButton()->click();
  window.OpenFolderButton()->click();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(logs[0].string())));
  EXPECT_EQ(opened[1], QUrl::fromLocalFile(QString::fromStdString((files.root / "window").string())));
  EXPECT_EQ(ToUtf8(window.CloseButton()->text()), "&Close");
  window.hide();
}

// A Shift-drag proposes a move; the answer is a copy all the same, at every
// step of the drag, so the drag source never deletes the originals.
TEST_P(DropTargetTest, MoveIsAnsweredAsCopy) {
  TempDir dir;
  const std::filesystem::path file = dir / "a.txt";
  WriteSample(file, Sample::kNotRaw);
  MainWindow window(TestEnvironment(dir.Path()));
  std::unique_ptr<QMimeData> mime(FileDrag({file}));
  const DragResult drag = DropOn(GetParam(), window, *mime, Qt::ShiftModifier);
  ASSERT_TRUE(drag.dropAccepted);
  EXPECT_EQ(drag.enterAction, Qt::CopyAction);
  EXPECT_EQ(drag.moveAction, Qt::CopyAction);
  EXPECT_EQ(drag.dropAction, Qt::CopyAction);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_P(DropTargetTest, DropOfOnlyNonFileUrlsIsRefused) {
  TempDir dir;
  MainWindow window(TestEnvironment(dir.Path()));
  std::unique_ptr<QMimeData> mime(FileDrag({}, {QUrl(QStringLiteral("https://example.com/a.zef"))}));
  const DragResult drag = DropOn(GetParam(), window, *mime);
  EXPECT_FALSE(drag.enterAccepted);
  EXPECT_FALSE(drag.dropAccepted);
  auto text = std::make_unique<QMimeData>();
  text->setText(QStringLiteral("/tmp/a.zef"));
  EXPECT_FALSE(DropOn(GetParam(), window, *text).dropAccepted);
  QApplication::processEvents();
  EXPECT_FALSE(window.BatchPending());
  EXPECT_EQ(window.Model()->GroupCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, DropTargetTest,
                         testing::Values(Target::kWindow, Target::kDropZone, Target::kOutputArea),
                         [](const testing::TestParamInfo<Target>& param) {
                           switch (param.param) {
                             case Target::kWindow: return "Window";
                             case Target::kDropZone: return "DropZone";
                             case Target::kOutputArea: return "OutputArea";
                           }
                           return "";
                         });

// A dropped folder stands for the raw files under it, as on the command
// line: same lines, same summary, and the run log inside the folder.
TEST(DropTest, FolderIsSearchedAsTheCommandLineSearchesIt) {
  const TwinFolders files({{"card", Sample::kMissing}});
  for (const auto& card : {files.forWindow[0], files.forCli[0]}) {
    std::filesystem::create_directories(card / "DCIM" / ".hidden");
    WriteSample(card / "DCIM" / "IMG_0002.ZEF", Sample::kDamagedL1);
    WriteSample(card / "DCIM" / "IMG_0001.ZEF", Sample::kSound);
    WriteSample(card / "DCIM" / ".hidden" / "IMG_0003.ZEF", Sample::kSound);
    WriteSample(card / "notes.txt", Sample::kNotRaw);
  }
  MainWindow window(TestEnvironment(files.root.Path()));
  std::unique_ptr<QMimeData> mime(FileDrag({files.forWindow[0]}));
  ASSERT_TRUE(DropOnDropZone(window, *mime).dropAccepted);
  ASSERT_TRUE(WaitIdle(window));

  EXPECT_EQ(AsCliPrintsIt(window), RunCli(files.forCli, files.root.Path()));
  EXPECT_EQ(FileRowCount(window), 2);
  EXPECT_EQ(Logs(files.forWindow[0]).size(), 1u) << "the run log goes into the dropped folder";
}

// When the run log cannot be created, the window shows message 110 as the
// terminal does, and the status line says so.
TEST(DropTest, RunLogFailureShowsMessage110) {
  TempDir dir;
  const std::filesystem::path nowhere = dir / "locked" / "a.zef";
  BlockRunLogs(dir / "locked");
  WriteSample(nowhere, Sample::kSound);
  MainWindow window(TestEnvironment(dir.Path()));
  std::unique_ptr<QMimeData> mime(FileDrag({nowhere}));
  ASSERT_TRUE(DropOnWindow(window, *mime).dropAccepted);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(AsCliPrintsIt(window), RunCli({nowhere}, dir.Path()));
  EXPECT_NE(ToUtf8(window.StatusText()).find("Unable to open the file in the corresponding drive."),
            std::string::npos);
  EXPECT_TRUE(window.ShowLogButton()->isHidden());
}

// Three damaged files whose rebuild is held by the test.
struct HeldBatch {
  TempDir dir;
  GateRebuilder gate;
  std::vector<std::filesystem::path> files;
  std::unique_ptr<MainWindow> window;

  HeldBatch() {
    for (const char* name : {"a.zef", "b.zef", "c.zef"}) {
      files.push_back(dir / name);
      WriteSample(files.back(), Sample::kDamagedL1);
    }
    window = std::make_unique<MainWindow>(TestEnvironment(dir.Path(), Language::kEnglish, &gate));
  }
  ~HeldBatch() { gate.Release(true); }
  HeldBatch(const HeldBatch&) = delete;
  HeldBatch& operator=(const HeldBatch&) = delete;
};

// While the first file is in hand the window goes on answering (a timer
// fires, a resize is laid out), shows file 1 of 3 and offers Stop; Stop
// ends the batch after that file and the status line says it was stopped.
TEST(SlowBatchTest, WindowAnswersWhileAFileIsInHandAndStopEndsAfterIt) {
  HeldBatch held;
  MainWindow& window = *held.window;
  window.show();
  std::unique_ptr<QMimeData> mime(FileDrag(held.files));
  ASSERT_TRUE(DropOnDropZone(window, *mime).dropAccepted);
  ASSERT_TRUE(QTest::qWaitFor([&] { return held.gate.Entered() == 1; }, 60000));

  QTimer timer;
  timer.setSingleShot(true);
  QSignalSpy fired(&timer, &QTimer::timeout);
  timer.start(0);
  EXPECT_TRUE(fired.wait(10000)) << "the event loop runs while the file is in hand";
  const QSize bigger = window.size() + QSize(120, 80);
  window.resize(bigger);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.centralWidget()->width() >= bigger.width() - 40; },
                              10000));

  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return window.FileInHand()->FullText() == QStringLiteral("File 1 of 3: a.zef"); }, 10000))
      << ToUtf8(window.FileInHand()->FullText());
  EXPECT_TRUE(window.Progress()->isVisible());
  EXPECT_EQ(ToUtf8(window.CloseButton()->text()), "S&top");
  EXPECT_TRUE(window.isVisible());

  window.CloseButton()->click();
  EXPECT_TRUE(window.isVisible()) << "Stop does not close the window";
  held.gate.Release();
  ASSERT_TRUE(WaitIdle(window));

  EXPECT_EQ(held.gate.Entered(), 1) << "no file after the one in hand";
  EXPECT_EQ(FileRowCount(window), 1);
  EXPECT_NE(ToUtf8(window.StatusText()).find(kStoppedText), std::string::npos)
      << ToUtf8(window.StatusText());
  EXPECT_EQ(ToUtf8(window.CloseButton()->text()), "&Close");
  EXPECT_TRUE(window.CloseButton()->isEnabled());
  window.hide();
}

// A drop during a batch waits; it runs once the batch has ended, as a group
// of its own: the first batch's rows, text and log stay.
TEST(SlowBatchTest, DropDuringABatchWaitsForItAndKeepsItsGroup) {
  HeldBatch held;
  MainWindow& window = *held.window;
  const std::filesystem::path later = held.dir / "later.txt";
  WriteSample(later, Sample::kNotRaw);
  std::unique_ptr<QMimeData> first(FileDrag({held.files[0]}));
  ASSERT_TRUE(DropOnWindow(window, *first).dropAccepted);
  ASSERT_TRUE(QTest::qWaitFor([&] { return held.gate.Entered() == 1; }, 60000));

  QSignalSpy finished(&window, &MainWindow::BatchesFinished);
  std::unique_ptr<QMimeData> second(FileDrag({later}));
  ASSERT_TRUE(DropOnOutputArea(window, *second).dropAccepted);
  QApplication::processEvents();
  EXPECT_TRUE(window.BatchPending());
  EXPECT_EQ(window.WaitingDrops(), 1u);
  EXPECT_EQ(FileRowCount(window), 0) << "the first batch is still on";
  EXPECT_EQ(ToUtf8(window.StatusText()), "1 more drop(s) waiting.");

  held.gate.Release(true);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(finished.count(), 1);
  const ResultModel& model = *window.Model();
  ASSERT_EQ(model.GroupCount(), 2);
  ASSERT_EQ(model.Group(0).rows.size(), 1u);
  EXPECT_EQ(model.Group(0).rows[0].path, held.files[0]);
  EXPECT_NE(model.Group(0).text.find("a.zef"), std::string::npos);
  ASSERT_EQ(model.Group(1).rows.size(), 1u);
  EXPECT_EQ(model.Group(1).rows[0].path, later);
  EXPECT_EQ(model.Group(1).text.find("a.zef"), std::string::npos);
  EXPECT_FALSE(model.Group(0).runLog.empty());
  EXPECT_FALSE(model.Group(1).runLog.empty());
  EXPECT_EQ(held.gate.Entered(), 1);

  // Show Log opens the log of the selected row's batch.
  std::vector<QUrl> opened;
  window.SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  window.Results()->setCurrentIndex(window.Filter()->mapFromSource(model.RowIndex(0, 0)));
  window.ShowLogButton()->click();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(FromPath(model.Group(0).runLog)));

  // Clear empties the list.
  ASSERT_TRUE(window.ClearButton()->isEnabled());
  window.ClearButton()->click();
  EXPECT_EQ(model.GroupCount(), 0);
  EXPECT_FALSE(window.ClearButton()->isEnabled());
}

// Closing the window during a batch asks first: "No" keeps it running and
// the window open; "Yes" stops after the file in hand and then closes.
TEST(SlowBatchTest, ClosingDuringABatchAsksWhetherToStop) {
  HeldBatch held;
  MainWindow& window = *held.window;
  BoxRecorder boxes(window);
  window.show();
  std::unique_ptr<QMimeData> mime(FileDrag(held.files));
  ASSERT_TRUE(DropOnWindow(window, *mime).dropAccepted);
  ASSERT_TRUE(QTest::qWaitFor([&] { return held.gate.Entered() == 1; }, 60000));

  boxes.answer = false;
  EXPECT_FALSE(window.close());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].icon, QMessageBox::Question);
  EXPECT_EQ(ToUtf8(boxes.Boxes()[0].text),
            "A recovery is running. Stop it after the file in hand and close the window?");
  EXPECT_TRUE(window.isVisible());
  held.gate.Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return held.gate.Entered() == 2; }, 60000))
      << "the batch goes on after No";

  boxes.answer = true;
  EXPECT_FALSE(window.close());  // not yet: the file in hand is finished first
  EXPECT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_TRUE(window.isVisible());
  held.gate.Release();
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(held.gate.Entered(), 2);
}

// A repair that reports a quarter of its work, then three quarters, and
// waits after each report until the test lets it go on.
class SteppedRebuilder final : public Rebuilder {
 public:
  explicit SteppedRebuilder(std::uint64_t total) : total_(total) {}

  [[nodiscard]] RebuildResult Rebuild(RecoveryLevel, const OutputName& output,
                                      RepairSource,
                                      RebuildProgress* progress) override {
    for (const std::uint64_t quarters : {1u, 3u}) {
      if (progress != nullptr) progress->Advanced(total_ * quarters / 4, total_);
      std::unique_lock lock(mutex_);
      ++reported_;
      changed_.wait(lock, [&] { return released_ >= reported_; });
    }
    std::ofstream(output.path, std::ios::binary) << "repaired";
    return {ResultCode::kSuccess, {}, false, output.path};
  }
  [[nodiscard]] int Reported() const {
    std::lock_guard lock(mutex_);
    return reported_;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = 1000;
    changed_.notify_all();
  }
  void ReleaseOne() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }

 private:
  const std::uint64_t total_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int reported_ = 0;
  int released_ = 0;
};

// The bar moves inside a file while it is repaired, as the repair reports
// progress: a quarter, then three quarters, then the whole batch. The
// repair's total is that of a staged copy, three times the file's size
// (its copy, its pass onto the card, its write-out): the bar shows the share.
TEST(SlowBatchTest, ProgressBarMovesInsideOneFile) {
  TempDir dir;
  const std::filesystem::path file = dir / "big.zef";
  WriteSample(file, Sample::kDamagedL1);
  SteppedRebuilder rebuilder(3 * std::filesystem::file_size(file));
  BatchEnvironment environment = TestEnvironment(dir.Path(), Language::kEnglish, &rebuilder);
  // A steady clock a second on at each reading: no report is held back.
  environment.steadyClock = [ticks = std::make_shared<std::atomic<int>>(0)] {
    return std::chrono::steady_clock::time_point(std::chrono::seconds(++*ticks));
  };
  struct ReleaseAtEnd {
    SteppedRebuilder& rebuilder;
    ~ReleaseAtEnd() { rebuilder.Release(); }
  } releaseAtEnd{rebuilder};
  MainWindow window(environment);
  window.QueueDrop({file});
  const QProgressBar* bar = window.Progress();

  ASSERT_TRUE(QTest::qWaitFor([&] { return rebuilder.Reported() == 1; }, 60000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > bar->minimum(); }, 10000))
      << "a quarter of the file";
  const int quarter = bar->value();
  EXPECT_LT(quarter, bar->maximum() / 2);
  EXPECT_EQ(FileRowCount(window), 0) << "the file is still in hand";

  rebuilder.ReleaseOne();
  ASSERT_TRUE(QTest::qWaitFor([&] { return rebuilder.Reported() == 2; }, 60000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > bar->maximum() / 2; }, 10000))
      << "three quarters of the file";
  EXPECT_LT(bar->value(), bar->maximum());
  EXPECT_EQ(FileRowCount(window), 0);

  rebuilder.Release();
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(FileRowCount(window), 1);
  EXPECT_EQ(bar->value(), bar->maximum());
}

// Files from the command line are checked (nothing written) and listed with
// their diagnosis; "Repair 1 File(s)" repairs the one that needs it, in a
// group of its own.
TEST(CheckFirstTest, FilesAreDiagnosedAndRepairedOnlyOnRequest) {
  TempDir dir;
  const std::filesystem::path damaged = dir / "a.zef";
  const std::filesystem::path notRaw = dir / "b.txt";
  WriteSample(damaged, Sample::kDamagedL1);
  WriteSample(notRaw, Sample::kNotRaw);
  GateRebuilder rebuilder;
  rebuilder.Release(true);
  MainWindow window(TestEnvironment(dir.Path(), Language::kEnglish, &rebuilder));
  window.CheckFirst({damaged, notRaw});
  ASSERT_TRUE(WaitIdle(window));

  ASSERT_EQ(FileRowCount(window), 2);
  EXPECT_EQ(OutcomeOf(window, 0, 0), "Damaged. A level-1 repair is needed.");
  EXPECT_EQ(OutcomeOf(window, 0, 1), "Skipped. The file is not an ZEF/ZEM file.");
  EXPECT_TRUE(Logs(dir.Path()).empty()) << "a check writes nothing";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            2);
  ASSERT_FALSE(window.RepairButton()->isHidden());
  EXPECT_EQ(ToUtf8(window.RepairButton()->text()), "&Repair 1 File(s)");
  EXPECT_EQ(ToUtf8(window.StatusText()).rfind("Checked 2 file(s); nothing has been written.", 0), 0u)
      << ToUtf8(window.StatusText());

  window.RepairButton()->click();
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(Logs(dir.Path()).size(), 1u);
  ASSERT_EQ(window.Model()->GroupCount(), 2) << "the check stays above the repair";
  ASSERT_EQ(window.Model()->Group(1).rows.size(), 1u) << "only what needs a repair";
  EXPECT_NE(OutcomeOf(window, 1, 0).find("Recovered."), std::string::npos);
  EXPECT_EQ(OutcomeOf(window, 0, 0), "Damaged. A level-1 repair is needed.");
  EXPECT_TRUE(window.RepairButton()->isHidden());
}

// A check that finds nothing to repair offers no Repair, and says so.
TEST(CheckFirstTest, NothingToRepairOffersNoRepair) {
  TempDir dir;
  const std::filesystem::path sound = dir / "a.zef";
  const std::filesystem::path notRaw = dir / "b.txt";
  WriteSample(sound, Sample::kSound);
  WriteSample(notRaw, Sample::kNotRaw);
  MainWindow window(TestEnvironment(dir.Path()));
  window.CheckFirst({sound, notRaw});
  ASSERT_TRUE(WaitIdle(window));
  ASSERT_EQ(FileRowCount(window), 2);
  EXPECT_TRUE(window.RepairButton()->isHidden());
  EXPECT_EQ(ToUtf8(window.StatusText())
                .rfind("Checked 2 file(s); none needs a repair. Nothing has been written.", 0),
            0u)
      << ToUtf8(window.StatusText());
}

// What the window shows and allows in each state of its batches, stepped
// through with a held rebuild: idle, running, queued (a drop waits),
// stopping (Stop pressed; the waiting drop dropped), stopped, and ended
// with problems.
TEST(WindowStatesTest, EachStateShowsAndAllowsWhatItShould) {
  HeldBatch held;
  MainWindow& window = *held.window;
  BoxRecorder boxes(window);
  window.show();
  const std::filesystem::path later = held.dir / "later.txt";
  WriteSample(later, Sample::kNotRaw);
  const std::filesystem::path gone = held.dir / "gone.zef";
  const std::filesystem::path sound = held.dir / "sound.zef";
  WriteSample(sound, Sample::kSound);

  struct State {
    const char* name;
    std::function<void()> enter;
    const char* closeText;
    bool closeEnabled;
    bool progressShown;
    bool clearEnabled;
    bool openFolderShown;
    std::string status;  // the status line starts with it
    std::string inHand;
    std::size_t waiting;
  };
  const std::vector<State> states = {
      {"idle", [] {}, "&Close", true, false, false, false, "", "", 0},
      {"running",
       [&] {
         std::unique_ptr<QMimeData> mime(FileDrag(held.files));
         ASSERT_TRUE(DropOnDropZone(window, *mime).dropAccepted);
         ASSERT_TRUE(held.gate.WaitEntered(1));
         ASSERT_TRUE(QTest::qWaitFor([&] { return !window.FileInHand()->FullText().isEmpty(); }, 10000));
       },
       "S&top", true, true, false, false, "", "File 1 of 3: a.zef", 0},
      {"queued",
       [&] {
         std::unique_ptr<QMimeData> mime(FileDrag({later}));
         ASSERT_TRUE(DropOnWindow(window, *mime).dropAccepted);
       },
       "S&top", true, true, false, false, "1 more drop(s) waiting.", "File 1 of 3: a.zef", 1},
      {"stopping",
       [&] {
         boxes.answer = true;
         window.CloseButton()->click();
         ASSERT_EQ(boxes.Boxes().size(), 1u);
         EXPECT_EQ(boxes.Boxes()[0].icon, QMessageBox::Question);
         EXPECT_EQ(ToUtf8(boxes.Boxes()[0].text),
                   "The batch stops after the file in hand. Drop the 1 drop(s) waiting too?");
       },
       "S&top", false, true, false, false, "", "Stopping after a.zef...", 0},
      {"stopped",
       [&] {
         held.gate.Release();
         ASSERT_TRUE(WaitIdle(window));
       },
       "&Close", true, false, true, true,
       "The recovery process was stopped.  2 file(s) were not processed.", "", 0},
      {"ended with problems",
       [&] {
         window.QueueDrop({gone, sound});
         ASSERT_TRUE(WaitIdle(window));
       },
       "&Close", true, false, true, true,
       "The recovery process has been completed.  Failed: 1 file(s) could not be recovered.", "",
       0},
  };
  for (const State& state : states) {
    SCOPED_TRACE(state.name);
    state.enter();
    if (testing::Test::HasFatalFailure()) return;
    QApplication::processEvents();
    EXPECT_EQ(ToUtf8(window.CloseButton()->text()), state.closeText);
    EXPECT_EQ(window.CloseButton()->isEnabled(), state.closeEnabled);
    EXPECT_EQ(window.Progress()->isVisible(), state.progressShown);
    EXPECT_EQ(window.ClearButton()->isEnabled(), state.clearEnabled);
    EXPECT_EQ(window.OpenFolderButton()->isVisible(), state.openFolderShown);
    EXPECT_EQ(window.ShowLogButton()->isVisible(), state.openFolderShown);
    EXPECT_TRUE(window.AddFilesButton()->isEnabled());
    EXPECT_EQ(ToUtf8(window.StatusText()).rfind(state.status, 0), 0u) << ToUtf8(window.StatusText());
    EXPECT_EQ(ToUtf8(window.FileInHand()->FullText()), state.inHand);
    EXPECT_EQ(window.WaitingDrops(), state.waiting);
    EXPECT_TRUE(window.RepairButton()->isHidden());
  }
  // The waiting drop never ran; the two batches stand one under the other.
  const ResultModel& model = *window.Model();
  ASSERT_EQ(model.GroupCount(), 2);
  EXPECT_EQ(model.Group(0).rows.size(), 1u);
  EXPECT_EQ(ToUtf8(model.GroupIndex(0, ResultModel::kOutcome).data().toString()),
            "The recovery process was stopped.  2 file(s) were not processed.");
  EXPECT_EQ(model.Group(1).rows.size(), 2u);
  EXPECT_EQ(ToUtf8(window.CountsLabel()->text()), "2 OK, 0 skipped, 0 need repair, 1 failed");
  window.hide();
}

// Stop with drops waiting, answered No: the batch in hand stops, the waiting
// drop runs after it.
TEST(SlowBatchTest, StopKeepsTheWaitingDropsWhenAskedTo) {
  HeldBatch held;
  MainWindow& window = *held.window;
  BoxRecorder boxes(window);
  boxes.answer = false;
  const std::filesystem::path later = held.dir / "later.txt";
  WriteSample(later, Sample::kNotRaw);
  window.QueueDrop(held.files);
  ASSERT_TRUE(held.gate.WaitEntered(1));
  window.QueueDrop({later});
  window.Stop();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  held.gate.Release();
  ASSERT_TRUE(WaitIdle(window));
  ASSERT_EQ(window.Model()->GroupCount(), 2);
  EXPECT_EQ(window.Model()->Group(1).rows.at(0).path, later);
  EXPECT_EQ(held.gate.Entered(), 1);
}

// The close question answered Yes after the batch has ended meanwhile
// closes the window.
TEST(SlowBatchTest, CloseAnsweredYesAfterTheBatchEndedCloses) {
  HeldBatch held;
  MainWindow& window = *held.window;
  BoxRecorder boxes(window, [&](const Box&) {
    // The batch ends while the question is open.
    held.gate.Release(true);
    ASSERT_TRUE(WaitIdle(window));
  });
  window.show();
  window.QueueDrop(held.files);
  ASSERT_TRUE(held.gate.WaitEntered(1));
  EXPECT_TRUE(window.close());
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(FileRowCount(window), 3);
}

// The list of a card: the two IMG_0001.ZEF of two folders are told apart by
// their folder; F8 steps through the problems; a row's menu offers what its
// verdict allows; Ctrl+C copies the full paths of the selected rows;
// double-click shows the repaired copy in its folder; the details pane shows
// the selected row.
TEST(ResultListWindowTest, RowsCanBeSteppedThroughOpenedAndCopied) {
  TempDir dir;
  const std::filesystem::path card = dir / "card";
  std::filesystem::create_directories(card / "DCIM" / "100XXXXX");
  std::filesystem::create_directories(card / "DCIM" / "101XXXXX");
  WriteSample(card / "DCIM" / "100XXXXX" / "IMG_0001.ZEF", Sample::kSound);
  WriteSample(card / "DCIM" / "101XXXXX" / "IMG_0001.ZEF", Sample::kDamagedL1);
  WriteSample(card / "DCIM" / "101XXXXX" / "IMG_0002.ZEF", Sample::kDamagedL2);
  ScriptedRebuilder rebuilder;
  rebuilder.codes["IMG_0002.ZEF"] = ResultCode::kNoLayout;
  MainWindow window(TestEnvironment(dir.Path(), Language::kEnglish, &rebuilder));
  BoxRecorder boxes(window);
  std::vector<QUrl> opened;
  bool opens = true;
  window.SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return opens;
  });
  window.show();
  window.QueueDrop({card});
  ASSERT_TRUE(WaitIdle(window));

  const ResultModel& model = *window.Model();
  ASSERT_EQ(model.GroupCount(), 1);
  EXPECT_EQ(model.Group(0).folder, card);
  ASSERT_EQ(model.Group(0).rows.size(), 3u);
  const auto shown = [&](int row, int column) {
    return ToUtf8(model.RowIndex(0, row, column).data().toString());
  };
  EXPECT_EQ(shown(0, ResultModel::kFolder), "DCIM/100XXXXX");
  EXPECT_EQ(shown(1, ResultModel::kFolder), "DCIM/101XXXXX");
  EXPECT_EQ(shown(0, ResultModel::kName), shown(1, ResultModel::kName));
  EXPECT_EQ(shown(1, ResultModel::kCopy), "IMG_0001_recovered.ZEF");
  EXPECT_EQ(shown(2, ResultModel::kStatus), "Failed");
  EXPECT_EQ(ToUtf8(window.CountsLabel()->text()), "2 OK, 0 skipped, 0 need repair, 1 failed");

  // F8 selects the one failure, and again (wrapping around); the details
  // pane shows it.
  QTreeView* list = window.Results();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_F8);
  const auto current = [&] { return model.PlaceOf(window.Filter()->mapToSource(list->currentIndex())); };
  EXPECT_EQ(current().group, 0);
  EXPECT_EQ(current().row, 2);
  EXPECT_TRUE(window.SelectNextProblem());
  EXPECT_EQ(current().row, 2);
  const std::string details = ToUtf8(window.OutputArea()->toPlainText());
  EXPECT_NE(details.find("IMG_0002.ZEF\n  : Error: Unable to recover the corrupted file."),
            std::string::npos)
      << details;
  EXPECT_NE(details.find("Path: " + (card / "DCIM" / "101XXXXX" / "IMG_0002.ZEF").string()),
            std::string::npos)
      << details;
  EXPECT_NE(details.find("Reason: "), std::string::npos) << details;
  EXPECT_NE(details.find("Log line: Recovery error. ("), std::string::npos) << details;

  // Problems only: the failure alone.
  window.ProblemsOnlyBox()->click();
  EXPECT_EQ(window.Filter()->rowCount(window.Filter()->index(0, 0)), 1);
  window.ProblemsOnlyBox()->click();
  EXPECT_EQ(window.Filter()->rowCount(window.Filter()->index(0, 0)), 3);

  // The menu of the failure offers no repair again; that of the recovered
  // file does.
  const auto select = [&](std::initializer_list<int> rows) {
    list->selectionModel()->clearSelection();
    for (const int row : rows) {
      list->selectionModel()->setCurrentIndex(
          window.Filter()->mapFromSource(model.RowIndex(0, row)),
          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  };
  select({2});
  EXPECT_FALSE(window.ResultMenuActions().contains(window.RepairRowAgainAction()));
  EXPECT_TRUE(window.ResultMenuActions().contains(window.ShowInFolderAction()));
  select({1});
  EXPECT_TRUE(window.ResultMenuActions().contains(window.RepairRowAgainAction()));

  // Double-click shows the repaired copy's folder.
  const QRect rect = list->visualRect(window.Filter()->mapFromSource(model.RowIndex(0, 1, 1)));
  ASSERT_TRUE(rect.isValid());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
  ASSERT_EQ(opened.size(), 1u) << rect.x() << "," << rect.y() << " " << rect.width();
  EXPECT_EQ(opened.back(), QUrl::fromLocalFile(FromPath(card / "DCIM" / "101XXXXX")));
  // Open opens the copy itself.
  window.OpenAction()->trigger();
  EXPECT_EQ(opened.back(),
            QUrl::fromLocalFile(FromPath(card / "DCIM" / "101XXXXX" / "IMG_0001_recovered.ZEF")));
  // Open Folder: the folder of the selected row's copy.
  window.OpenFolderButton()->click();
  EXPECT_EQ(opened.back(), QUrl::fromLocalFile(FromPath(card / "DCIM" / "101XXXXX")));

  // Ctrl+C copies the full paths of the selected rows, one a line.
  select({0, 2});
  list->setFocus();
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(ToUtf8(QApplication::clipboard()->text()),
            (card / "DCIM" / "100XXXXX" / "IMG_0001.ZEF").string() + "\n" +
                (card / "DCIM" / "101XXXXX" / "IMG_0002.ZEF").string());

  // Repair Again repairs the recovered file once more, as a new group.
  select({1});
  window.RepairRowAgainAction()->trigger();
  ASSERT_TRUE(WaitIdle(window));
  ASSERT_EQ(model.GroupCount(), 2);
  ASSERT_EQ(model.Group(1).rows.size(), 1u);
  EXPECT_EQ(model.Group(1).rows[0].output.filename(), "IMG_0001_recovered(1).ZEF");

  // When nothing opens the log, a box says so and offers the path to copy.
  opens = false;
  list->selectionModel()->clearSelection();
  list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
  window.ShowLogButton()->click();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].icon, QMessageBox::Warning);
  EXPECT_EQ(ToUtf8(boxes.Boxes()[0].text), "No program could open " + window.LastLog().string() + ".");
  EXPECT_EQ(ToUtf8(QApplication::clipboard()->text()), window.LastLog().string());
  window.hide();
}

}  // namespace
}  // namespace mendora::test
