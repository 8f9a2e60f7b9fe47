/*
 * Checks the text TerminalView writes for a batch by capturing its two streams in memory and
 * comparing them whole. The fixture's tests build a view, feed it a batch's events by hand and
 * read back what was printed: results on one stream, the progress line and errors on the other.
 * The view's options decide whether it also adds text for people, such as a closing list of what
 * needs attention. The helpers for paths, sizes, times and progress text are called directly.
 */
#include <cstdio>
#include <optional>

#include <gtest/gtest.h>

#include "cli/ProgressLine.h"
#include "cli/TerminalView.h"
#include "io/PathRules.h"
#include "resources/Reasons.h"

namespace mendora {
namespace {

// Captures what the view prints into two memory streams.
class TerminalViewTest : public ::testing::Test {
 protected:
  TerminalViewTest()
      : out_(open_memstream(&outBuffer_, &outSize_)), err_(open_memstream(&errBuffer_, &errSize_)) {}
  // The streams are closed first, since fclose flushes and may still move the buffer;
  // open_memstream leaves freeing it to the caller.
  ~TerminalViewTest() override {
    std::fclose(out_);
    std::fclose(err_);
    std::free(outBuffer_);
    std::free(errBuffer_);
  }
  // The buffer pointer and size are only up to date after a flush. The stream is not rewound, so
  // each call returns everything printed since it was opened.
  std::string Out() {
    std::fflush(out_);
    return std::string(outBuffer_, outSize_);
  }
  std::string Err() {
    std::fflush(err_);
    return std::string(errBuffer_, errSize_);
  }

  // index is the file's place in the list given to BatchStarted, counted from 0. Path, outcome and
  // code keep their defaults; tests that need them set them afterwards.
  static FileReport Report(std::size_t index, std::string lines, std::uint64_t bytes) {
    FileReport report;
    report.index = index;
    report.lines = std::move(lines);
    report.bytes = bytes;
    return report;
  }

  // Must stay declared before out_ and err_: members are initialised in declaration order, so
  // these null and zero values would otherwise be stored after open_memstream had been given the
  // addresses.
  char* outBuffer_ = nullptr;
  std::size_t outSize_ = 0;
  char* errBuffer_ = nullptr;
  std::size_t errSize_ = 0;
  std::FILE* out_;
  std::FILE* err_;
};

TEST_F(TerminalViewTest, LinesAsFilesEndThenSummaryAndCompletion) {
  TerminalView view(out_, err_);
  const std::vector<std::filesystem::path> files = {"/d/a.zef", "/d/b.zef"};
  view.BatchStarted({files, 10, {}});
  view.FileStarted(0, "/d/a.zef", 4);
  view.FileEnded(Report(0, "a.zef\n  : Recovered. [a_recovered.zef]\n", 4));
  EXPECT_EQ(Out(), "a.zef\n  : Recovered. [a_recovered.zef]\n") << "printed as it ends";
  view.FolderNoted({NoteKind::kNoRawFiles, "/d/e", MessageId::kNoRawFiles,
                    "No ZEF/ZEM files were found in the folder /d/e.", ""});
  FileReport damaged = Report(1, "b.zef\n  : The directories are in order, but the file is damaged:\n", 6);
  damaged.findingTexts = {"Past the end of the file: IFD1.", "The preview JPEG does not decode."};
  view.FileEnded(damaged);
  BatchOutcome outcome;
  // The summary has no newline at its end; the view adds one. The run log's path is handed over
  // but not printed.
  view.BatchEnded({outcome, "\n-- \nRecovered files :    1.", MessageId::kCompleted,
                   "The recovery process has been completed.", "/d/Mendora_1.log", true});
  EXPECT_EQ(Out(),
            "a.zef\n  : Recovered. [a_recovered.zef]\n"
            "No ZEF/ZEM files were found in the folder /d/e.\n"
            "b.zef\n  : The directories are in order, but the file is damaged:\n"
            "    - Past the end of the file: IFD1.\n"
            "    - The preview JPEG does not decode.\n"
            "\n-- \nRecovered files :    1.\n"
            "The recovery process has been completed.\n");
  EXPECT_EQ(Err(), "") << "no progress line without a terminal";
}

// A failed run log is told among the results, while a failed batch goes to the error stream under
// the program's name. The empty summary must leave no blank line before "Done.".
TEST_F(TerminalViewTest, RunLogFailureAndErrors) {
  TerminalView view(out_, err_);
  view.RunLogFailed("Unable to open the file in the corresponding drive.");
  view.BatchFailed("Unable to write the run log /x/Mendora_1.log.");
  BatchOutcome outcome;
  view.BatchEnded({outcome, "", MessageId::kCompleted, "Done.", {}, false});
  EXPECT_EQ(Out(), "Unable to open the file in the corresponding drive.\nDone.\n");
  EXPECT_EQ(Err(), "mendora-cli: Unable to write the run log /x/Mendora_1.log.\n");
}

// The progress line is drawn when a file starts and cleared before any line
// is printed; rate and time left appear once a file has ended.
TEST_F(TerminalViewTest, ProgressLineIsClearedBeforeEachFilesLines) {
  // The lambda reads this variable by reference, so moving it moves the progress line's clock
  // without any sleeping.
  auto now = std::chrono::steady_clock::time_point();
  ProgressLine progress(err_, Language::kEnglish, [&] { return now; });
  TerminalView view(out_, err_, &progress);
  const std::vector<std::filesystem::path> files = {"/d/a.zef", "/d/b.zef"};
  view.BatchStarted({files, 3000000, {}});
  view.FileStarted(0, "/d/a.zef", 1000000);
  now += std::chrono::seconds(2);
  view.FileEnded(Report(0, "a.zef\n  : x\n", 1000000));
  view.FileStarted(1, "/d/b.zef", 2000000);
  view.FileEnded(Report(1, "b.zef\n  : y\n", 2000000));
  BatchOutcome outcome;
  view.BatchEnded({outcome, "", MessageId::kCompleted, "Done.", {}, false});
  // The first line has no rate yet, as no file has ended. By the second, 1,000,000 bytes took 2
  // seconds, which is 500.0 kB/s, and the 2,000,000 bytes left need 4 seconds. "\r" goes back to
  // the start of the line and "\x1b[K" erases from the cursor to its end, so a shorter text leaves
  // no remains of a longer one.
  EXPECT_EQ(Err(),
            "\rFile 1 of 2, 0 B of 3.0 MB, --, --:-- left\x1b[K"
            "\r\x1b[K"
            "\rFile 2 of 2, 1.0 MB of 3.0 MB, 500.0 kB/s, 0:04 left\x1b[K"
            "\r\x1b[K");
  EXPECT_EQ(Out(), "a.zef\n  : x\nb.zef\n  : y\nDone.\n");
}

// For people at a terminal: two files of one name are told apart by their
// paths under the given folder, and the files that need attention are
// listed again after the completion message, with their codes and their
// reasons in the batch's language.
TEST_F(TerminalViewTest, ForPeopleSharedNamesAndTheFilesThatNeedAttention) {
  const std::vector<std::filesystem::path> given = {"/card/", "/loose/x.zef"};
  const std::vector<std::filesystem::path> files = {
      "/card/DCIM/100A/IMG_1.ZEF", "/card/DCIM/101A/IMG_1.ZEF", "/card/DCIM/101A/IMG_2.ZEF",
      "/loose/x.zef"};
  for (const Language language : {Language::kEnglish, Language::kJapanese}) {
    const auto report = [&](std::size_t index, FileOutcome outcome, std::string text,
                            std::uint32_t code, std::optional<ReasonId> reason) {
      FileReport r =
          Report(index, Utf8Text(FileNameOf(files[index].native())) + "\n  : " + text + "\n", 1);
      r.path = files[index];
      r.outcome = outcome;
      r.text = std::move(text);
      r.loggedCode = code;
      if (reason) {
        r.reason = ReasonEnglish(*reason);
        r.reasonText = ReasonIdText(language, *reason);
      }
      return r;
    };
    SCOPED_TRACE(language == Language::kEnglish ? "English" : "Japanese");
    // Each language needs an empty output. The members are set again so that Out() and the
    // destructor work on the new stream, and the view is built only afterwards because it is given
    // the stream's pointer.
    std::fclose(out_);
    std::free(outBuffer_);
    outBuffer_ = nullptr;
    out_ = open_memstream(&outBuffer_, &outSize_);
    TerminalView view(out_, err_, nullptr, {true, language, given});
    view.BatchStarted({files, 4, {}});
    view.FileEnded(
        report(0, FileOutcome::kRecovered, "Recovered. [IMG_1_recovered.ZEF]", 0, std::nullopt));
    // The logged code is shown in hexadecimal without a prefix, as (10000004); the missing file
    // has code 0 and gets no brackets.
    view.FileEnded(report(1, FileOutcome::kUnrecoverable, "Error.", 0x10000004,
                          ReasonId::kMakerNotePastEnd));
    view.FileEnded(report(2, FileOutcome::kSound, "Skipped.", 0, std::nullopt));
    view.FileEnded(report(3, FileOutcome::kMissing, "Missing.", 0, ReasonId::kPathMissing));
    BatchOutcome outcome;
    view.BatchEnded({outcome, "", MessageId::kCompleted, "Done.", {}, true});
    const std::string reason1 =
        language == Language::kEnglish ? " - the MakerNote runs past the end of the file"
                                       : " - MakerNoteがファイルの終わりを越えています";
    const std::string reason3 = language == Language::kEnglish
                                    ? " - nothing stands under this path"
                                    : " - このパスには何もありません";
    // IMG_1.ZEF occurs twice, so both are shown from the given folder down, while the unique names
    // stay bare. The recovered and the sound file are not listed again.
    EXPECT_EQ(Out(), "DCIM/100A/IMG_1.ZEF\n  : Recovered. [IMG_1_recovered.ZEF]\n"
                     "DCIM/101A/IMG_1.ZEF\n  : Error.\n"
                     "IMG_2.ZEF\n  : Skipped.\n"
                     "x.zef\n  : Missing.\n"
                     "Done.\n"
                     "\n" + MessageText(language, MessageId::kNeedsAttention) + "\n"
                     "  DCIM/101A/IMG_1.ZEF: Error. (10000004)" + reason1 + "\n"
                     "  x.zef: Missing." + reason3 + "\n");
  }
}

// A folder that cannot be read needs attention too, and a system failure's
// reason is said in either language.
TEST_F(TerminalViewTest, ForPeopleUnreadableFoldersAndSystemReasons) {
  for (const Language language : {Language::kEnglish, Language::kJapanese}) {
    SCOPED_TRACE(language == Language::kEnglish ? "English" : "Japanese");
    std::fclose(out_);
    std::free(outBuffer_);
    outBuffer_ = nullptr;
    out_ = open_memstream(&outBuffer_, &outSize_);
    TerminalView view(out_, err_, nullptr, {true, language, {"/card"}});
    const std::vector<std::filesystem::path> files = {"/card/a/I.ZEF"};
    view.BatchStarted({files, 1, {}});
    // This note comes back in the closing list; the one about a folder without raw files is
    // printed once.
    view.FolderNoted({NoteKind::kUnreadableFolder, "/card/locked", MessageId::kUnreadableFolder,
                      "Locked.", "permission denied"});
    view.FolderNoted({NoteKind::kNoRawFiles, "/card/empty", MessageId::kNoRawFiles, "Empty.", ""});
    FileReport denied = Report(0, "I.ZEF\n  : Skipped.\n", 1);
    denied.path = files[0];
    denied.outcome = FileOutcome::kCannotOpen;
    denied.text = "Skipped.";
    denied.reason = "permission denied";
    // The closing list shows this text and not the English reason, which is what the Japanese
    // round checks.
    denied.reasonText = MessageText(language, MessageId::kPermissionDenied);
    denied.failure = {SystemFailure::kPermissionDenied,
                      std::make_error_code(std::errc::permission_denied)};
    view.FileEnded(denied);
    BatchOutcome outcome;
    view.BatchEnded({outcome, "", MessageId::kCompleted, "Done.", {}, true});
    // The file's name is unique, so its own line says I.ZEF, yet the closing list gives it as
    // a/I.ZEF.
    EXPECT_EQ(Out(), "Locked.\nEmpty.\nI.ZEF\n  : Skipped.\nDone.\n\n" +
                         MessageText(language, MessageId::kNeedsAttention) +
                         "\n  Locked.\n  a/I.ZEF: Skipped. - " +
                         MessageText(language, MessageId::kPermissionDenied) + "\n");
  }
}

// Lines for a pipe stay as the core made them, and nothing is listed again.
TEST_F(TerminalViewTest, NotForPeopleTheLinesStayAsTheyAre) {
  // Both files are called I.ZEF and the failed one has a code, so with the first option true this
  // batch would get a longer path and a closing list.
  TerminalView view(out_, err_, nullptr, {false, Language::kEnglish, {"/card"}});
  const std::vector<std::filesystem::path> files = {"/card/a/I.ZEF", "/card/b/I.ZEF"};
  view.BatchStarted({files, 2, {}});
  FileReport failed = Report(1, "I.ZEF\n  : Error.\n", 1);
  failed.path = files[1];
  failed.outcome = FileOutcome::kUnrecoverable;
  failed.loggedCode = 5;
  view.FileEnded(failed);
  BatchOutcome outcome;
  view.BatchEnded({outcome, "", MessageId::kCompleted, "Done.", {}, true});
  EXPECT_EQ(Out(), "I.ZEF\n  : Error.\nDone.\n");
}

TEST(PathUnderGivenTest, RelativeToTheFirstGivenFolderThatHoldsIt) {
  // A given folder that does not hold the file is passed over: with /x and /c/D, the file
  // /c/D/1/a.zef is shown as 1/a.zef. A file given by itself, or held by no given folder, is shown
  // by its name.
  const struct {
    std::filesystem::path file;
    std::vector<std::filesystem::path> given;
    std::string shown;
  } rows[] = {
      {"/c/D/1/a.zef", {"/c"}, "D/1/a.zef"},
      {"/c/D/1/a.zef", {"/c/"}, "D/1/a.zef"},
      {"/c/D/1/a.zef", {"/c/D/1/a.zef"}, "a.zef"},
      {"/c/D/1/a.zef", {"/x", "/c/D"}, "1/a.zef"},
      {"/cd/a.zef", {"/c"}, "a.zef"},  // a name that only begins like the folder
      {"/c/./D/../a.zef", {"/c"}, "a.zef"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file.string());
    EXPECT_EQ(PathUnderGiven(row.file, row.given), row.shown);
  }
}

// Units go up in steps of 1000, with one decimal for kilobytes and two for gigabytes. Hours appear
// only when needed: 3723 seconds are 3600 + 2 * 60 + 3, so 1:02:03.
TEST(ProgressTextTest, Formats) {
  EXPECT_EQ(ByteCount(999), "999 B");
  EXPECT_EQ(ByteCount(45200), "45.2 kB");
  EXPECT_EQ(ByteCount(1200000000), "1.20 GB");
  EXPECT_EQ(Duration(42), "0:42");
  EXPECT_EQ(Duration(725), "12:05");
  EXPECT_EQ(Duration(3723), "1:02:03");
  // The index counts from 0, so 2 is shown as file 3. 45.2 MB in 2.0 seconds is 22.6 MB/s, and the
  // remaining 1154.8 MB take about 51.1 seconds, shown as 0:51.
  EXPECT_EQ(ProgressText(Language::kJapanese, 2, 120, 45200000, 1200000000, 2.0),
            "ファイル 3 / 120、45.2 MB / 1.20 GB、22.6 MB/s、残り 0:51");
}

}  // namespace
}  // namespace mendora
