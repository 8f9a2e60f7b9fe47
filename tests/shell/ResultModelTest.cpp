// The result list without a window: groups and their rows, the folder each
// row is shown in, sorting within a group while the groups keep their
// order, the "problems only" filter and the counts per kind, Clear. The
// values underneath are tested in tests/batch/ResultBookTest.cpp.

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "batch/OutcomeTable.h"
#include "shell/Application.h"
#include "shell/ResultModel.h"
#include "tests/shell/ShellTestSupport.h"

namespace mendora::test {
namespace {

// Feeds a result model and reads it back through its filter, so the tests check the rows as a view
// would get them. One helper makes the reports that go into the model, and another turns a column
// of a group's shown rows into strings. The fixture gives each test the same start: one ended
// group of four files and one still running with two. Rows read through the filter are in shown
// order, while calls on the model itself take the model's own group and row numbers.
FileReport Report(const std::filesystem::path& path, FileOutcome outcome, std::string text = {}) {
  FileReport report;
  report.path = path;
  report.outcome = outcome;
  report.text = text.empty() ? std::string(OutcomeWord(outcome)) : std::move(text);
  // Reads report.text, not text, which may have been moved from on the line before.
  report.lines = PathText(path.filename()) + "\n  : " + report.text + "\n";
  return report;
}

// The names of a group's rows as the filter shows them, top to bottom.
std::vector<std::string> Shown(const ResultFilter& filter, int group,
                               int column = ResultModel::kName) {
  std::vector<std::string> names;
  // Files are children of their group's index, so the count and the lookups below both need this
  // parent.
  const QModelIndex parent = filter.index(group, 0);
  for (int row = 0; row < filter.rowCount(parent); ++row) {
    names.push_back(ToUtf8(filter.index(row, column, parent).data().toString()));
  }
  return names;
}

class ResultListTest : public testing::Test {
 protected:
  ResultListTest() {
    // Connected while the model is still empty, so every row reaches the filter as an insertion.
    filter.setSourceModel(&model);
    first = model.AddGroup(1, false, {"/card"}, {}, QDateTime::currentDateTime());
    // Folders are shown relative to this one: /card/DCIM/100XXXXX/IMG_0002.ZEF gives
    // DCIM/100XXXXX, and /card/notes.txt gives an empty text.
    model.SetFolder(first, "/card");
    model.AddFile(first, Report("/card/DCIM/100XXXXX/IMG_0002.ZEF", FileOutcome::kSound));
    model.AddFile(first, Report("/card/DCIM/100XXXXX/IMG_0001.ZEF", FileOutcome::kUnrecoverable));
    model.AddFile(first, Report("/card/DCIM/101XXXXX/IMG_0001.ZEF", FileOutcome::kRecovered));
    model.AddFile(first, Report("/card/notes.txt", FileOutcome::kNotRaw));
    model.EndGroup(first, "done");
    // This group is not ended here, so it shows as running and outlasts a first ClearEnded.
    second = model.AddGroup(2, true, {"/other/c.zef", "/other/a.zef"}, {},
                            QDateTime::currentDateTime());
    model.AddFile(second, Report("/other/c.zef", FileOutcome::kNeedsLevel1));
    model.AddFile(second, Report("/other/a.zef", FileOutcome::kSound));
  }

  // Declared before the filter, so it is destroyed after the filter that refers to it.
  ResultModel model{Language::kEnglish};
  ResultFilter filter;
  // Positions in the model, not job numbers: once the first group is cleared, the second one is at
  // 0 and these values are stale.
  int first = -1, second = -1;
};

TEST_F(ResultListTest, GroupsHoldTheirRowsInTheOrderTheyEnded) {
  ASSERT_EQ(filter.rowCount(), 2);
  EXPECT_EQ(ToUtf8(filter.index(0, ResultModel::kName).data().toString()), "/card");
  EXPECT_EQ(ToUtf8(filter.index(0, ResultModel::kOutcome).data().toString()), "done");
  EXPECT_EQ(ToUtf8(filter.index(1, ResultModel::kOutcome).data().toString()), "Running...");
  EXPECT_EQ(Shown(filter, 0),
            (std::vector<std::string>{"IMG_0002.ZEF", "IMG_0001.ZEF", "IMG_0001.ZEF", "notes.txt"}));
  // The two IMG_0001.ZEF differ by their folder.
  EXPECT_EQ(Shown(filter, 0, ResultModel::kFolder),
            (std::vector<std::string>{"DCIM/100XXXXX", "DCIM/100XXXXX", "DCIM/101XXXXX", ""}));
  // The status is coarser than the outcome: kSound and kRecovered both read OK.
  EXPECT_EQ(Shown(filter, 0, ResultModel::kStatus),
            (std::vector<std::string>{"OK", "Failed", "OK", "Skipped"}));
  EXPECT_EQ(Shown(filter, 1, ResultModel::kStatus),
            (std::vector<std::string>{"Needs repair", "OK"}));
  EXPECT_EQ(model.Group(second).folder, "/other");
}

TEST_F(ResultListTest, SortingOrdersTheRowsOfEachGroupAndKeepsTheGroupsInOrder) {
  struct SortCase {
    int column;
    Qt::SortOrder order;
    std::vector<std::string> firstGroup, secondGroup;
  };
  // The cases run in turn on one filter, so the last, with column -1, has to undo a real sort.
  // Rows of equal status keep the order they ended in: of the two OK rows, IMG_0002 stays ahead of
  // IMG_0001.
  const SortCase cases[] = {
      {ResultModel::kName, Qt::AscendingOrder,
       {"IMG_0001.ZEF", "IMG_0001.ZEF", "IMG_0002.ZEF", "notes.txt"}, {"a.zef", "c.zef"}},
      {ResultModel::kName, Qt::DescendingOrder,
       {"notes.txt", "IMG_0002.ZEF", "IMG_0001.ZEF", "IMG_0001.ZEF"}, {"c.zef", "a.zef"}},
      // The worst first.
      {ResultModel::kStatus, Qt::DescendingOrder,
       {"IMG_0001.ZEF", "notes.txt", "IMG_0002.ZEF", "IMG_0001.ZEF"}, {"c.zef", "a.zef"}},
      // Back to the order the files ended in.
      {-1, Qt::AscendingOrder,
       {"IMG_0002.ZEF", "IMG_0001.ZEF", "IMG_0001.ZEF", "notes.txt"}, {"c.zef", "a.zef"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + (c.order == Qt::AscendingOrder ? " up" : " down"));
    filter.sort(c.column, c.order);
    ASSERT_EQ(filter.rowCount(), 2);
    EXPECT_EQ(ToUtf8(filter.index(0, ResultModel::kName).data().toString()), "/card");
    EXPECT_EQ(Shown(filter, 0), c.firstGroup);
    EXPECT_EQ(Shown(filter, 1), c.secondGroup);
  }
  // By folder, the two IMG_0001.ZEF come apart.
  filter.sort(ResultModel::kFolder, Qt::AscendingOrder);
  EXPECT_EQ(Shown(filter, 0, ResultModel::kFolder),
            (std::vector<std::string>{"", "DCIM/100XXXXX", "DCIM/100XXXXX", "DCIM/101XXXXX"}));
}

TEST_F(ResultListTest, ProblemsOnlyKeepsFailuresAndFilesThatNeedARepair) {
  // Counts run over both groups: three OK rows, two in the first and one in the second, then one
  // of each other kind.
  EXPECT_EQ(model.Counts(), (std::array<std::size_t, kRowKinds>{3, 1, 1, 1}));
  filter.SetProblemsOnly(true);
  ASSERT_EQ(filter.rowCount(), 2) << "every group keeps its heading";
  EXPECT_EQ(Shown(filter, 0), std::vector<std::string>{"IMG_0001.ZEF"});
  // The folder tells which IMG_0001.ZEF is left: the failed one, not the recovered one in
  // DCIM/101XXXXX.
  EXPECT_EQ(Shown(filter, 0, ResultModel::kFolder), std::vector<std::string>{"DCIM/100XXXXX"});
  EXPECT_EQ(Shown(filter, 1), std::vector<std::string>{"c.zef"});

  // A row that comes in while filtered is filtered too.
  model.AddFile(second, Report("/other/d.zef", FileOutcome::kMissing));
  model.AddFile(second, Report("/other/e.zef", FileOutcome::kSound));
  EXPECT_EQ(Shown(filter, 1), (std::vector<std::string>{"c.zef", "d.zef"}));
  filter.SetProblemsOnly(false);
  // c, a, d and e: the hidden rows were still in the model.
  EXPECT_EQ(Shown(filter, 1).size(), 4u);
}

TEST_F(ResultListTest, ClearRemovesTheGroupsThatHaveEnded) {
  // Created after the fixture has filled the model, so only signals from here on are counted.
  QSignalSpy counts(&model, &ResultModel::CountsChanged);
  model.ClearEnded();
  ASSERT_EQ(model.GroupCount(), 1) << "the running one stays";
  EXPECT_EQ(model.Group(0).job, 2u);
  // The first group's two OK, one failed and one skipped row are taken off {3, 1, 1, 1}.
  EXPECT_EQ(model.Counts(), (std::array<std::size_t, kRowKinds>{1, 0, 1, 0}));
  EXPECT_GE(counts.count(), 1);
  // Rows keep coming to the group that stayed.
  model.AddFile(0, Report("/other/f.zef", FileOutcome::kSound));
  EXPECT_EQ(Shown(filter, 0), (std::vector<std::string>{"c.zef", "a.zef", "f.zef"}));
  model.EndGroup(0, "done");
  model.ClearEnded();
  EXPECT_EQ(model.GroupCount(), 0);
  EXPECT_EQ(model.Counts(), (std::array<std::size_t, kRowKinds>{}));
}

TEST_F(ResultListTest, CopiesFolderIsWhereTheCopiesWent) {
  // A row of -1 stands for the group itself.
  const auto at = [&](int group, int row) { return model.CopiesFolder({group, row}); };
  FileReport recovered = Report("/card/DCIM/a.zef", FileOutcome::kRecovered);
  recovered.output = "/rescue/DCIM/a_recovered.zef";
  const int third = model.AddGroup(3, false, {"/card"}, "/rescue", QDateTime::currentDateTime());
  model.SetFolder(third, "/card");
  model.AddFile(third, Report("/card/DCIM/b.zef", FileOutcome::kSound));
  model.AddFile(third, recovered);
  EXPECT_EQ(at(third, 1), "/rescue/DCIM") << "the row's copy";
  EXPECT_EQ(at(third, 0), "/rescue") << "no copy: the chosen folder";
  // Row 0 has no copy, so the group's answer comes from row 1.
  EXPECT_EQ(at(third, -1), "/rescue/DCIM") << "a group: where its first copy went";
  // The first group was added with an empty output folder, so the answer falls back to where the
  // original lies.
  EXPECT_EQ(at(first, 0), "/card/DCIM/100XXXXX") << "beside: the original's folder";
}

}  // namespace
}  // namespace mendora::test
