// The main window at rest: texts, caption, button, sizes, layout, the About
// entry, closing, the pause, and the Japanese texts.

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "resources/Messages.h"
#include "shell/AboutDialog.h"
#include "shell/OutputView.h"
#include "shell/MainWindow.h"
#include "shell/DialogUnits.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TiffBuilder.h"

namespace mendora::test {
namespace {

class MainWindowTest : public testing::Test {
 protected:
  TempDir dir_;
  MainWindow window_{TestEnvironment(dir_.Path())};
};

TEST_F(MainWindowTest, OpensWithPromptCaptionAndCloseButton) {
  EXPECT_EQ(ToUtf8(window_.windowTitle()), "Mendora ver.1.0.00.07060");
  EXPECT_EQ(ToUtf8(window_.OutputArea()->toPlainText()),
            "Drag and drop ZEF/ZEM files to be recovered here.");
  EXPECT_EQ(ToUtf8(window_.CloseButton()->text()), "Close");
  EXPECT_TRUE(window_.CloseButton()->isEnabled());
  EXPECT_FALSE(window_.windowIcon().isNull());
  EXPECT_FALSE(window_.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(window_.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window_.acceptDrops());
}

TEST_F(MainWindowTest, OutputAreaIsReadOnlyUnwrappedWithVerticalScrollBar) {
  const OutputView* output = window_.OutputArea();
  EXPECT_TRUE(output->isReadOnly());
  EXPECT_EQ(output->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(output->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(output->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(MainWindowTest, CloseHasTheFocusWhenShown) {
  window_.show();
  QApplication::processEvents();
  EXPECT_EQ(window_.focusWidget(), window_.CloseButton());
  window_.hide();
}

TEST_F(MainWindowTest, MinimumSizeIsTheInitialSizeFromDialogUnits) {
  const QSize initial = window_.size();
  EXPECT_EQ(window_.minimumSize(), initial);
  EXPECT_EQ(initial, DialogUnitsToPixels(QSize(320, 200), window_.font())
                         .expandedTo(window_.minimumSizeHint()));
  window_.show();
  window_.resize(initial / 2);
  EXPECT_EQ(window_.size(), initial);
  window_.hide();
}

TEST_F(MainWindowTest, EnlargingKeepsCloseInTheCornerAndGrowsTheOutputArea) {
  window_.show();
  QApplication::processEvents();
  const QRect buttonBefore = window_.CloseButton()->geometry();
  const QRect outputBefore = window_.OutputArea()->geometry();
  const QSize before = window_.size();

  window_.resize(before + QSize(200, 150));
  QApplication::processEvents();

  const QRect buttonAfter = window_.CloseButton()->geometry();
  const QRect outputAfter = window_.OutputArea()->geometry();
  EXPECT_EQ(buttonAfter.size(), buttonBefore.size());
  EXPECT_EQ(buttonAfter.topLeft(), buttonBefore.topLeft() + QPoint(200, 150));
  EXPECT_EQ(outputAfter.topLeft(), outputBefore.topLeft());
  EXPECT_EQ(outputAfter.size(), outputBefore.size() + QSize(200, 150));
  window_.hide();
}

// Escape, Enter, the Close button and a close request from the window
// manager all end the window when no batch runs.
TEST_F(MainWindowTest, ClosesByEveryMeansWhenIdle) {
  const std::vector<std::pair<const char*, std::function<void(MainWindow&)>>> means = {
      {"Close button", [](MainWindow& w) { w.CloseButton()->click(); }},
      {"Escape", [](MainWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
      {"Enter in the output area",
       [](MainWindow& w) {
         w.OutputArea()->setFocus();
         QTest::keyClick(w.OutputArea(), Qt::Key_Return);
       }},
      {"close request", [](MainWindow& w) { w.close(); }},
  };
  for (const auto& [name, close] : means) {
    SCOPED_TRACE(name);
    MainWindow window(TestEnvironment(dir_.Path()));
    window.show();
    QApplication::processEvents();
    close(window);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
  }
}

TEST_F(MainWindowTest, OutputAreaContextMenuEndsWithTheAboutEntry) {
  QAction* about = window_.AboutAction();
  EXPECT_EQ(ToUtf8(about->text()), "About Mendora");
  EXPECT_EQ(about->shortcut(), QKeySequence(Qt::Key_F1));

  window_.show();
  QApplication::processEvents();
  QStringList entries;
  bool separatorBefore = false;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) entries << action->text();
    ASSERT_GE(actions.size(), 2);
    EXPECT_EQ(actions.back(), about);
    separatorBefore = actions[actions.size() - 2]->isSeparator();
    menu->close();
  });
  QWidget* viewport = window_.OutputArea()->viewport();
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                          viewport->mapToGlobal(QPoint(10, 10)));
  QCoreApplication::sendEvent(viewport, &event);
  EXPECT_TRUE(entries.contains(QStringLiteral("About Mendora")));
  EXPECT_TRUE(separatorBefore);
  window_.hide();
}

// F1 opens the About box modally over the window; a new box each time, with
// the same texts.
TEST_F(MainWindowTest, F1OpensTheAboutBox) {
  window_.show();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    window_.activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &window_);
    QString caption, version;
    bool opened = false;
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      auto* about = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(about, nullptr);
      opened = true;
      caption = about->windowTitle();
      version = about->VersionText();
      EXPECT_EQ(about->parentWidget(), &window_);
      about->accept();
    });
    closer.start(0);
    QTest::keyClick(&window_, Qt::Key_F1);
    EXPECT_TRUE(opened);
    EXPECT_EQ(ToUtf8(caption), "About Mendora");
    EXPECT_EQ(ToUtf8(version), "Version 1.0.00.07060");
    EXPECT_TRUE(window_.isVisible());
  }
  window_.hide();
}

// Events posted before the pause are handled in it; events that never stop
// coming (a zero-interval timer) do not keep it from ending.
TEST_F(MainWindowTest, PauseHandlesPendingEventsAndEndsUnderEndlessEvents) {
  bool posted = false;
  QMetaObject::invokeMethod(&window_, [&] { posted = true; }, Qt::QueuedConnection);
  window_.Pause();
  EXPECT_TRUE(posted);

  int ticks = 0;
  QTimer endless;
  endless.setInterval(0);
  QObject::connect(&endless, &QTimer::timeout, [&] { ++ticks; });
  endless.start();
  window_.Pause();  // must return
  endless.stop();
  EXPECT_GT(ticks, 0);
  EXPECT_LE(ticks, 4001);
}

TEST(MainWindowJapaneseTest, TextsFollowAJapaneseLocale) {
  ScopedEnv lcAll("LC_ALL", nullptr);
  ScopedEnv lcMessages("LC_MESSAGES", nullptr);
  ScopedEnv lang("LANG", "ja_JP.UTF-8");
  TempDir dir;
  BatchEnvironment environment = MainWindow::DefaultEnvironment();
  ASSERT_EQ(environment.language, Language::kJapanese);
  environment.counterFile = dir / "QLV.conf";

  MainWindow window(environment);
  EXPECT_EQ(ToUtf8(window.windowTitle()), "Mendora ver.1.0.00.07060");
  EXPECT_EQ(ToUtf8(window.OutputArea()->toPlainText()),
            "修復するZEF/ZEMファイルをここにドラッグ＆ドロップしてください。");
  EXPECT_EQ(ToUtf8(window.CloseButton()->text()), "閉じる");
  EXPECT_EQ(ToUtf8(window.AboutAction()->text()), "Mendora について");

  AboutDialog about(window.windowIcon(), environment.language);
  EXPECT_EQ(ToUtf8(about.windowTitle()), "Mendora について");
  EXPECT_EQ(ToUtf8(about.VersionText()), "Version 1.0.00.07060");

  // A batch shows its lines and its completion box in Japanese too.
  BoxRecorder boxes(window);
  const std::filesystem::path notRaw = dir / "memo.txt";
  const std::filesystem::path cliCopy = dir / "cli" / "memo.txt";
  std::filesystem::create_directory(dir / "cli");
  WriteFileBytes(notRaw, std::vector<std::uint8_t>{'h', 'i'});
  WriteFileBytes(cliCopy, std::vector<std::uint8_t>{'h', 'i'});
  std::unique_ptr<QMimeData> mime(FileDrag({notRaw}));
  ASSERT_TRUE(DropOnWindow(window, *mime).dropAccepted);
  RunPostedEvents();
  EXPECT_EQ(ToUtf8(window.OutputArea()->toPlainText()) + "\n" +
                FormatMessage(Language::kJapanese, MessageId::kCompleted) + "\n",
            RunCli({cliCopy}, dir.Path(), Language::kJapanese));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(ToUtf8(boxes.Boxes()[0].text), "修復処理を完了しました。");
  EXPECT_EQ(ToUtf8(boxes.Boxes()[0].caption), "Mendora");
}

// The Japanese summary lines up its three numbers with tabs; they must stand
// one above the other in the output area.
TEST(MainWindowJapaneseTest, SummaryNumbersLineUp) {
  if (QFontDatabase::families(QFontDatabase::Japanese).isEmpty()) {
    GTEST_SKIP() << "no font with Japanese glyphs (fonts-noto-cjk)";
  }
  TempDir dir;
  MainWindow window(TestEnvironment(dir.Path(), Language::kJapanese));
  window.show();
  window.SetOutputText(FormatMessage(Language::kJapanese, MessageId::kSummary, 12, 3, 456));
  QApplication::processEvents();

  // Where each number's field (after the last tab) starts.
  std::vector<qreal> fieldStarts;
  for (QTextBlock block = window.OutputArea()->document()->firstBlock(); block.isValid();
       block = block.next()) {
    ASSERT_NE(block.layout(), nullptr);
    ASSERT_GE(block.layout()->lineCount(), 1);
    const qsizetype afterTab = block.text().lastIndexOf(QLatin1Char('\t')) + 1;
    ASSERT_GT(afterTab, 0);
    fieldStarts.push_back(block.layout()->lineAt(0).cursorToX(static_cast<int>(afterTab)));
  }
  ASSERT_EQ(fieldStarts.size(), 3u);
  EXPECT_DOUBLE_EQ(fieldStarts[0], fieldStarts[1]);
  EXPECT_DOUBLE_EQ(fieldStarts[1], fieldStarts[2]);
  window.hide();
}

}  // namespace
}  // namespace mendora::test
