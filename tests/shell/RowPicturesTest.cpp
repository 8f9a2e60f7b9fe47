// The rows' pictures in the window: a repaired row shows its copy's new
// thumbnail as a small icon by its name and in full in the details pane; a
// failed row its file's preview when that decodes, else a plain icon; a
// sound row none; Clear forgets them. The pictures are decoded off the
// window's thread, so the test waits for them to arrive.

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

#include "batch/PictureLoader.h"
#include "shell/MainWindow.h"
#include "shell/PictureCache.h"
#include "shell/ResultModel.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/SoundZef.h"
#include "tests/support/ZefFixture.h"

namespace mendora::test {
namespace {

bool Near(const QColor& colour, Rgb expected) {
  const auto near = [](int a, int b) { return std::abs(a - b) <= 12; };
  return near(colour.red(), expected.r) && near(colour.green(), expected.g) &&
         near(colour.blue(), expected.b);
}

TEST(RowPicturesTest, RepairedAndFailedRowsShowTheirPictures) {
  TempDir dir;
  const std::filesystem::path card = dir / "card";
  std::filesystem::create_directories(card);
  const Rgb repairedColour{30, 140, 220};
  const Rgb refusedColour{220, 160, 20};
  WriteDamagedOfColour(card / "IMG_0001.ZEF", repairedColour);
  WriteDamagedOfColour(card / "IMG_0002.ZEF", refusedColour);
  // A damaged file cut short: it cannot be opened as one, and has no preview.
  {
    WriteDamagedOfColour(dir / "whole.ZEF", refusedColour);
    std::vector<std::uint8_t> bytes = ReadFileBytes(dir / "whole.ZEF");
    bytes.resize(600);
    WriteFileBytes(card / "IMG_0003.ZEF", bytes);
  }
  WriteFileBytes(card / "IMG_0004.ZEF", BuildSoundZef().bytes);

  RefusingRebuilder rebuilder("IMG_0002.ZEF");
  MainWindow window(TestEnvironment(dir.Path(), Language::kEnglish, &rebuilder));
  BoxRecorder boxes(window);
  window.show();
  window.QueueDrop({card});
  ASSERT_TRUE(WaitIdle(window));

  const ResultModel& model = *window.Model();
  ASSERT_EQ(model.GroupCount(), 1);
  const auto& rows = model.Group(0).rows;
  ASSERT_EQ(rows.size(), 4u);
  ASSERT_EQ(rows[0].outcome, FileOutcome::kRecovered);
  ASSERT_EQ(rows[1].outcome, FileOutcome::kUnrecoverable);
  ASSERT_EQ(rows[3].outcome, FileOutcome::kSound);
  PictureCache& pictures = *window.Pictures();
  for (const int row : {0, 1, 2}) {
    const std::optional<RowPicture> picture = PictureFor(rows[static_cast<std::size_t>(row)]);
    ASSERT_TRUE(picture) << row;
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures.Arrived(*picture); }, 60000)) << row;
  }
  EXPECT_FALSE(PictureFor(rows[3])) << "a sound file shows none";

  // The icons by the names.
  const auto icon = [&](int row) {
    return model.RowIndex(0, row, ResultModel::kName).data(Qt::DecorationRole).value<QPixmap>();
  };
  const auto middle = [](const QPixmap& i) { return i.toImage().pixelColor(16, 12); };
  EXPECT_TRUE(Near(middle(icon(0)), repairedColour)) << middle(icon(0)).name().toStdString();
  EXPECT_TRUE(Near(middle(icon(1)), refusedColour)) << middle(icon(1)).name().toStdString();
  EXPECT_EQ(icon(2).cacheKey(), pictures.Plain().cacheKey());
  EXPECT_EQ(icon(3).cacheKey(), pictures.Blank().cacheKey());

  // The details pane: the picture of the row selected, once it has come.
  QTreeView* list = window.Results();
  QLabel* shown = window.DetailsPicture();
  const auto select = [&](int row) {
    list->selectionModel()->setCurrentIndex(window.Filter()->mapFromSource(model.RowIndex(0, row)),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
  };
  const auto showsPicture = [&](QSize size) {
    return QTest::qWaitFor(
        [&] { return shown->isVisible() && shown->pixmap().size() == size; }, 60000);
  };
  struct Shown {
    int row;
    QSize size;
    Rgb colour;
  };
  for (const Shown& s : {Shown{0, {160, 120}, repairedColour}, Shown{1, {160, 120}, refusedColour}}) {
    select(s.row);
    ASSERT_TRUE(showsPicture(s.size)) << s.row;
    EXPECT_TRUE(Near(shown->pixmap().toImage().pixelColor(80, 60), s.colour)) << s.row;
  }
  select(2);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return pictures.DetailsState() == PictureCache::Details::kNoPicture && shown->isVisible() &&
               !shown->pixmap().isNull();
      },
      60000));
  select(3);
  EXPECT_FALSE(shown->isVisible());

  // Clear forgets the pictures with the rows.
  const RowPicture repaired = *PictureFor(rows[0]);
  window.ClearButton()->click();
  EXPECT_EQ(model.GroupCount(), 0);
  EXPECT_FALSE(pictures.Arrived(repaired));
  window.hide();
}

}  // namespace
}  // namespace mendora::test
