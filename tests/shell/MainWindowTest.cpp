// The main window at rest: texts, caption, buttons, the drop zone, keys that
// must not close it, the About entry, closing, and the Japanese texts.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>
#include <set>

#include "resources/Messages.h"
#include "resources/Reasons.h"
#include "shell/AboutDialog.h"
#include "shell/Application.h"
#include "shell/DropArea.h"
#include "shell/ElidingLabel.h"
#include "shell/MainWindow.h"
#include "shell/OutputView.h"
#include "shell/ResultModel.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TiffBuilder.h"
#include "tests/support/ZefFixture.h"

namespace mendora::test {
namespace {

// Drives real MainWindow objects inside the test process: input is sent as Qt events, clicks or
// drops, and the outcome is read back from the widgets. Tests on the fixture get a new window and
// temporary folder each; those that need a language, stored settings or several windows in a row
// build their own. Menus and dialogs that block are answered by a timer queued before the event
// that opens them. After a drop, WaitIdle has to return before the results are read. Stored
// settings outlive a window, so the tests that change them clear them at both ends.
class MainWindowTest : public testing::Test {
 protected:
  // Must stay declared before window_: members are built in this order, and the window's
  // environment is made from this path. It is also destroyed after the window.
  TempDir dir_;
  MainWindow window_{TestEnvironment(dir_.Path())};
};

TEST_F(MainWindowTest, OpensWithPromptCaptionAndButtons) {
  EXPECT_EQ(ToUtf8(window_.windowTitle()), "Mendora ver.1.0.00.07060");
  // Found by object name, so renaming the label in the window breaks this lookup. A failed search
  // gives null, which the assertion stops before the text is read.
  const auto* prompt = window_.DropZone()->findChild<QLabel*>(QStringLiteral("prompt"));
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(ToUtf8(prompt->text()), "Drag and drop ZEF/ZEM files to be recovered here.");
  EXPECT_EQ(ToUtf8(window_.CloseButton()->text()), "&Close");
  EXPECT_EQ(ToUtf8(window_.AddFilesButton()->text()), "Add &Files...");
  EXPECT_EQ(ToUtf8(window_.AddFolderButton()->text()), "Add Fol&der...");
  EXPECT_EQ(ToUtf8(window_.OpenFolderButton()->text()), "&Open Folder");
  EXPECT_EQ(ToUtf8(window_.ShowLogButton()->text()), "Show &Log");
  // The window is not shown in this test, so isVisible() would be false for every button.
  // isHidden() is true here because the button itself is hidden, not because its parent is.
  EXPECT_TRUE(window_.OpenFolderButton()->isHidden());
  EXPECT_TRUE(window_.ShowLogButton()->isHidden());
  EXPECT_TRUE(window_.RepairButton()->isHidden());
  EXPECT_FALSE(window_.windowIcon().isNull());
  EXPECT_TRUE(window_.acceptDrops());
  bool ctrlO = false;
  // The shortcut must sit on an action added to the window itself; an action held by a child
  // widget would not be in this list.
  for (const QAction* action : window_.actions()) {
    ctrlO = ctrlO || action->shortcut() == QKeySequence(QKeySequence::Open);
  }
  EXPECT_TRUE(ctrlO) << "Ctrl+O adds files";
}

TEST_F(MainWindowTest, TextAreaIsReadOnlyAndSelectable) {
  const OutputView* output = window_.OutputArea();
  EXPECT_TRUE(output->isReadOnly());
  EXPECT_TRUE(output->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(output->lineWrapMode(), QPlainTextEdit::NoWrap);
}

// The drop zone lights up while a drag with files hovers, and not after.
TEST_F(MainWindowTest, DropZoneLightsUpWhileAFileDragHovers) {
  TempDir dir;
  // The drag event keeps a bare pointer to this data, so it has to live until both events are
  // delivered.
  std::unique_ptr<QMimeData> mime(FileDrag({dir / "a.zef"}));
  DropArea* zone = window_.DropZone();
  QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers at once, without the event loop, so the highlight can be read on the next
  // line.
  QCoreApplication::sendEvent(zone, &enter);
  EXPECT_TRUE(zone->Highlighted());
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(zone, &leave);
  EXPECT_FALSE(zone->Highlighted());
}

// Enter and Escape, wherever the focus is, leave the window open.
TEST_F(MainWindowTest, EnterAndEscapeLeaveTheWindowOpen) {
  window_.show();
  window_.activateWindow();
  QApplication::processEvents();
  const std::vector<std::pair<const char*, QWidget*>> places = {
      {"window", &window_},
      {"text area", window_.OutputArea()},
      {"results", window_.Results()},
      {"Close", window_.CloseButton()},
      {"Add Files", window_.AddFilesButton()},
  };
  for (const auto& [name, widget] : places) {
    // Return is the main key and Enter the one on the keypad; Qt reports them apart. Five places
    // times three keys make 15 pairs, of which 13 are sent, since Return is left out for the two
    // buttons.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      // The key shows up in a failure message as its decimal value, for example 16777220 for
      // Return.
      SCOPED_TRACE(std::string(name) + " " + std::to_string(key));
      // Focus is set again for each key, since the key before may have moved it.
      widget->setFocus();
      if (key == Qt::Key_Return && widget == window_.CloseButton()) continue;  // a press
      if (key == Qt::Key_Return && widget == window_.AddFilesButton()) continue;
      QTest::keyClick(widget, key);
      QApplication::processEvents();
      EXPECT_TRUE(window_.isVisible());
    }
  }
  window_.hide();
}

TEST_F(MainWindowTest, CloseButtonAndCloseRequestCloseWhenIdle) {
  for (int means = 0; means < 2; ++means) {
    SCOPED_TRACE(means);
    // A fresh window for each pass, because the first pass leaves its window closed. Pass 0 clicks
    // the button, pass 1 asks the window to close.
    MainWindow window(TestEnvironment(dir_.Path()));
    window.show();
    QApplication::processEvents();
    if (means == 0) {
      window.CloseButton()->click();
    } else {
      // close() returns true only when the window accepts the request, so a refusal fails here as
      // well as in the visibility check.
      EXPECT_TRUE(window.close());
    }
    EXPECT_FALSE(window.isVisible());
  }
}

TEST_F(MainWindowTest, TextAreaContextMenuEndsWithTheAboutEntry) {
  QAction* about = window_.AboutAction();
  EXPECT_EQ(ToUtf8(about->text()), "About Mendora");
  EXPECT_EQ(about->shortcut(), QKeySequence(Qt::Key_F1));

  window_.show();
  QApplication::processEvents();
  QStringList entries;
  // Queued before the event is sent, because the menu holds up sendEvent until it is closed. The
  // timer fires inside the menu's own event loop, notes the entries and closes it; without that
  // the test would hang.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // A failed assertion in a lambda leaves the lambda, not the test. The entries then stay empty
    // and the check after sendEvent fails too.
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) entries << action->text();
    // Compares the action object, not its text: the menu must end with the very action that
    // carries F1.
    EXPECT_EQ(menu->actions().back(), about);
    menu->close();
  });
  // The text area is a scroll area, whose mouse and context menu events arrive at its viewport, so
  // the event goes there.
  QWidget* viewport = window_.OutputArea()->viewport();
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                          viewport->mapToGlobal(QPoint(10, 10)));
  QCoreApplication::sendEvent(viewport, &event);
  EXPECT_TRUE(entries.contains(QStringLiteral("About Mendora")));
  window_.hide();
}

// F1 opens the About box modally over the window.
TEST_F(MainWindowTest, F1OpensTheAboutBox) {
  window_.show();
  window_.activateWindow();
  QApplication::processEvents();
  bool opened = false;
  QString caption;
  // The modal box keeps keyClick from returning, so this must be queued first. It accepts the box
  // to let the test go on, and copies the caption while the dialog surely exists.
  QTimer::singleShot(0, [&] {
    auto* about = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(about, nullptr);
    opened = true;
    caption = about->windowTitle();
    about->accept();
  });
  QTest::keyClick(&window_, Qt::Key_F1);
  // Catches the case where no box came up: the lambda then stops at its assertion and the flag
  // stays false.
  EXPECT_TRUE(opened);
  EXPECT_EQ(ToUtf8(caption), "About Mendora");
  EXPECT_TRUE(window_.isVisible());
  window_.hide();
}

// The window's settings, emptied while the object lives, so no other test
// finds a choice of this one's.
class ScopedWindowSettings {
 public:
  // Clearing at the start as well drops whatever a run that ended early left behind.
  ScopedWindowSettings() { Clear(); }
  ~ScopedWindowSettings() { Clear(); }
  ScopedWindowSettings(const ScopedWindowSettings&) = delete;
  ScopedWindowSettings& operator=(const ScopedWindowSettings&) = delete;

 private:
  static void Clear() {
    // Names the same organization and title as the application, or it would empty the wrong store.
    // The temporary object writes the change out when it is destroyed at the end of the statement.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, OrganizationName(), ApplicationTitle())
        .clear();
  }
};

// "Save repaired copies to..." asks for a folder (cancelling changes
// nothing); the copies of the next drop go there; the choice is there again
// in the next window, and "Beside the Originals" takes it back, also for the
// window after.
TEST(OutputFolderChoiceTest, ChosenFolderIsUsedAndRemembered) {
  // Declared first so that it is destroyed last, after every window of the test has gone and can
  // store nothing more.
  ScopedWindowSettings settings;
  TempDir dir;
  const std::filesystem::path rescued = dir / "rescued";
  // The window gets a pointer to this object, so it is declared outside the window's block and
  // outlives it.
  ScriptedRebuilder rebuilder;
  ZefFile damaged = BuildZef({});
  WriteFileBytes(dir / "a.zef", damaged.bytes);
  {
    MainWindow window(TestEnvironment(dir.Path(), Language::kEnglish, &rebuilder));
    window.show();
    EXPECT_EQ(ToUtf8(window.SaveToButton()->text()), "&Save repaired copies to...");
    EXPECT_EQ(ToUtf8(window.BesideOriginalsButton()->text()), "&Beside the Originals");
    EXPECT_TRUE(window.BesideOriginalsButton()->isChecked());
    EXPECT_TRUE(window.OutputFolderButton()->isHidden()) << "no folder chosen yet";

    // An empty answer plays the part of a cancelled dialog. The chooser captures it by reference,
    // so assigning a path later changes what the next click gets.
    QString answer;
    int asked = 0;
    window.SetFolderChooser([&](const QString&) {
      ++asked;
      return answer;
    });
    QTest::mouseClick(window.SaveToButton(), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.Choices().outputFolder.empty()) << "the dialog was cancelled";
    EXPECT_TRUE(window.BesideOriginalsButton()->isChecked());

    answer = FromPath(rescued);
    QTest::mouseClick(window.SaveToButton(), Qt::LeftButton);
    EXPECT_EQ(window.Choices().outputFolder, rescued);
    EXPECT_TRUE(window.OutputFolderButton()->isVisible());
    EXPECT_TRUE(window.OutputFolderButton()->isChecked());
    EXPECT_EQ(window.OutputFolderButton()->toolTip(), FromPath(rescued));

    std::unique_ptr<QMimeData> mime(FileDrag({dir / "a.zef"}));
    ASSERT_TRUE(DropOnWindow(window, *mime).dropAccepted);
    // The batch goes on after the drop returns; the recorded calls and the log path are complete
    // only once the window is idle.
    ASSERT_TRUE(WaitIdle(window));
    ASSERT_EQ(rebuilder.calls.size(), 1u);
    // The output name is the stem plus "_recovered": a.zef becomes rescued/a_recovered.zef.
    EXPECT_EQ(rebuilder.calls[0].output, rescued / "a_recovered.zef");
    EXPECT_EQ(window.LastLog().parent_path(), rescued) << "the run log goes with the copies";
  }
  {
    MainWindow window(TestEnvironment(dir.Path()));
    window.show();
    EXPECT_TRUE(window.OutputFolderButton()->isChecked());
    // Nothing was clicked in this window, so the folder can only come from the stored settings.
    EXPECT_EQ(window.Choices().outputFolder, rescued);
    QTest::mouseClick(window.BesideOriginalsButton(), Qt::LeftButton);
    EXPECT_TRUE(window.BesideOriginalsButton()->isChecked());
    // An empty output folder means beside the originals; the remembered path is kept apart from
    // it, as the next window shows.
    EXPECT_TRUE(window.Choices().outputFolder.empty());
  }
  MainWindow window(TestEnvironment(dir.Path()));
  window.show();
  EXPECT_TRUE(window.BesideOriginalsButton()->isChecked());
  EXPECT_TRUE(window.OutputFolderButton()->isVisible()) << "the folder stays on offer";
  // This window is given no chooser, so the click has to take the stored folder without asking.
  QTest::mouseClick(window.OutputFolderButton(), Qt::LeftButton);
  EXPECT_EQ(window.Choices().outputFolder, rescued);
}

// "Repair Again Files Already Recovered" goes with the drops made while it
// is ticked, and is not remembered: a new window starts without it.
TEST(RepairAgainChoiceTest, HoldsForTheSessionOnly) {
  ScopedWindowSettings settings;
  TempDir dir;
  {
    MainWindow window(TestEnvironment(dir.Path()));
    window.show();
    EXPECT_EQ(ToUtf8(window.RepairAgainBox()->text()), "Repair &Again Files Already Recovered");
    EXPECT_FALSE(window.RepairAgainBox()->isChecked());
    EXPECT_FALSE(window.Choices().repairAgain);
    QTest::mouseClick(window.RepairAgainBox(), Qt::LeftButton);
    EXPECT_TRUE(window.Choices().repairAgain);
  }
  // Built while the settings are still uncleared, so a false here means the tick was not stored,
  // not that it was wiped.
  MainWindow window(TestEnvironment(dir.Path()));
  EXPECT_FALSE(window.Choices().repairAgain);
}

TEST(MainWindowJapaneseTest, TextsFollowAJapaneseLocale) {
  // LC_ALL and LC_MESSAGES outrank LANG, so a value left in either could decide the language
  // instead. All three are set before the default environment is made, which reads the locale.
  ScopedEnv lcAll("LC_ALL", nullptr);
  ScopedEnv lcMessages("LC_MESSAGES", nullptr);
  ScopedEnv lang("LANG", "ja_JP.UTF-8");
  TempDir dir;
  BatchEnvironment environment = MainWindow::DefaultEnvironment();
  ASSERT_EQ(environment.language, Language::kJapanese);
  // Moves the counter file into the temporary folder, so the test leaves the default place alone.
  // It has to be set before the window is built.
  environment.counterPlace = dir / "QLV.conf";

  MainWindow window(environment);
  EXPECT_EQ(ToUtf8(window.windowTitle()), "Mendora ver.1.0.00.07060");
  EXPECT_EQ(ToUtf8(window.CloseButton()->text()), "閉じる(&C)");
  EXPECT_EQ(ToUtf8(window.AddFilesButton()->text()), "ファイルを追加(&F)...");
  EXPECT_EQ(ToUtf8(window.AddFolderButton()->text()), "フォルダーを追加(&D)...");
  EXPECT_EQ(ToUtf8(window.AboutAction()->text()), "Mendora について");

  // A batch shows its lines and its end in Japanese too.
  const std::filesystem::path notRaw = dir / "memo.txt";
  // The command line gets its own copy, same name and same two bytes, in another folder, so
  // neither run meets the other's files. Their texts are expected to be equal.
  const std::filesystem::path cliCopy = dir / "cli" / "memo.txt";
  std::filesystem::create_directory(dir / "cli");
  WriteFileBytes(notRaw, std::vector<std::uint8_t>{'h', 'i'});
  WriteFileBytes(cliCopy, std::vector<std::uint8_t>{'h', 'i'});
  std::unique_ptr<QMimeData> mime(FileDrag({notRaw}));
  ASSERT_TRUE(DropOnWindow(window, *mime).dropAccepted);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(BatchText(window), RunCli({cliCopy}, dir.Path(), Language::kJapanese));
  EXPECT_NE(ToUtf8(window.StatusText()).find("修復処理を完了しました。"), std::string::npos);
  // The summary's numbers on one line, parted.
  EXPECT_NE(ToUtf8(window.StatusText()).find("の数 0、修復できなかったファイルの数 "), std::string::npos)
      << ToUtf8(window.StatusText());
  // The row's reason, in its tooltip and in the details pane, in Japanese.
  const std::string reason = ReasonIdText(Language::kJapanese, ReasonId::kNotZefZemName);
  const ResultModel& model = *window.Model();
  // The leading line break demands that the reason starts a line of its own below other tooltip
  // text.
  EXPECT_NE(ToUtf8(model.RowIndex(0, 0, ResultModel::kName).data(Qt::ToolTipRole).toString())
                .find("\n" + reason),
            std::string::npos);
  // The view shows the filter's rows, not the model's, so the index is mapped first; a view does
  // not accept an index of another model. Making the row current puts its details in the text area
  // read next.
  window.Results()->setCurrentIndex(window.Filter()->mapFromSource(model.RowIndex(0, 0)));
  const std::string details = ToUtf8(window.OutputArea()->toPlainText());
  EXPECT_NE(details.find("\n理由: " + reason + "\n"), std::string::npos) << details;
}

// The Japanese summary lines up its three numbers with tabs; they must stand
// one above the other in the text area.
TEST(MainWindowJapaneseTest, SummaryNumbersLineUp) {
  // The test measures real glyph positions, which say little when the characters have no font. The
  // test is then reported as skipped, not passed.
  if (QFontDatabase::families(QFontDatabase::Japanese).isEmpty()) {
    GTEST_SKIP() << "no font with Japanese glyphs (fonts-noto-cjk)";
  }
  TempDir dir;
  MainWindow window(TestEnvironment(dir.Path(), Language::kJapanese));
  window.show();
  // Numbers of two, one and three digits, so lines that agree only because their numbers are
  // equally long would not pass unnoticed. What is compared is where each number begins.
  window.OutputArea()->setPlainText(
      QString::fromStdString(SummaryText(Language::kJapanese, 12, 3, 456)));
  QApplication::processEvents();

  std::vector<qreal> fieldStarts;
  for (QTextBlock block = window.OutputArea()->document()->firstBlock(); block.isValid();
       block = block.next()) {
    ASSERT_NE(block.layout(), nullptr);
    ASSERT_GE(block.layout()->lineCount(), 1);
    // The index of the first character after the last tab: for "ab\t12" the tab is at 2 and this
    // is 3. Without a tab the search gives -1 and this is 0, which the next assertion rejects.
    const qsizetype afterTab = block.text().lastIndexOf(QLatin1Char('\t')) + 1;
    ASSERT_GT(afterTab, 0);
    fieldStarts.push_back(block.layout()->lineAt(0).cursorToX(static_cast<int>(afterTab)));
  }
  // Exactly three lines, so an extra line or a trailing empty one fails too.
  ASSERT_EQ(fieldStarts.size(), 3u);
  EXPECT_DOUBLE_EQ(fieldStarts[0], fieldStarts[1]);
  EXPECT_DOUBLE_EQ(fieldStarts[1], fieldStarts[2]);
  window.hide();
}

// Every button and choice of the window has an Alt key, in both languages,
// no two the same; F8, F1 and Ctrl+O are shortcuts of their own.
TEST(KeyboardTest, EveryButtonHasItsOwnAltKey) {
  for (const Language language : {Language::kEnglish, Language::kJapanese}) {
    SCOPED_TRACE(language == Language::kJapanese ? "Japanese" : "English");
    TempDir dir;
    MainWindow window(TestEnvironment(dir.Path(), language));
    // Started anew for each language: the same key may serve in both, but not twice in one window.
    std::set<QKeySequence> keys;
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
      if (button == window.OutputFolderButton()) continue;  // a folder's path
      if (button->text().isEmpty()) continue;                // the list's header, bars
      SCOPED_TRACE(ToUtf8(button->text()));
      // The letter after the ampersand with Alt: "&Close" and "閉じる(&C)" both give Alt+C. A text
      // without one gives an empty sequence.
      const QKeySequence key = QKeySequence::mnemonic(button->text());
      EXPECT_FALSE(key.isEmpty());
      // insert reports false in second when the key is already in the set, which is how a clash
      // between two buttons shows.
      EXPECT_TRUE(keys.insert(key).second) << "the key is taken";
    }
    EXPECT_EQ(QKeySequence::mnemonic(window.AddFolderButton()->text()),
              QKeySequence(Qt::ALT | Qt::Key_D));
    EXPECT_EQ(window.NextProblemAction()->shortcut(), QKeySequence(Qt::Key_F8));
    EXPECT_EQ(window.AboutAction()->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(window.CopyPathAction()->shortcut(), QKeySequence(QKeySequence::Copy));
  }
}

// At its minimum size, nothing of the window is cut, in either language,
// with every button that can appear shown; the status line stays one line.
TEST(KeyboardTest, MinimumSizeCutsNothing) {
  for (const Language language : {Language::kEnglish, Language::kJapanese}) {
    SCOPED_TRACE(language == Language::kJapanese ? "Japanese" : "English");
    TempDir dir;
    MainWindow window(TestEnvironment(dir.Path(), language));
    window.show();
    // A four-digit count makes a long label. It is set, and the buttons shown, before the resize,
    // so that the minimum size is tested with all of them in place.
    window.RepairButton()->setText(QString::fromStdString(RepairFilesText(language, 9999)));
    for (QWidget* button : std::initializer_list<QWidget*>{
             window.RepairButton(), window.OpenFolderButton(), window.ShowLogButton()}) {
      button->setVisible(true);
    }
    window.resize(window.minimumSize());
    QApplication::processEvents();
    // Checked after the events have run, since laying out the newly shown buttons could still
    // raise the minimum or grow the window.
    ASSERT_EQ(window.size(), window.minimumSize());
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
      if (!button->isVisible() || button == window.OutputFolderButton()) continue;
      SCOPED_TRACE(ToUtf8(button->text()));
      EXPECT_GE(button->width(), button->minimumSizeHint().width());
      // A button's position is relative to its parent, which may be nested, so it is mapped to the
      // window before the two rectangles are compared.
      const QRect inWindow(button->mapTo(&window, QPoint(0, 0)), button->size());
      EXPECT_TRUE(window.rect().contains(inWindow));
    }
    // A long status line is cut short, not wrapped and not widening the window.
    window.QueueDrop({dir / std::string(120, 'x')});
    ASSERT_TRUE(WaitIdle(window));
    QApplication::processEvents();
    EXPECT_EQ(window.size(), window.minimumSize());
    const auto* status = window.findChild<QLabel*>(QStringLiteral("status"));
    ASSERT_NE(status, nullptr);
    // Less than two text lines high means a single line, with room left for margins.
    EXPECT_LT(status->height(), 2 * status->fontMetrics().height());
    EXPECT_FALSE(status->wordWrap());
    window.hide();
  }
}

}  // namespace
}  // namespace mendora::test
