#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include <gtest/gtest.h>

#include "batch/Batch.h"
#include "batch/BatchRun.h"
#include "io/WriteHooks.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/FaultyDisk.h"

namespace mendora {
namespace {

using test::FakeView;
using test::ScriptedRebuilder;
using test::TempDir;
using test::TiffBuilder;

constexpr const char* kCompleted = "info:Mendora:The recovery process has been completed.";

class RunDropTest : public ::testing::Test {
 protected:
  RunDropTest() {
    environment.rebuilder = &rebuilder;
    environment.clock = test::SteppingClock(&now);
    // A counter file that must not change unless a test wants it to.
    environment.counterFile = dir / "QLV.conf";
  }

  BatchOutcome Drop(const std::vector<std::filesystem::path>& paths) {
    return RunDrop(paths, view, environment);
  }

  test::UtcTimeZone utc;
  TempDir dir;
  std::time_t now = 0;
  ScriptedRebuilder rebuilder;
  BatchEnvironment environment;
  FakeView view;
};

TEST_F(RunDropTest, OneFileFromStartToCompletionBox) {
  test::DamagedLevel1().WriteTo(dir / "a.zef");
  const BatchOutcome outcome = Drop({dir / "a.zef"});

  const std::string fileLines = "a.zef\n  : Recovered. [a_recovered.zef]\n";
  const std::string summary =
      "\n-- \nRecovered files :    1.\nUnrecoverable files :    0.\nUncorrupted files :    0.";
  const std::vector<std::string> expected = {
      "close:off", "busy:on", "set:", "append:" + fileLines, "append:" + summary,
      "set:" + fileLines + summary, "scroll", "close:on", "busy:off", kCompleted};
  EXPECT_EQ(view.calls, expected) << "no pause after the first file";
  EXPECT_EQ(outcome.tally.recovered, 1u);
  EXPECT_FALSE(outcome.stopped || outcome.runLogFailed || outcome.platformFailure);

  EXPECT_EQ(test::ReadText(dir / "Mendora_20240102030405.log"),
            "\xEF\xBB\xBF"
            "20240102 03:04:06\r\n" +
                (dir / "a.zef").string() + "\r\nCorrupted. Recovery OK. (L1) \r\n" +
                (dir / "a_recovered.zef").string() + "\r\n");
}

TEST_F(RunDropTest, LogHoldsBlocksSeparatedByOneBlankLineInUtf8) {
  std::filesystem::create_directory(dir / "other");
  test::WriteFileBytes(dir / "写真.txt", std::vector<std::uint8_t>{1});
  test::Sound().WriteTo(dir / "other" / "b.ZEM");
  test::WriteFileBytes(dir / "bad\xFF.zef", std::vector<std::uint8_t>{1});
  rebuilder.onRebuild = [this] { now += 3600; };
  test::DamagedLevel2().WriteTo(dir / "c.zef");
  test::WriteFileBytes(dir / "d.txt", std::vector<std::uint8_t>{1});

  const BatchOutcome outcome = Drop(
      {dir / "写真.txt", dir / "other" / "b.ZEM", dir / "bad\xFF.zef", dir / "c.zef", dir / "d.txt"});
  EXPECT_EQ(outcome.tally.recovered, 1u);
  EXPECT_EQ(outcome.tally.unrecoverable, 1u);
  EXPECT_EQ(outcome.tally.uncorrupted, 1u);

  // One log, in the folder of the first path; each block stamped when its
  // file began (the rebuild of c.zef takes an hour: d.txt shows it, c.zef not).
  EXPECT_TRUE(test::RunLogsIn(dir / "other").empty());
  const std::string d = dir.Path().string();
  EXPECT_EQ(test::ReadText(dir / "Mendora_20240102030405.log"),
            "\xEF\xBB\xBF"
            "20240102 03:04:06\r\n" + d + "/写真.txt\r\nSkiped. non-ZEF. \r\n"
            "\r\n"
            "20240102 03:04:07\r\n" + d + "/other/b.ZEM\r\nChecked. Clear. \r\n"
            "\r\n"
            "20240102 03:04:08\r\n" + d + "/bad\xEF\xBF\xBD.zef\r\nChecked. non-ZEF. \r\n"
            "\r\n"
            "20240102 03:04:09\r\n" + d + "/c.zef\r\nCorrupted. Recovery OK. (L2) \r\n" + d +
            "/c_recovered.zef\r\n"
            "\r\n"
            "20240102 04:04:10\r\n" + d + "/d.txt\r\nSkiped. non-ZEF. \r\n");

  EXPECT_EQ(view.Count("pause"), 4) << "after every file but the first";
  EXPECT_EQ(view.output,
            "写真.txt\n  : Skipped. The file is not an ZEF/ZEM file.\n"
            "b.ZEM\n  : Skipped. There is no need for the file to be recovered.\n"
            "bad\xEF\xBF\xBD.zef\n  : Skipped. Unable to open the ZEF/ZEM file.\n"
            "c.zef\n  : Recovered. [c_recovered.zef]\n"
            "d.txt\n  : Skipped. The file is not an ZEF/ZEM file.\n"
            "\n-- \n"
            "Recovered files :    1.\nUnrecoverable files :    1.\nUncorrupted files :    1.");
}

TEST_F(RunDropTest, MessageOneHundredTenStopsAfterThatFile) {
  const char* names[] = {"1.zef", "2.zef", "3.zef", "4.zef", "5.zef"};
  for (const char* name : names) test::DamagedLevel1().WriteTo(dir / name);
  test::Sound().WriteTo(dir / "2.zef");
  rebuilder.codes["3.zef"] = 0x10000006;
  std::vector<std::filesystem::path> paths;
  for (const char* name : names) paths.push_back(dir / name);

  const BatchOutcome outcome = Drop(paths);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(outcome.tally.recovered, 1u);
  EXPECT_EQ(outcome.tally.uncorrupted, 1u);
  EXPECT_EQ(outcome.tally.unrecoverable, 0u) << "110 is not counted";
  ASSERT_EQ(rebuilder.calls.size(), 2u) << "files four and five are not touched";
  EXPECT_EQ(rebuilder.calls[1].source, dir / "3.zef");

  EXPECT_EQ(view.output.find("4.zef"), std::string::npos);
  EXPECT_NE(view.output.find("3.zef\n  : Unable to open the file in the corresponding drive.\n"
                             "\n-- \nRecovered files :    1.\nUnrecoverable files :    0.\n"
                             "Uncorrupted files :    1."),
            std::string::npos);
  const std::string log = test::ReadText(dir / "Mendora_20240102030405.log");
  EXPECT_NE(log.find("Recovery error. (10000006)\r\n"), std::string::npos);
  EXPECT_EQ(log.substr(log.size() - 30), "\r\nRecovery error. (10000006)\r\n");
  EXPECT_EQ(log.find("4.zef"), std::string::npos);
  EXPECT_EQ(view.calls.back(), kCompleted);
}

TEST_F(RunDropTest, RunLogThatCannotBeCreatedProcessesNothing) {
  test::DamagedLevel1().WriteTo(dir / "b.zef");
  test::WriteText(environment.counterFile,
                  "[StatisticsInformation]\nMendora_FixedImageCount=5\n");
  const BatchOutcome outcome = Drop({dir / "missing" / "a.zef", dir / "b.zef"});

  EXPECT_TRUE(outcome.runLogFailed);
  const std::vector<std::string> expected = {
      "close:off", "busy:on", "set:Unable to open the file in the corresponding drive.",
      "close:on", "busy:off", kCompleted};
  EXPECT_EQ(view.calls, expected);
  EXPECT_TRUE(rebuilder.calls.empty());
  EXPECT_TRUE(test::RunLogsIn(dir.Path()).empty()) << "not even in the second file's folder";
  EXPECT_EQ(test::ReadText(environment.counterFile),
            "[StatisticsInformation]\nMendora_FixedImageCount=5\n");
}

TEST_F(RunDropTest, EmptyDropStillShowsTheCompletionBox) {
  Drop({});
  const std::vector<std::string> expected = {"close:off", "busy:on", "close:on", "busy:off",
                                             kCompleted};
  EXPECT_EQ(view.calls, expected);
}

TEST_F(RunDropTest, BadInputsAreReportedAndNothingButTheLogIsWritten) {
  test::WriteFileBytes(dir / "empty.zef", std::vector<std::uint8_t>{});
  TiffBuilder().Truncate(7).WriteTo(dir / "seven.zef");
  test::DamagedLevel1().Truncate(30).WriteTo(dir / "cut.zef");  // inside IFD0, before tag 34665
  std::filesystem::create_directory(dir / "folder.zef");
  ASSERT_EQ(::mkfifo((dir / "pipe.zef").c_str(), 0600), 0);
  std::vector<std::filesystem::path> paths = {dir / "empty.zef", dir / "seven.zef",
                                              dir / "cut.zef",   dir / "folder.zef",
                                              dir / "gone.zef",  dir / "pipe.zef"};
  if (::geteuid() != 0) {  // root reads every file
    test::DamagedLevel1().WriteTo(dir / "locked.zef");
    std::filesystem::permissions(dir / "locked.zef", std::filesystem::perms::none);
    paths.push_back(dir / "locked.zef");
  }
  const auto before = dir.List();

  const BatchOutcome outcome = Drop(paths);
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
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(after, expected);
}

TEST_F(RunDropTest, SummaryIsRightAlignedInFourCharacters) {
  BatchTally tally;
  tally.recovered = 2;
  tally.uncorrupted = 12;
  EXPECT_EQ(SummaryText(Language::kEnglish, tally),
            "Recovered files :    2.\nUnrecoverable files :    0.\nUncorrupted files :   12.");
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
  EXPECT_EQ(view.calls.back(), "info:Mendora:修復処理を完了しました。");
}

TEST_F(RunDropTest, FailedLogWriteEndsTheBatchWithAnErrorBox) {
  for (const char* name : {"1.zef", "2.zef", "3.zef"}) test::DamagedLevel1().WriteTo(dir / name);
  test::WriteText(environment.counterFile,
                  "[StatisticsInformation]\nMendora_FixedImageCount=5\n");
  // Writes: the byte-order mark, block 1, the blank line, then block 2 fails.
  // The counter's update (through a hidden ".tmp" file) is spared.
  test::FaultyDisk failing({test::FaultKind::kIoErrorCall, 4}, ".tmp");
  BatchOutcome outcome;
  {
    ScopedWriteHooks hooks(failing);
    outcome = Drop({dir / "1.zef", dir / "2.zef", dir / "3.zef"});
  }
  EXPECT_TRUE(outcome.platformFailure);
  EXPECT_EQ(rebuilder.calls.size(), 2u) << "the third file is never reached";
  EXPECT_EQ(outcome.tally.recovered, 1u);

  ASSERT_GE(view.calls.size(), 4u);
  const auto error = std::find_if(view.calls.begin(), view.calls.end(),
                                  [](const std::string& c) { return c.rfind("error:", 0) == 0; });
  ASSERT_NE(error, view.calls.end());
  EXPECT_EQ(*error, "error:Mendora:Unable to write the run log " +
                        (dir / "Mendora_20240102030405.log").string() + ".");
  const std::vector<std::string> tail(error + 1, view.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"close:on", "busy:off", kCompleted}));
  EXPECT_EQ(view.Count("scroll"), 0) << "no summary after a failure";
  // The counter still advances by the files repaired before the failure.
  EXPECT_EQ(test::ReadText(environment.counterFile),
            "[StatisticsInformation]\nMendora_FixedImageCount=6\n");
}

TEST_F(RunDropTest, OutOfMemoryEndsTheBatchWithAnErrorBox) {
  test::DamagedLevel1().WriteTo(dir / "a.zef");
  rebuilder.onRebuild = [] { throw std::bad_alloc(); };
  const BatchOutcome outcome = Drop({dir / "a.zef"});
  EXPECT_TRUE(outcome.platformFailure);
  EXPECT_EQ(view.Count("error:Mendora:Out of memory"), 1);
  EXPECT_EQ(view.calls.back(), kCompleted);
  EXPECT_EQ(view.calls[view.calls.size() - 3], "close:on");
}

TEST_F(RunDropTest, RepairedFilesAreAddedToTheCounter) {
  for (const char* name : {"1.zef", "2.zef", "3.zef"}) test::DamagedLevel1().WriteTo(dir / name);
  rebuilder.codes["2.zef"] = 1;
  test::WriteText(environment.counterFile,
                  "[StatisticsInformation]\r\nMendora_FixedImageCount=40\r\n");
  Drop({dir / "1.zef", dir / "2.zef", dir / "3.zef"});
  EXPECT_EQ(test::ReadText(environment.counterFile),
            "[StatisticsInformation]\r\nMendora_FixedImageCount=42\r\n");
}

TEST_F(RunDropTest, LibraryRebuilderIsUsedWithoutAnInjectedOne) {
  environment.rebuilder = nullptr;
  test::DamagedLevel1().WriteTo(dir / "a.zef");
  const BatchOutcome outcome = Drop({dir / "a.zef"});
  // Whatever the rebuild makes of this tiny file, the batch reports it and
  // never touches the source.
  EXPECT_EQ(outcome.tally.recovered + outcome.tally.unrecoverable + (outcome.stopped ? 1u : 0u), 1u);
  EXPECT_EQ(test::ReadFileBytes(dir / "a.zef"), test::DamagedLevel1().Build());
}

}  // namespace
}  // namespace mendora
