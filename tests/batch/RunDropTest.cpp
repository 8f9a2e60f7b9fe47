
#include <atomic>
#include <cerrno>
#include <new>

#include <gtest/gtest.h>

#include "batch/Batch.h"
#include "batch/BatchRun.h"
#include "batch/OutcomeReason.h"
#include "io/PathRules.h"
#include "io/WriteHooks.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/FaultyDisk.h"
#include "tests/support/SoundZef.h"

namespace mendora {
namespace {

using test::FakeView;
using test::ScriptedRebuilder;
using test::TempDir;
using test::TiffBuilder;

// The view's last call as FakeView records it: the message number, then its text. A batch that ran
// through ends with 109; a stop request or an unexpected failure gives 113; a repair or a run log
// that could not be written to the drive gives 149.
constexpr const char* kCompleted = "end:109:The recovery process has been completed.";
constexpr const char* kStopped = "end:113:The recovery process was stopped.";
constexpr const char* kDriveStopped =
    "end:149:The recovery process was stopped: a file could not be written to the drive.";

// Shared set-up for the drops below. The environment holds pointers to the rebuilder and the
// clock's time, both members of the same object, so they live as long as any batch that uses them.
class RunDropTest : public ::testing::Test {
 protected:
  RunDropTest() {
    environment.rebuilder = &rebuilder;
    environment.clock = test::SteppingClock(&now);
    // A counter file that must not change unless a test wants it to.
    environment.counterPlace = dir / "QLV.conf";
  }

  BatchOutcome Drop(const std::vector<std::filesystem::path>& paths) {
    return RunDrop(paths, view, environment);
  }

  test::UtcTimeZone utc;
  TempDir dir;
  // Seconds the clock has advanced. The first reading names the log 03:04:05 and the second stamps
  // the first file 03:04:06; a test can add to it to make a repair seem slow.
  std::time_t now = 0;
  // Returns success unless codes holds an entry for the file's name, and records its calls, so a
  // test can prove which files reached the repair.
  ScriptedRebuilder rebuilder;
  BatchEnvironment environment;
  FakeView view;
};

TEST_F(RunDropTest, OneFileFromStartToCompletion) {
  test::DamagedLevel1().WriteTo(dir / "a.zef");
  const BatchOutcome outcome = Drop({dir / "a.zef"});

  const std::string fileLines = "a.zef\n  : Recovered. [a_recovered.zef]\n";
  const std::string summary =
      "\n-- \nRecovered files :    1.\nUnrecoverable files :    0.\nUncorrupted files :    0.";
  // "started" carries the number of files and their total size, "ended" the file's index and its
  // message number. These are exact lists, so an extra or missing event fails the test.
  const std::vector<std::string> expected = {"started:1:4096", "file:0:a.zef", "ended:0:103",
                                             kCompleted};
  EXPECT_EQ(view.calls, expected);
  EXPECT_EQ(view.output, fileLines + summary);
  EXPECT_EQ(view.summary, summary);
  ASSERT_EQ(view.reports.size(), 1u);
  EXPECT_EQ(view.reports[0].lines, fileLines);
  EXPECT_EQ(view.reports[0].outcome, FileOutcome::kRecovered);
  EXPECT_EQ(view.reports[0].output, dir / "a_recovered.zef");
  EXPECT_EQ(view.reports[0].loggedCode, 0u);
  EXPECT_EQ(view.reports[0].reason, "");
  EXPECT_EQ(view.reports[0].bytes, 4096u);
  EXPECT_EQ(outcome.tally.recovered, 1u);
  EXPECT_FALSE(outcome.endedByDriveFailure || outcome.runLogFailed || outcome.platformFailure);

  // The log is named after the clock's first reading, 03:04:05, while the block inside carries the
  // second, 03:04:06. The bytes before it are the UTF-8 byte-order mark, written once at the start
  // of the file.
  EXPECT_EQ(test::ReadText(dir / "Mendora_20240102030405.log"),
            "\xEF\xBB\xBF"
            "20240102 03:04:06\r\n" +
                (dir / "a.zef").string() + "\r\nCorrupted. Recovery OK. (L1) \r\n" +
                (dir / "a_recovered.zef").string() + "\r\n");
}

// The events of a small batch: the list (a folder expanded, in name order),
// each file started and ended in turn, a note in place of a folder without
// raw files, then the end; each file with its outcome, logged code and
// reason. The run log goes into the first path, a folder.
TEST_F(RunDropTest, EventsOfASmallBatch) {
  std::filesystem::create_directory(dir / "card");
  std::filesystem::create_directory(dir / "empty");
  test::DamagedLevel1().WriteTo(dir / "card" / "b.zef");
  test::Sound().WriteTo(dir / "card" / "a.zef");
  test::WriteText(dir / "card" / "notes.txt", "x");  // not a raw name: not taken from a folder
  test::WriteText(dir / "c.txt", "x");               // given by name: taken
  rebuilder.codes["b.zef"] = ResultCode::kNoLayout;
  // The three paths cover the three ways in: a folder that is expanded, a folder that yields
  // nothing, and a file given by name.
  const BatchOutcome outcome = Drop({dir / "card", dir / "empty", dir / "c.txt"});

  // The total of 8193 is two raw files of 4096 bytes plus the single byte of c.txt; notes.txt adds
  // nothing. The note stands where its folder was in the drop, between the files of card and
  // c.txt, and uses up no file index.
  const std::vector<std::string> expected = {
      "started:3:8193", "file:0:a.zef", "ended:0:104", "file:1:b.zef", "ended:1:105",
      "note:No ZEF/ZEM files were found in the folder " + (dir / "empty").string() + ".",
      "file:2:c.txt",   "ended:2:107",  kCompleted};
  EXPECT_EQ(view.calls, expected);

  // The expected reports in file order. Only the repair that failed has a logged code; the file
  // that is not raw is explained by a reason alone.
  const struct {
    FileOutcome outcome;
    std::uint32_t loggedCode;
    std::string reason;
  } rows[] = {{FileOutcome::kSound, 0, ""},
              {FileOutcome::kUnrecoverable, 0x30000001,
               std::string(ScriptedRebuilder::kScriptedFailure)},
              {FileOutcome::kNotRaw, 0, std::string(kReasonNotZefZemName)}};
  // Ends the test on a wrong count, since the loop indexes the reports by row.
  ASSERT_EQ(view.reports.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(view.reports[i].index, i);
    EXPECT_EQ(view.reports[i].outcome, rows[i].outcome);
    EXPECT_EQ(view.reports[i].loggedCode, rows[i].loggedCode);
    EXPECT_EQ(view.reports[i].reason, rows[i].reason);
    // None of the three was repaired, so no report may name an output.
    EXPECT_TRUE(view.reports[i].output.empty());
    EXPECT_GE(view.reports[i].seconds, 0.0);
  }
  EXPECT_EQ(outcome.tally.unrecoverable, 1u);
  EXPECT_EQ(outcome.tally.uncorrupted, 1u);
  EXPECT_EQ(outcome.worst, Severity::kProblem) << "b.zef's";
  // When the first path is a folder the log goes inside it, not into its parent as it would for a
  // file.
  EXPECT_EQ(test::RunLogsIn(dir / "card").size(), 1u) << "a folder is its own folder";
  EXPECT_TRUE(test::RunLogsIn(dir.Path()).empty());
}

// A drop of folders that hold no raw file processes nothing and writes no
// run log: only the notes and a summary of zeros.
TEST_F(RunDropTest, FoldersWithoutRawFilesGiveOneLineEach) {
  std::filesystem::create_directory(dir / "empty");
  std::filesystem::create_directory(dir / "folder.zef");  // a folder, whatever its name
  test::WriteText(dir / "folder.zef" / "x.jpg", "x");
  const BatchOutcome outcome = Drop({dir / "empty", dir / "folder.zef"});
  // The summary appears although no file was processed, because the drop was not empty. A drop
  // without any path gives none, as EmptyDropStillEnds shows.
  EXPECT_EQ(view.output,
            "No ZEF/ZEM files were found in the folder " + (dir / "empty").string() + ".\n" +
                "No ZEF/ZEM files were found in the folder " + (dir / "folder.zef").string() +
                ".\n\n-- \nRecovered files :    0.\nUnrecoverable files :    0.\n"
                "Uncorrupted files :    0.");
  EXPECT_FALSE(outcome.endedByDriveFailure || outcome.runLogFailed || outcome.platformFailure ||
               outcome.stopRequested);
  EXPECT_TRUE(test::RunLogsIn(dir / "empty").empty());
  EXPECT_TRUE(rebuilder.calls.empty());
}

// A stop request is met between files: the file in hand is finished, the
// batch ends with its summary and message 113, the log holds the files done
// and the counter counts them.
struct StopCase {
  const char* name;
  // In each row filesDone is stopAfter + 1: a request made at the end of index 1 leaves two files
  // done, and -1 leaves none.
  int stopAfter;  // index of the file whose end sets the request; -1: set before the batch
  std::size_t filesDone;
  Language language;
  const char* completion;
};

// RunDropTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StopTest : public RunDropTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, EndsAfterTheFileInHand) {
  const StopCase& c = GetParam();
  std::vector<std::filesystem::path> paths;
  for (const char* name : {"1.zef", "2.zef", "3.zef"}) {
    test::DamagedLevel1().WriteTo(dir / name);
    paths.push_back(dir / name);
  }
  test::WriteText(environment.counterPlace, "[StatisticsInformation]\nMendora_FixedImageCount=5\n");
  // The row with -1 starts with the request already set, so the batch meets it before its first
  // file.
  std::atomic<bool> stop{c.stopAfter < 0};
  environment.stopRequest = &stop;
  environment.language = c.language;
  // Runs inside the batch, at the file's end event, so the request is set at a known point without
  // a second thread. For -1 no index matches and the flag keeps its starting value.
  view.onFileEnded = [&](const FileReport& report) {
    if (static_cast<int>(report.index) == c.stopAfter) stop = true;
  };

  const BatchOutcome outcome = Drop(paths);
  // Also true when the request comes with the last file: all three are done, yet the batch reports
  // a stop and not a completion.
  EXPECT_TRUE(outcome.stopRequested);
  EXPECT_FALSE(outcome.endedByDriveFailure) << "not the stop of message 110";
  EXPECT_EQ(rebuilder.calls.size(), c.filesDone);
  EXPECT_EQ(outcome.tally.recovered, c.filesDone);
  EXPECT_EQ(view.calls.back(), std::string("end:113:") + c.completion);
  // Compared with the summary of the returned tally, so the figures shown cannot drift from those
  // given to the caller.
  EXPECT_EQ(view.summary, "\n-- \n" + SummaryText(c.language, outcome.tally));
  // The counter starts at 5 and grows by the files done, so AfterTheFirstFile leaves 6 and
  // BeforeTheFirstFile leaves 5.
  if (test::kCounterIsAFile) {
    EXPECT_EQ(test::ReadText(environment.counterPlace),
              "[StatisticsInformation]\nMendora_FixedImageCount=" + std::to_string(5 + c.filesDone) +
                  "\n");
  }
  const std::string log = test::ReadText(dir / "Mendora_20240102030405.log");
  std::size_t blocks = 0;
  // The increment steps past the start of each match; without it find would return the same
  // position for ever.
  for (std::size_t at = 0; (at = log.find("Corrupted. Recovery OK.", at)) != std::string::npos; ++at) {
    ++blocks;
  }
  EXPECT_EQ(blocks, c.filesDone);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StopTest,
    ::testing::Values(
        StopCase{"BeforeTheFirstFile", -1, 0, Language::kEnglish, "The recovery process was stopped."},
        StopCase{"AfterTheFirstFile", 0, 1, Language::kEnglish, "The recovery process was stopped."},
        StopCase{"DuringTheLastFile", 2, 3, Language::kEnglish, "The recovery process was stopped."},
        StopCase{"Japanese", 1, 2, Language::kJapanese, "修復処理を中止しました。"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(RunDropTest, LogHoldsBlocksSeparatedByOneBlankLineInUtf8) {
  // A name that is not valid text: bytes that are not UTF-8 on Linux, an
  // unpaired surrogate on Windows. The log and the lines show U+FFFD.
#if defined(_WIN32)
  const std::filesystem::path bad = dir.Path() / std::wstring(L"bad\xD800.zef");
#else
  const std::filesystem::path bad = dir / "bad\xFF.zef";
#endif
  // Built from UTF-8 text through a path, so the Japanese name is converted to whatever form the
  // platform uses.
  const std::filesystem::path photo = dir.Path() / std::filesystem::path(u8"写真.txt");
  std::filesystem::create_directory(dir / "other");
  test::WriteFileBytes(photo, std::vector<std::uint8_t>{1});
  test::Sound().WriteTo(dir / "other" / "b.ZEM");
  // (Wine keeps its files under Unix names, which cannot hold an unpaired
  // surrogate: there the name is given but the file is missing, and said to
  // be.)
#if defined(_WIN32)
  const std::string badLine = "Checked. Not found. ";
  const std::string badText = "The file or folder does not exist.";
#else
  test::WriteFileBytes(bad, std::vector<std::uint8_t>{1});
  const std::string badLine = "Checked. non-ZEF. ";
  const std::string badText = "Skipped. Unable to open the ZEF/ZEM file.";
#endif
  // Adds an hour while c.zef is being repaired. Its block was already stamped 03:04:09, so the
  // jump shows first in d.txt, one reading later, as 04:04:10.
  rebuilder.onRebuild = [this] { now += 3600; };
  test::DamagedLevel2().WriteTo(dir / "c.zef");
  test::WriteFileBytes(dir / "d.txt", std::vector<std::uint8_t>{1});

  const BatchOutcome outcome =
      Drop({photo, dir / "other" / "b.ZEM", bad, dir / "c.zef", dir / "d.txt"});
  // Five files but a total of three: the two .txt files are skipped without being counted, while
  // the badly named file counts as unrecoverable on either platform.
  EXPECT_EQ(outcome.tally.recovered, 1u);
  EXPECT_EQ(outcome.tally.unrecoverable, 1u);
  EXPECT_EQ(outcome.tally.uncorrupted, 1u);

  // One log, in the folder of the first path; each block stamped when its
  // file began (the rebuild of c.zef takes an hour: d.txt shows it, c.zef not).
  EXPECT_TRUE(test::RunLogsIn(dir / "other").empty());
  // The folder with its separator at the end, as UTF-8. The separator comes from the platform, so
  // one expected text serves both Windows and Linux.
  const std::string d = PathText(dir.Path()) + Utf8Text(NativeView(&kPathSeparator, 1));
  const std::string other = "other" + Utf8Text(NativeView(&kPathSeparator, 1));
  EXPECT_EQ(test::ReadText(dir / "Mendora_20240102030405.log"),
            "\xEF\xBB\xBF"
            "20240102 03:04:06\r\n" + d + "写真.txt\r\nSkiped. non-ZEF. \r\n"
            "\r\n"
            "20240102 03:04:07\r\n" + d + other + "b.ZEM\r\nChecked. Clear. \r\n"
            "\r\n"
            "20240102 03:04:08\r\n" + d + "bad\xEF\xBF\xBD.zef\r\n" + badLine + "\r\n"
            "\r\n"
            "20240102 03:04:09\r\n" + d + "c.zef\r\nCorrupted. Recovery OK. (L2) \r\n" + d +
            "c_recovered.zef\r\n"
            "\r\n"
            "20240102 04:04:10\r\n" + d + "d.txt\r\nSkiped. non-ZEF. \r\n");

  EXPECT_EQ(view.Count("ended:"), 5);
  EXPECT_EQ(view.output,
            "写真.txt\n  : Skipped. The file is not an ZEF/ZEM file.\n"
            "b.ZEM\n  : Skipped. There is no need for the file to be recovered.\n"
            "bad\xEF\xBF\xBD.zef\n  : " + badText + "\n"
            "c.zef\n  : Recovered. [c_recovered.zef]\n"
            "d.txt\n  : Skipped. The file is not an ZEF/ZEM file.\n"
            "\n-- \n"
            "Recovered files :    1.\nUnrecoverable files :    1.\nUncorrupted files :    1.");
}

TEST_F(RunDropTest, MessageOneHundredTenStopsAfterThatFile) {
  const char* names[] = {"1.zef", "2.zef", "3.zef", "4.zef", "5.zef"};
  for (const char* name : names) test::DamagedLevel1().WriteTo(dir / name);
  // Replaces the damaged 2.zef written by the loop, so that the batch has a sound file to count
  // before it meets the failure.
  test::Sound().WriteTo(dir / "2.zef");
  rebuilder.codes["3.zef"] = ResultCode::kIfd1;
  // Makes the scripted failure count as one of the output's drive. This is what turns it into
  // message 110; the code alone would fail only that file.
  rebuilder.failAtDestination = true;
  std::vector<std::filesystem::path> paths;
  for (const char* name : names) paths.push_back(dir / name);

  const BatchOutcome outcome = Drop(paths);
  EXPECT_TRUE(outcome.endedByDriveFailure);
  EXPECT_EQ(outcome.worst, Severity::kDriveFailure);
  EXPECT_EQ(outcome.tally.recovered, 1u);
  EXPECT_EQ(outcome.tally.uncorrupted, 1u);
  EXPECT_EQ(outcome.tally.unrecoverable, 0u) << "110 is not counted";
  // Four files would mean the batch went on. The two calls are for 1.zef and 3.zef, because a
  // sound file like 2.zef is never handed to the rebuilder.
  ASSERT_EQ(rebuilder.calls.size(), 2u) << "files four and five are not touched";
  EXPECT_EQ(rebuilder.calls[1].source, dir / "3.zef");

  EXPECT_EQ(view.output.find("4.zef"), std::string::npos);
  EXPECT_NE(view.output.find("3.zef\n  : Unable to open the file in the corresponding drive.\n"
                             "\n-- \nRecovered files :    1.\nUnrecoverable files :    0.\n"
                             "Uncorrupted files :    1."),
            std::string::npos);
  const std::string log = test::ReadText(dir / "Mendora_20240102030405.log");
  EXPECT_NE(log.find("Recovery error. (10000006)\r\n"), std::string::npos);
  // The ending is 30 characters long: 26 of text and two line breaks of two each. Nothing may
  // follow it in the log.
  EXPECT_EQ(log.substr(log.size() - 30), "\r\nRecovery error. (10000006)\r\n");
  EXPECT_EQ(log.find("4.zef"), std::string::npos);
  EXPECT_EQ(view.calls.back(), kDriveStopped) << "a batch cut short never says it completed";
}

// What the source holds fails that file alone, whichever step finds it: the
// files after it are repaired as if it were not there.
TEST_F(RunDropTest, ASourceThatCannotBeRepairedFailsThatFileAlone) {
  const char* names[] = {"1.zef", "2.zef", "3.zef"};
  for (const char* name : names) test::DamagedLevel1().WriteTo(dir / name);
  // failAtDestination stays off here, so the failure is put down to the source. The logged code is
  // of the same form as in the drive failure above, which shows that the code does not decide
  // whether the batch goes on.
  rebuilder.codes["2.zef"] = ResultCode::kMakerNote;

  const BatchOutcome outcome = Drop({dir / "1.zef", dir / "2.zef", dir / "3.zef"});
  EXPECT_FALSE(outcome.endedByDriveFailure);
  EXPECT_EQ(outcome.worst, Severity::kProblem);
  EXPECT_EQ(outcome.tally.recovered, 2u);
  EXPECT_EQ(outcome.tally.unrecoverable, 1u);
  // The third call proves that 3.zef was still repaired after 2.zef had failed.
  ASSERT_EQ(rebuilder.calls.size(), 3u);
  EXPECT_NE(view.output.find("2.zef\n  : Error: Unable to recover the corrupted file.\n"),
            std::string::npos)
      << view.output;
  const std::string log = test::ReadText(dir / "Mendora_20240102030405.log");
  EXPECT_NE(log.find("2.zef\r\nRecovery error. (10000004)\r\n"), std::string::npos) << log;
  EXPECT_EQ(view.calls.back(), kCompleted);
}

TEST_F(RunDropTest, RunLogThatCannotBeCreatedProcessesNothing) {
  test::DamagedLevel1().WriteTo(dir / "b.zef");
  // A known starting value, so that a change to the counter would show even though no file is
  // repaired.
  test::WriteText(environment.counterPlace,
                  "[StatisticsInformation]\nMendora_FixedImageCount=5\n");
  // The first file's folder, where the log goes, holds a folder under the
  // log's name.
  std::filesystem::create_directories(dir / "sub" / "Mendora_20240102030405.log");
  test::DamagedLevel1().WriteTo(dir / "sub" / "a.zef");
  const BatchOutcome outcome = Drop({dir / "sub" / "a.zef", dir / "b.zef"});

  EXPECT_TRUE(outcome.runLogFailed);
  // There is no "started" event and no file event: the log is opened first, and without it the
  // batch goes straight to its ending.
  const std::vector<std::string> expected = {
      "logfail:Unable to open the file in the corresponding drive.", kDriveStopped};
  EXPECT_EQ(view.calls, expected);
  EXPECT_TRUE(rebuilder.calls.empty());
  EXPECT_TRUE(test::RunLogsIn(dir.Path()).empty()) << "not even in the second file's folder";
  EXPECT_EQ(test::ReadText(environment.counterPlace),
            "[StatisticsInformation]\nMendora_FixedImageCount=5\n");
}

TEST_F(RunDropTest, EmptyDropStillEnds) {
  // With no paths there is nothing to start, no log and no summary, but the view still gets its
  // closing call and can leave its busy state.
  Drop({});
  const std::vector<std::string> expected = {kCompleted};
  EXPECT_EQ(view.calls, expected);
  EXPECT_EQ(view.summary, "");
}

TEST_F(RunDropTest, BadInputsAreReportedAndNothingButTheLogIsWritten) {
  test::WriteFileBytes(dir / "empty.zef", std::vector<std::uint8_t>{});
  // Seven bytes are one short of the eight-byte TIFF header.
  TiffBuilder().Truncate(7).WriteTo(dir / "seven.zef");
  test::DamagedLevel1().Truncate(30).WriteTo(dir / "cut.zef");  // inside IFD0, before tag 34665
  std::vector<std::filesystem::path> paths = {dir / "empty.zef", dir / "seven.zef",
                                              dir / "cut.zef"};
  // Opening a pipe for reading normally waits for a writer, so a batch that treated it as a plain
  // file could hang here. It joins the drop only where the platform can create one.
  if (test::MakeFifo(dir / "pipe.zef")) paths.push_back(dir / "pipe.zef");
  if (test::PermissionsLockFiles()) {
    test::DamagedLevel1().WriteTo(dir / "locked.zef");
    // The permissions go after the content is written, since the file could not be filled once
    // locked.
    std::filesystem::permissions(dir / "locked.zef", std::filesystem::perms::none);
    paths.push_back(dir / "locked.zef");
  }
  // Taken when all the inputs exist; the log is the one name that may be added to it.
  const auto before = dir.List();

  const BatchOutcome outcome = Drop(paths);
  // Each of these counts as a failure, unlike a file whose name is not a raw one, which is left
  // out of the tally.
  EXPECT_EQ(outcome.tally.unrecoverable, paths.size());
  EXPECT_EQ(outcome.tally.recovered + outcome.tally.uncorrupted, 0u);
  EXPECT_TRUE(rebuilder.calls.empty());
  for (const auto& path : paths) {
    EXPECT_NE(view.output.find(path.filename().string() +
                               "\n  : Skipped. Unable to open the ZEF/ZEM file.\n"),
              std::string::npos)
        << path;
  }
  auto after = dir.List();
  std::vector<std::string> expected = before;
  expected.push_back("Mendora_20240102030405.log");
  // List gives its names in sorted order, so the log's name has to be moved to its place before
  // the comparison.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(after, expected);
}

// A mistyped name or an unmounted card is said not to exist, whatever its
// extension, and counts as a failure; a batch in which no given path exists
// writes no run log at all, and otherwise the log goes beside the first path
// that exists.
TEST_F(RunDropTest, PathsThatNameNothingAreSaidNotToExist) {
  std::filesystem::create_directories(dir / "card");
  test::Sound().WriteTo(dir / "card" / "a.zef");
  // Three ways to be missing: a raw name in a folder that exists, a name without an extension, and
  // a path whose folder is missing too.
  const std::filesystem::path gone[] = {dir / "gone.zef", dir / "typo", dir / "nope" / "x.zef"};
  // A link to nothing names nothing too.
  if (test::kHasSymbolicLinks) std::filesystem::create_symlink(dir / "nowhere", dir / "dangling.zef");
  const auto before = dir.List();

  for (const bool withPresentFile : {false, true}) {
    SCOPED_TRACE(withPresentFile ? "with a file that is there" : "only missing paths");
    // FakeView gathers its output, so without a fresh one the second round could pass on text from
    // the first.
    view = FakeView();
    std::vector<std::filesystem::path> paths(std::begin(gone), std::end(gone));
    if (test::kHasSymbolicLinks) paths.push_back(dir / "dangling.zef");
    // Put last on purpose: the log must pass over the missing paths before it and go to card, the
    // folder of the first path that exists.
    if (withPresentFile) paths.push_back(dir / "card" / "a.zef");

    const BatchOutcome outcome = Drop(paths);
    // The present file is at the end, so the first paths up to this count are exactly the missing
    // ones, and the loop below relies on that.
    const auto missing = static_cast<std::uint32_t>(withPresentFile ? paths.size() - 1 : paths.size());
    EXPECT_EQ(outcome.tally.unrecoverable, missing);
    EXPECT_EQ(outcome.tally.uncorrupted, withPresentFile ? 1u : 0u);
    EXPECT_EQ(outcome.worst, Severity::kProblem);
    for (std::size_t i = 0; i < missing; ++i) {
      EXPECT_NE(view.output.find(paths[i].filename().string() +
                                 "\n  : The file or folder does not exist.\n"),
                std::string::npos)
          << paths[i];
    }
    // Holds in both rounds, because the second round's log goes into card and this list shows only
    // the top folder.
    EXPECT_EQ(dir.List(), before) << "no run log beside a path that names nothing";
    EXPECT_EQ(test::RunLogsIn(dir / "card").size(), withPresentFile ? 1u : 0u);
  }
  // The first round wrote no log, so the one found here belongs to the second, and it records the
  // missing paths as well.
  const std::string log = test::ReadText(test::RunLogsIn(dir / "card").at(0));
  EXPECT_NE(log.find("gone.zef\r\nChecked. Not found. \r\n"), std::string::npos) << log;
}

TEST_F(RunDropTest, SummaryIsRightAlignedInFourCharacters) {
  BatchTally tally;
  tally.recovered = 2;
  tally.uncorrupted = 12;
  EXPECT_EQ(SummaryText(Language::kEnglish, tally),
            "Recovered files :    2.\nUnrecoverable files :    0.\nUncorrupted files :   12.");
  // Four is a least width, not a limit: 1234 fills it exactly, 12345 takes five characters and is
  // not cut, and 7 gets three spaces before it.
  tally = {1234, 12345, 7};
  EXPECT_EQ(SummaryText(Language::kEnglish, tally),
            "Recovered files :  1234.\nUnrecoverable files :  12345.\nUncorrupted files :    7.");
  tally = {2, 0, 12};
  EXPECT_EQ(SummaryText(Language::kJapanese, tally),
            "修復に成功したファイルの数\t\t   2\n修復できなかったファイルの数\t\t   0\n"
            "修復の必要がなかったファイルの数\t  12");
}

TEST_F(RunDropTest, JapaneseTexts) {
  environment.language = Language::kJapanese;
  test::DamagedLevel1().WriteTo(dir / "a.zef");
  Drop({dir / "a.zef"});
  EXPECT_EQ(view.output,
            "a.zef\n  : 修復済み。 [a_recovered.zef]\n\n-- \n"
            "修復に成功したファイルの数\t\t   1\n修復できなかったファイルの数\t\t   0\n"
            "修復の必要がなかったファイルの数\t   0");
  // The language changes the text only; the message number is still 109.
  EXPECT_EQ(view.calls.back(), "end:109:修復処理を完了しました。");
}

// Each file's reason in a Japanese batch: in English as it always was (what
// the run log and --json show), and in Japanese beside it, whether it is a
// reason of the triage, of the probe, of a rebuild with the JPEG library's
// words, or the findings of a damaged file; the same for a check.
TEST_F(RunDropTest, EachReasonAlsoInTheBatchsLanguage) {
  environment.language = Language::kJapanese;
  const std::string withWords =
      ReasonIdText(Language::kEnglish, ReasonId::kPreviewUndecodableWords, "Bogus marker length");
  rebuilder.failure = withWords;
  rebuilder.codes["refused.zef"] = ResultCode::kThumbnailFailed;
  test::DamagedLevel1().WriteTo(dir / "refused.zef");
  test::WriteText(dir / "short.zef", "II");
  test::WriteFileBytes(dir / "cut.zef", test::SoundZefWithPreview(test::JpegDamage::kNoEoi));
  test::WriteText(dir / "c.txt", "x");
  Drop({dir / "refused.zef", dir / "short.zef", dir / "cut.zef", dir / "c.txt", dir / "gone.zef"});

  const struct {
    std::string_view reason;
    std::string_view reasonText;
  } rows[] = {
      {withWords, "プレビューをデコードしてサムネイルを作ることができません (Bogus marker length)"},
      {"the file is shorter than 8 bytes", "ファイルが8バイト未満です"},
      {"The preview JPEG has no EOI marker.", "プレビューJPEGにEOIマーカーがありません。"},
      {kReasonNotZefZemName, "名前が .zef または .zem で終わっていません"},
      {kReasonPathMissing, "このパスには何もありません"},
  };
  ASSERT_EQ(view.reports.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(PathText(view.reports[i].path));
    EXPECT_EQ(view.reports[i].reason, rows[i].reason);
    EXPECT_EQ(view.reports[i].reasonText, rows[i].reasonText);
  }

  for (const Language language : {Language::kEnglish, Language::kJapanese}) {
    const FileReport level1 = CheckDroppedFile(language, dir / "refused.zef");
    EXPECT_EQ(level1.reason, kReasonLevel1);
    EXPECT_EQ(level1.reasonText, ReasonIdText(language, ReasonId::kLevel1));
    const FileReport cut = CheckDroppedFile(language, dir / "cut.zef");
    EXPECT_EQ(cut.reason, "The preview JPEG has no EOI marker.");
    EXPECT_EQ(cut.reasonText, cut.findingTexts.at(0));
  }
}

TEST_F(RunDropTest, FailedLogWriteEndsTheBatchWithAnErrorBox) {
  for (const char* name : {"1.zef", "2.zef", "3.zef"}) test::DamagedLevel1().WriteTo(dir / name);
  test::WriteText(environment.counterPlace,
                  "[StatisticsInformation]\nMendora_FixedImageCount=5\n");
  // Writes (the byte-order mark, written before the log has its name, is
  // spared): block 1, then block 2 (with the blank line before it) fails.
  // The counter's update (through a hidden ".tmp" file) is spared.
  test::FaultyDisk failing({test::FaultKind::kIoErrorCall, 2}, ".tmp");
  BatchOutcome outcome;
  {
    // Put in place only after the files and the counter exist, so that the writes counted by the
    // fault are those of the batch.
    ScopedWriteHooks hooks(failing);
    outcome = Drop({dir / "1.zef", dir / "2.zef", dir / "3.zef"});
  }
  EXPECT_TRUE(outcome.platformFailure);
  // 2.zef was repaired before its log block failed, so the rebuilder has two calls while the tally
  // below has only one recovered file.
  EXPECT_EQ(rebuilder.calls.size(), 2u) << "the third file is never reached";
  EXPECT_EQ(outcome.tally.recovered, 1u);

  ASSERT_GE(view.calls.size(), 4u);
  const auto error = std::find_if(view.calls.begin(), view.calls.end(),
                                  [](const std::string& c) { return c.rfind("failed:", 0) == 0; });
  // Must end the test when no error was found, because the iterator is dereferenced next.
  ASSERT_NE(error, view.calls.end());
  EXPECT_EQ(*error, "failed:Unable to write the run log " +
                        PathText(dir / "Mendora_20240102030405.log") + ".");
  // Everything after the error. Only the closing call may follow, so no further file event can
  // slip in.
  const std::vector<std::string> tail(error + 1, view.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{kStopped})) << "never said to be completed";
  EXPECT_EQ(view.summary, "") << "no summary after a failure";
  // The counter still advances by the files repaired before the failure.
  if (test::kCounterIsAFile) {
    // From 5 to 6: just 1.zef counts, the file whose log block was written.
    EXPECT_EQ(test::ReadText(environment.counterPlace),
              "[StatisticsInformation]\nMendora_FixedImageCount=6\n");
  }
}

TEST_F(RunDropTest, OutOfMemoryEndsTheBatchWithAnErrorBox) {
  test::DamagedLevel1().WriteTo(dir / "a.zef");
  // Thrown from inside the repair, in the middle of a file. RunDrop has to turn it into an error
  // for the view and return, not let it reach the caller.
  rebuilder.onRebuild = [] { throw std::bad_alloc(); };
  const BatchOutcome outcome = Drop({dir / "a.zef"});
  EXPECT_TRUE(outcome.platformFailure);
  EXPECT_EQ(view.Count("failed:Out of memory"), 1);
  EXPECT_EQ(view.calls.back(), kStopped);
  // The error comes immediately before the closing call, so the user learns the cause before the
  // batch is said to have stopped.
  EXPECT_EQ(view.calls[view.calls.size() - 2], "failed:Out of memory: the batch was stopped.");
}

TEST_F(RunDropTest, RepairedFilesAreAddedToTheCounter) {
  if (!test::kCounterIsAFile) GTEST_SKIP() << "the registry counter: tests/io, tests/cli";
  for (const char* name : {"1.zef", "2.zef", "3.zef"}) test::DamagedLevel1().WriteTo(dir / name);
  // One of the three files fails, so the counter goes up by two, from 40 to 42.
  rebuilder.codes["2.zef"] = ResultCode::kNoLayout;
  test::WriteText(environment.counterPlace,
                  "[StatisticsInformation]\r\nMendora_FixedImageCount=40\r\n");
  Drop({dir / "1.zef", dir / "2.zef", dir / "3.zef"});
  // The whole file is compared, so the update must also keep the CRLF line ends it found.
  EXPECT_EQ(test::ReadText(environment.counterPlace),
            "[StatisticsInformation]\r\nMendora_FixedImageCount=42\r\n");
}

TEST_F(RunDropTest, LibraryRebuilderIsUsedWithoutAnInjectedOne) {
  // A null rebuilder makes RunDrop use the library's own repair, so this test depends on what that
  // repair says and not on a script.
  environment.rebuilder = nullptr;
  test::DamagedLevel1().WriteTo(dir / "a.zef");
  const BatchOutcome outcome = Drop({dir / "a.zef"});
  // The real rebuild plans this bare candidate and refuses it, saying why; the
  // source is never touched and nothing but the log is written.
  EXPECT_EQ(outcome.tally.unrecoverable, 1u);
  EXPECT_EQ(outcome.tally.recovered + outcome.tally.uncorrupted, 0u);
  EXPECT_FALSE(outcome.endedByDriveFailure);
  ASSERT_EQ(view.reports.size(), 1u);
  EXPECT_EQ(view.reports[0].message, MessageId::kUnrecoverable);
  EXPECT_EQ(view.reports[0].loggedCode, 0x30000001u);
  EXPECT_EQ(view.reports[0].reason, "IFD0 has no PrintIM entry");
  // Building the same recipe again gives the same bytes, so it serves as the record of what the
  // source held.
  EXPECT_EQ(test::ReadFileBytes(dir / "a.zef"), test::DamagedLevel1().Build());
  // The list also shows that no output or temporary file is left, and no counter file, since
  // nothing was repaired.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"Mendora_20240102030405.log", "a.zef"}));
}

}  // namespace
}  // namespace mendora
