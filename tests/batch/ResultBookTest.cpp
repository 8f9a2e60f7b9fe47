// The results of a window's batches as values: the folder each row is
// shown relative to, the folder a drop stands in, the counts per kind,
// clearing the groups that ended and the folder the copies went to.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "batch/OutcomeTable.h"
#include "batch/ResultBook.h"

namespace mendora {
namespace {

// Feeds a ResultBook with made-up reports, without running a batch, and checks what the book hands
// back. Report fills in a path, an outcome and that outcome's word; tests that need lines, a
// reason or an output set them on the returned copy before adding it. The index AddGroup returns
// is the handle for the later calls on that group. The tests on whole groups share a fixture that
// starts each of them with a fresh book, holding one ended group and one still running.
FileReport Report(const std::filesystem::path& path, FileOutcome outcome) {
  FileReport report;
  report.path = path;
  report.outcome = outcome;
  report.text = std::string(OutcomeWord(outcome));
  return report;
}

// A group's text is its rows' lines as they came, then the batch's summary
// and last line; a row's details name what the row holds, in the batch's
// language, with the run log's error line as the log has it.
TEST(ResultBookTest, GroupTextAndRowDetails) {
  ResultBook book{Language::kEnglish};
  const int group = book.AddGroup(1, false, {"/card"}, {}, std::chrono::system_clock::now());
  FolderNote note;
  note.folder = "/card/locked";
  note.text = "A folder cannot be read.";
  // A note takes a row of its own. Added first, it is row 0, so the failed file below is row 1.
  book.AddNote(group, note);
  FileReport failed = Report("/card/a.zef", FileOutcome::kUnrecoverable);
  failed.lines = "a.zef\n  : Error.\n";
  failed.reason = "the private data's directory runs past the end of the file";
  // The two reasons differ in language, so the expected details show that reasonText is the one
  // printed.
  failed.reasonText = "プライベートデータのディレクトリがファイルの終わりを越えています";
  failed.loggedCode = 0x30000001;
  book.AddFile(group, failed);
  const BatchOutcome outcome;
  const BatchEnd end{outcome, "\n-- \nRecovered files : 0.", MessageId::kCompleted, "Done.",
                     "/card/Mendora_1.log", true};
  book.EndBatch(group, end, "ended");
  // The note has no line end of its own and gets one here, as does the summary before "Done.". The
  // file's lines already end in one, so the newline that opens the summary shows as a blank line.
  EXPECT_EQ(book.Group(group).text,
            "A folder cannot be read.\na.zef\n  : Error.\n\n-- \nRecovered files : 0.\nDone.");
  EXPECT_EQ(book.Group(group).runLog, "/card/Mendora_1.log");
  EXPECT_TRUE(book.Group(group).ended);
  EXPECT_EQ(DetailsText(Language::kJapanese, *book.RowAt(group, 1)),
            "a.zef\n  : Error.\n\n"
            "パス: /card/a.zef\n"
            "理由: プライベートデータのディレクトリがファイルの終わりを越えています\n"
            "ログの行: Recovery error. (30000001)\n");
}

struct RelativeCase {
  std::string path, base, expected;
};

TEST(ResultBookTest, FolderIsRelativeToTheDrop) {
  // A file directly in the base gives an empty text, not ".", and one outside it gives its whole
  // folder, not a path climbing out with "..".
  const RelativeCase cases[] = {
      {"/card/DCIM/100XXXXX/IMG_0001.ZEF", "/card", "DCIM/100XXXXX"},
      {"/card/DCIM/101XXXXX/IMG_0001.ZEF", "/card", "DCIM/101XXXXX"},
      {"/card/IMG_0001.ZEF", "/card", ""},
      {"/elsewhere/IMG_0001.ZEF", "/card", "/elsewhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The generic form has forward slashes on Windows too, so one expected text serves each
    // platform.
    EXPECT_EQ(ResultBook::RelativeFolder(c.path, c.base).generic_string(), c.expected);
  }
}

struct DropCase {
  const char* name;
  // What was dropped, then the files that came of it; the two are equal when files were dropped by
  // name.
  std::vector<std::filesystem::path> paths, files;
  std::string expected;
};

TEST(ResultBookTest, DropFolderIsTheDroppedFolderOrTheFolderOfTheDroppedFiles) {
  // A dropped folder stands for itself only when files were found in it: /p/empty with no files
  // gives its parent, /p.
  const DropCase cases[] = {
      {"a folder", {"/media/card"}, {"/media/card/DCIM/100XXXXX/a.zef"}, "/media/card"},
      {"a folder with a trailing separator", {"/media/card/"}, {"/media/card/DCIM/a.zef"},
       "/media/card"},
      {"files of one folder", {"/p/a.zef", "/p/b.zef"}, {"/p/a.zef", "/p/b.zef"}, "/p"},
      {"files of two folders", {"/p/x/a.zef", "/p/y/b.zef"}, {"/p/x/a.zef", "/p/y/b.zef"}, "/p"},
      {"an empty folder", {"/p/empty"}, {}, "/p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResultBook::DropFolder(c.paths, c.files).generic_string(), c.expected);
  }
}

class ResultBookGroupsTest : public testing::Test {
 protected:
  // The order of the AddFile calls fixes the row numbers the tests use: IMG_0002 is row 0 and
  // notes.txt is row 3.
  ResultBookGroupsTest() {
    const auto now = std::chrono::system_clock::now();
    first = book.AddGroup(1, false, {"/card"}, {}, now);
    book.SetFolder(first, "/card");
    book.AddFile(first, Report("/card/DCIM/100XXXXX/IMG_0002.ZEF", FileOutcome::kSound));
    book.AddFile(first, Report("/card/DCIM/100XXXXX/IMG_0001.ZEF", FileOutcome::kUnrecoverable));
    book.AddFile(first, Report("/card/DCIM/101XXXXX/IMG_0001.ZEF", FileOutcome::kRecovered));
    book.AddFile(first, Report("/card/notes.txt", FileOutcome::kNotRaw));
    book.EndGroup(first, "done");
    second = book.AddGroup(2, true, {"/other/c.zef", "/other/a.zef"}, {}, now);
    book.AddFile(second, Report("/other/c.zef", FileOutcome::kNeedsLevel1));
    book.AddFile(second, Report("/other/a.zef", FileOutcome::kSound));
  }

  ResultBook book{Language::kEnglish};
  int first = -1, second = -1;
};

TEST_F(ResultBookGroupsTest, GroupsHoldTheirRowsAndTheCountsAddThemUp) {
  ASSERT_EQ(book.GroupCount(), 2);
  EXPECT_EQ(book.Group(first).state, "done");
  EXPECT_TRUE(book.Group(first).ended);
  EXPECT_EQ(book.Group(second).state, "Running...");
  // SetFolder was not called for this group, so the folder comes from what the group was given.
  EXPECT_EQ(book.Group(second).folder, "/other");
  EXPECT_EQ(book.GroupOfJob(2), second);
  EXPECT_EQ(book.GroupOfJob(7), -1);
  // Sound and recovered files both count as good.
  const RowKind kinds[] = {RowKind::kGood, RowKind::kFailed, RowKind::kGood, RowKind::kSkipped};
  for (int row = 0; row < 4; ++row) {
    ASSERT_NE(book.RowAt(first, row), nullptr);
    EXPECT_EQ(book.RowAt(first, row)->kind, kinds[row]) << row;
  }
  EXPECT_EQ(book.RowAt(first, 4), nullptr);
  EXPECT_EQ(book.RowAt(first, -1), nullptr);
  EXPECT_EQ(book.RowAt(5, 0), nullptr);
  // The three good rows are rows 0 and 2 of the first group and a.zef of the second. c.zef, which
  // needs level 1, has a kind of its own.
  EXPECT_EQ(book.Counts(), (std::array<std::size_t, kRowKinds>{3, 1, 1, 1}));
  EXPECT_EQ(book.AddFile(9, Report("/x.zef", FileOutcome::kSound)), -1) << "no such group";
}

TEST_F(ResultBookGroupsTest, ClearEndedKeepsTheRunningGroupAndItsCounts) {
  book.ClearEnded();
  ASSERT_EQ(book.GroupCount(), 1);
  // Clearing moves the groups up: job 2 was at index 1 and is now at 0. An index kept from before,
  // such as second, is stale; the job number still identifies the group.
  EXPECT_EQ(book.Group(0).job, 2u);
  EXPECT_EQ(book.Counts(), (std::array<std::size_t, kRowKinds>{1, 0, 1, 0}));
  // The return value is the new row's index, 2 after the two rows the group kept.
  EXPECT_EQ(book.AddFile(0, Report("/other/f.zef", FileOutcome::kSound)), 2);
  book.EndGroup(0, "done");
  book.ClearEnded();
  EXPECT_EQ(book.GroupCount(), 0);
  EXPECT_EQ(book.Counts(), (std::array<std::size_t, kRowKinds>{}));
}

TEST_F(ResultBookGroupsTest, CopiesFolderIsWhereTheCopiesWent) {
  FileReport recovered = Report("/card/DCIM/a.zef", FileOutcome::kRecovered);
  recovered.output = "/rescue/DCIM/a_recovered.zef";
  const int third = book.AddGroup(3, false, {"/card"}, "/rescue", std::chrono::system_clock::now());
  book.SetFolder(third, "/card");
  book.AddFile(third, Report("/card/DCIM/b.zef", FileOutcome::kSound));
  book.AddFile(third, recovered);
  EXPECT_EQ(book.CopiesFolder(third, 1), "/rescue/DCIM") << "the row's copy";
  EXPECT_EQ(book.CopiesFolder(third, 0), "/rescue") << "no copy: the chosen folder";
  // Row -1 asks about the group as a whole. Row 0 has no output, so the answer comes from row 1.
  EXPECT_EQ(book.CopiesFolder(third, -1), "/rescue/DCIM") << "a group: where its first copy went";
  EXPECT_EQ(book.CopiesFolder(first, 0), "/card/DCIM/100XXXXX") << "beside: the original's folder";
  EXPECT_EQ(book.CopiesFolder(second, -1), "/other") << "a group without copies: its folder";
}

}  // namespace
}  // namespace mendora
