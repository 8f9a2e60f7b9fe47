// The About box: its texts from the version block, the notices exactly as
// stored, its caption, minimum size and layout.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "resources/Version.h"
#include "shell/AboutDialog.h"
#include "shell/DialogUnits.h"
#include "tests/shell/ShellTestSupport.h"

namespace mendora::test {
namespace {

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. If the
// file does not open, the text comes back empty and the caller's own check for emptiness ends the
// test. The file is opened without QIODevice::Text, so line ends are not translated before the
// comparison.
QString StoredNotices() {
  QFile file(QStringLiteral(MENDORA_NOTICES_PATH));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return QString::fromUtf8(file.readAll());
}

// GoogleTest builds a new fixture for each test, so a resized or closed dialog does not carry
// over. The helpers look children up by object name and type and return null if either differs;
// the dialog owns what they return.
class AboutBoxTest : public testing::Test {
 protected:
  AboutDialog about_{ApplicationIcon(), Language::kEnglish};

  QLabel* Line(const char* name) { return about_.findChild<QLabel*>(QString::fromLatin1(name)); }
  QPlainTextEdit* Notices() { return about_.findChild<QPlainTextEdit*>(QStringLiteral("notices")); }
  QPushButton* Ok() { return about_.findChild<QPushButton*>(QStringLiteral("ok")); }
};

TEST_F(AboutBoxTest, ShowsTitleVersionCopyrightAndCaption) {
  EXPECT_EQ(ToUtf8(about_.windowTitle()), "About Mendora");
  const std::vector<std::pair<const char*, std::string>> lines = {
      {"title", "Mendora"},
      {"version", "Version 1.0.00.07060"},
      {"copyright", QueryVersionString("LegalCopyright")},
  };
  for (const auto& [name, text] : lines) {
    SCOPED_TRACE(name);
    QLabel* label = Line(name);
    // Fatal, because the lines below dereference the label.
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(ToUtf8(label->text()), text);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
  }
  EXPECT_FALSE(QueryVersionString("LegalCopyright").empty());
  ASSERT_NE(Ok(), nullptr);
  EXPECT_EQ(Ok()->text(), QStringLiteral("OK"));
  EXPECT_TRUE(Ok()->isDefault());
  EXPECT_FALSE(about_.windowIcon().isNull());
}

// On screen, top to bottom: title, version, copyright, then the notices.
TEST_F(AboutBoxTest, LinesReadTitleVersionCopyrightTopToBottom) {
  about_.show();
  // Lets the pending layout work run; before that the positions compared below may not be final.
  QApplication::processEvents();
  EXPECT_LT(Line("title")->y(), Line("version")->y());
  EXPECT_LT(Line("version")->y(), Line("copyright")->y());
  EXPECT_LT(Line("copyright")->geometry().bottom(), Notices()->y());
  EXPECT_LT(Notices()->geometry().bottom(), Ok()->y());
  about_.hide();
}

TEST_F(AboutBoxTest, NoticesAreShownExactlyAsStored) {
  const QString stored = StoredNotices();
  ASSERT_FALSE(stored.isEmpty());
  EXPECT_EQ(about_.NoticesText(), stored);
  EXPECT_EQ(Notices()->toPlainText(), stored);
  EXPECT_TRUE(Notices()->isReadOnly());
  EXPECT_EQ(Notices()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  // The libraries the program is linked with.
  for (const char* phrase : {"this software is based in part on the work of",
                             "the Independent JPEG Group", "libjpeg-turbo",
                             "The zlib License", "GNU LESSER GENERAL PUBLIC LICENSE", "Qt"}) {
    EXPECT_TRUE(stored.contains(QString::fromLatin1(phrase))) << phrase;
  }
}

TEST_F(AboutBoxTest, MinimumSizeIsTheInitialSize) {
  const QSize initial = about_.size();
  EXPECT_EQ(about_.minimumSize(), initial);
  // expandedTo takes the larger value for width and height separately, so a layout that needs more
  // room than 250 by 158 dialog units still gets it.
  EXPECT_EQ(initial, DialogUnitsToPixels(QSize(250, 158), about_.font())
                         .expandedTo(about_.minimumSizeHint()));
  about_.show();
  // Half the size is below the minimum, so Qt holds the dialog at the minimum, which is the
  // initial size.
  about_.resize(initial / 2);
  EXPECT_EQ(about_.size(), initial);
  about_.hide();
}

TEST_F(AboutBoxTest, EnlargingWidensTheLinesGrowsTheNoticesAndKeepsOkInTheCorner) {
  about_.show();
  QApplication::processEvents();
  const QRect title = Line("title")->geometry();
  const QRect notices = Notices()->geometry();
  const QRect ok = Ok()->geometry();

  // Different amounts for width and height, so an exchange of the two would show.
  about_.resize(about_.size() + QSize(120, 90));
  QApplication::processEvents();

  EXPECT_EQ(Line("title")->geometry().topLeft(), title.topLeft());
  // The labels take the 120 extra pixels of width but none of the 90 in height; the notices take
  // both, and OK moves by both without growing.
  EXPECT_EQ(Line("title")->width(), title.width() + 120);
  EXPECT_EQ(Line("copyright")->height(), title.height());
  EXPECT_EQ(Notices()->geometry().topLeft(), notices.topLeft());
  EXPECT_EQ(Notices()->size(), notices.size() + QSize(120, 90));
  EXPECT_EQ(Ok()->geometry(), ok.translated(120, 90));
  about_.hide();
}

TEST_F(AboutBoxTest, OkCloses) {
  about_.show();
  QApplication::processEvents();
  // click() runs the connected slots before it returns, so the result can be checked at once.
  Ok()->click();
  EXPECT_FALSE(about_.isVisible());
  EXPECT_EQ(about_.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace mendora::test
