// Drops on the main window: file URLs dropped on the window or on its output
// area run one batch whose output is what mendora-cli prints for the same
// files; Close and closing are refused while a batch runs or waits; a drop
// during a batch waits for it.

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "resources/Messages.h"
#include "shell/OutputView.h"
#include "shell/MainWindow.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TiffBuilder.h"
#include "tests/support/ZefFixture.h"

namespace mendora::test {
namespace {

constexpr const char* kCompleted = "The recovery process has been completed.";

enum class Sample { Sound, DamagedL1, DamagedL2, NotRaw, Missing };

void WriteSample(const std::filesystem::path& path, Sample sample) {
  ZefSpec description;
  switch (sample) {
    case Sample::Sound:
      description.sound = true;
      break;
    case Sample::DamagedL1:
      break;
    case Sample::DamagedL2:
      description.ifd1Damage = Ifd1Damage::Garbage;
      break;
    case Sample::NotRaw:
      WriteFileBytes(path, std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'r', 'a', 'w'});
      return;
    case Sample::Missing:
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

// The window shows the batch's text; the terminal prints the same text and
// then the completion message on a line of its own.
std::string AsCliPrintsIt(const MainWindow& window) {
  return ToUtf8(window.OutputArea()->toPlainText()) + "\n" + kCompleted + "\n";
}

enum class Target { Window, OutputArea };

DragResult DropOn(Target target, MainWindow& window, const QMimeData& mime) {
  return target == Target::Window ? DropOnWindow(window, mime) : DropOnOutputArea(window, mime);
}

class DropTargetTest : public testing::TestWithParam<Target> {};

TEST_P(DropTargetTest, DropRunsTheBatchAndShowsWhatTheCommandLinePrints) {
  const TwinFolders files({{"IMG_0001.ZEF", Sample::Sound},
                           {"notes.txt", Sample::NotRaw},
                           {"IMG_0002.zem", Sample::DamagedL2},
                           {"gone.zef", Sample::Missing},
                           {"IMG_0003.zef", Sample::DamagedL1}});
  MainWindow window(TestEnvironment(files.root.Path()));
  BoxRecorder boxes(window);
  window.show();

  std::unique_ptr<QMimeData> mime(FileDrag(files.forWindow));
  const DragResult drag = DropOn(GetParam(), window, *mime);
  EXPECT_TRUE(drag.enterAccepted);
  EXPECT_TRUE(drag.dropAccepted);
  RunPostedEvents();

  EXPECT_EQ(AsCliPrintsIt(window), RunCli(files.forCli, files.root.Path()));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].icon, QMessageBox::Information);
  EXPECT_EQ(ToUtf8(boxes.Boxes()[0].text), kCompleted);
  EXPECT_EQ(ToUtf8(boxes.Boxes()[0].caption), "Mendora");
  EXPECT_TRUE(window.CloseButton()->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The run log went beside the first file.
  bool logged = false;
  for (const auto& entry : std::filesystem::directory_iterator(files.root / "window")) {
    logged = logged || entry.path().filename().string().starts_with("Mendora_");
  }
  EXPECT_TRUE(logged);
  window.hide();
}

TEST_P(DropTargetTest, DropOfOnlyNonFileUrlsIsRefused) {
  TempDir dir;
  MainWindow window(TestEnvironment(dir.Path()));
  BoxRecorder boxes(window);
  const QString prompt = window.OutputArea()->toPlainText();

  std::unique_ptr<QMimeData> mime(FileDrag({}, {QUrl(QStringLiteral("https://example.com/a.zef"))}));
  const DragResult drag = DropOn(GetParam(), window, *mime);
  EXPECT_FALSE(drag.enterAccepted);
  EXPECT_FALSE(drag.dropAccepted);
  auto text = std::make_unique<QMimeData>();
  text->setText(QStringLiteral("/tmp/a.zef"));
  EXPECT_FALSE(DropOn(GetParam(), window, *text).dropAccepted);
  RunPostedEvents();

  EXPECT_FALSE(window.BatchPending());
  EXPECT_EQ(window.OutputArea()->toPlainText(), prompt);
  EXPECT_TRUE(boxes.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Targets, DropTargetTest,
                         testing::Values(Target::Window, Target::OutputArea),
                         [](const testing::TestParamInfo<Target>& param) {
                           return param.param == Target::Window ? "Window" : "OutputArea";
                         });

// The drop's order is kept, and URLs that are not local files are left out.
TEST(DropTest, TakesLocalFilesInTheDropsOrder) {
  const TwinFolders files({{"b.txt", Sample::NotRaw}, {"a.zef", Sample::Sound}, {"c.txt", Sample::NotRaw}});
  MainWindow window(TestEnvironment(files.root.Path()));
  BoxRecorder boxes(window);

  std::unique_ptr<QMimeData> mime(FileDrag(
      {files.forWindow[0]}, {QUrl(QStringLiteral("https://example.com/x.zef")),
                             QUrl::fromLocalFile(QString::fromStdString(files.forWindow[1].string())),
                             QUrl::fromLocalFile(QString::fromStdString(files.forWindow[2].string()))}));
  ASSERT_TRUE(DropOnOutputArea(window, *mime).dropAccepted);
  RunPostedEvents();

  EXPECT_EQ(AsCliPrintsIt(window), RunCli(files.forCli, files.root.Path()));
  const std::string shown = ToUtf8(window.OutputArea()->toPlainText());
  EXPECT_LT(shown.find("b.txt"), shown.find("a.zef"));
  EXPECT_LT(shown.find("a.zef"), shown.find("c.txt"));
  EXPECT_EQ(shown.find("x.zef"), std::string::npos);
}

// A dropped folder stands for the raw files under it, as on the command
// line: same lines, same summary, and the run log inside the folder.
TEST(DropTest, FolderIsSearchedAsTheCommandLineSearchesIt) {
  const TwinFolders files({{"card", Sample::Missing}});
  for (const auto& card : {files.forWindow[0], files.forCli[0]}) {
    std::filesystem::create_directories(card / "DCIM" / ".hidden");
    WriteSample(card / "DCIM" / "IMG_0002.ZEF", Sample::DamagedL1);
    WriteSample(card / "DCIM" / "IMG_0001.ZEF", Sample::Sound);
    WriteSample(card / "DCIM" / ".hidden" / "IMG_0003.ZEF", Sample::Sound);
    WriteSample(card / "notes.txt", Sample::NotRaw);
  }
  MainWindow window(TestEnvironment(files.root.Path()));
  BoxRecorder boxes(window);
  std::unique_ptr<QMimeData> mime(FileDrag({files.forWindow[0]}));
  ASSERT_TRUE(DropOnWindow(window, *mime).dropAccepted);
  RunPostedEvents();

  EXPECT_EQ(AsCliPrintsIt(window), RunCli(files.forCli, files.root.Path()));
  const std::string shown = ToUtf8(window.OutputArea()->toPlainText());
  EXPECT_EQ(shown.rfind("IMG_0001.ZEF\n  : Skipped. There is no need for the file to be recovered.\n"
                        "IMG_0002.ZEF\n",
                        0),
            0u)
      << shown;
  EXPECT_EQ(shown.find("IMG_0003"), std::string::npos);
  bool logged = false;
  for (const auto& entry : std::filesystem::directory_iterator(files.forWindow[0])) {
    logged = logged || entry.path().filename().string().starts_with("Mendora_");
  }
  EXPECT_TRUE(logged) << "the run log goes into the dropped folder";
}

// When the run log cannot be created beside the first file, the window shows
// message 110 alone, as the terminal does, and the completion box follows.
TEST(DropTest, RunLogFailureShowsMessage110) {
  TempDir dir;
  const std::filesystem::path nowhere = dir / "no-such-folder" / "a.zef";
  MainWindow window(TestEnvironment(dir.Path()));
  BoxRecorder boxes(window);
  std::unique_ptr<QMimeData> mime(FileDrag({nowhere}));
  ASSERT_TRUE(DropOnWindow(window, *mime).dropAccepted);
  RunPostedEvents();

  EXPECT_EQ(ToUtf8(window.OutputArea()->toPlainText()),
            "Unable to open the file in the corresponding drive.");
  EXPECT_EQ(AsCliPrintsIt(window), RunCli({nowhere}, dir.Path()));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(ToUtf8(boxes.Boxes()[0].text), kCompleted);
  EXPECT_TRUE(window.CloseButton()->isEnabled());
}

// A rebuild that looks at the window while it works, and may act on it.
class WatchingRebuilder final : public Rebuilder {
 public:
  std::function<void()> onRebuild;
  [[nodiscard]] ResultCode Rebuild(RecoveryLevel, const std::filesystem::path&,
                                   const std::filesystem::path&) override {
    if (onRebuild) onRebuild();
    return result::kNoLayout;
  }
};

// While a batch runs, Close is disabled, the busy cursor shows, and the
// window refuses to close by any means; afterwards all is back.
TEST(BatchStateTest, CloseIsRefusedDuringTheBatchAndAvailableAfter) {
  TempDir dir;
  WatchingRebuilder rebuilder;
  MainWindow window(TestEnvironment(dir.Path(), Language::kEnglish, &rebuilder));
  BoxRecorder boxes(window);
  window.show();
  window.activateWindow();
  QApplication::processEvents();

  struct Seen {
    bool closeEnabled = true;
    bool busyCursor = false;
    bool closeAccepted = true;
    bool visibleAfterEscape = false;
    bool visibleAfterClick = false;
  };
  std::vector<Seen> seen;
  rebuilder.onRebuild = [&] {
    Seen s;
    s.closeEnabled = window.CloseButton()->isEnabled();
    s.busyCursor = QApplication::overrideCursor() != nullptr &&
                   QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    s.closeAccepted = window.close();
    QTest::keyClick(&window, Qt::Key_Escape);
    s.visibleAfterEscape = window.isVisible();
    window.CloseButton()->click();
    s.visibleAfterClick = window.isVisible();
    seen.push_back(s);
  };

  const std::vector<std::filesystem::path> paths = {dir / "one.zef", dir / "two.zef"};
  for (const auto& path : paths) WriteSample(path, Sample::DamagedL1);
  std::unique_ptr<QMimeData> mime(FileDrag(paths));
  ASSERT_TRUE(DropOnWindow(window, *mime).dropAccepted);
  EXPECT_FALSE(window.CloseButton()->isEnabled());  // queued: Close is off already
  RunPostedEvents();

  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_FALSE(s.closeEnabled);
    EXPECT_TRUE(s.busyCursor);
    EXPECT_FALSE(s.closeAccepted);
    EXPECT_TRUE(s.visibleAfterEscape);
    EXPECT_TRUE(s.visibleAfterClick);
  }
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_TRUE(window.CloseButton()->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(window.BatchPending());
  EXPECT_TRUE(window.close());
}

// A drop that arrives during a batch (here from the pause between two files,
// where the window handles events) waits for the batch to end: the first
// batch finishes whole, with its own completion box, and Close stays off
// until the second has ended too.
TEST(BatchStateTest, DropDuringABatchWaitsForIt) {
  TempDir dir;
  std::filesystem::create_directory(dir / "first");
  std::filesystem::create_directory(dir / "second");
  const std::vector<std::filesystem::path> first = {dir / "first" / "a.zef",
                                                    dir / "first" / "b.txt",
                                                    dir / "first" / "c.txt"};
  const std::vector<std::filesystem::path> second = {dir / "second" / "later.txt"};
  WriteSample(first[0], Sample::DamagedL1);
  WriteSample(first[1], Sample::NotRaw);
  WriteSample(first[2], Sample::NotRaw);
  WriteSample(second[0], Sample::NotRaw);

  WatchingRebuilder rebuilder;
  MainWindow window(TestEnvironment(dir.Path(), Language::kEnglish, &rebuilder));
  std::unique_ptr<QMimeData> secondMime(FileDrag(second));
  bool droppedInPause = false;
  rebuilder.onRebuild = [&] {
    // The drop arrives from the event loop, which the pause after the next
    // file runs.
    QMetaObject::invokeMethod(
        &window,
        [&] {
          droppedInPause = window.BatchPending();
          EXPECT_TRUE(DropOnWindow(window, *secondMime).dropAccepted);
        },
        Qt::QueuedConnection);
  };
  struct AtBox {
    std::string shown;
    bool closeEnabled;
    bool closeAccepted;
  };
  std::vector<AtBox> atBoxes;
  BoxRecorder boxes(window, [&](const Box&) {
    atBoxes.push_back({ToUtf8(window.OutputArea()->toPlainText()),
                       window.CloseButton()->isEnabled(), window.close()});
  });

  std::unique_ptr<QMimeData> firstMime(FileDrag(first));
  ASSERT_TRUE(DropOnWindow(window, *firstMime).dropAccepted);
  RunPostedEvents();

  EXPECT_TRUE(droppedInPause);
  ASSERT_EQ(atBoxes.size(), 2u);
  // The first batch ran to its end undisturbed.
  EXPECT_NE(atBoxes[0].shown.find("a.zef"), std::string::npos);
  EXPECT_NE(atBoxes[0].shown.find("c.txt"), std::string::npos);
  EXPECT_EQ(atBoxes[0].shown.find("later.txt"), std::string::npos);
  EXPECT_NE(atBoxes[0].shown.find("Unrecoverable files :    1."), std::string::npos);
  EXPECT_FALSE(atBoxes[0].closeEnabled);
  EXPECT_FALSE(atBoxes[0].closeAccepted);
  // Then the waiting one, with its own output and box.
  EXPECT_EQ(atBoxes[1].shown.find("a.zef"), std::string::npos);
  EXPECT_NE(atBoxes[1].shown.find("later.txt"), std::string::npos);
  EXPECT_TRUE(atBoxes[1].closeEnabled);
  EXPECT_FALSE(atBoxes[1].closeAccepted);  // still inside the batch's own call
  EXPECT_TRUE(window.CloseButton()->isEnabled());
  EXPECT_FALSE(window.BatchPending());
  // Each batch kept its own run log in its own folder.
  for (const char* folder : {"first", "second"}) {
    int logs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / folder)) {
      logs += entry.path().filename().string().starts_with("Mendora_") ? 1 : 0;
    }
    EXPECT_EQ(logs, 1) << folder;
  }
}

}  // namespace
}  // namespace mendora::test
