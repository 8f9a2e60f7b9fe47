// A batch whose repaired copies go into a folder of their own: the copies
// under the same folders as their originals under each given folder, a file
// given by name straight into it, the run log there, the folder and the
// folders in it made as needed; a write-protected card is only read.

#include <gtest/gtest.h>

#include "batch/Batch.h"
#include "batch/OutcomeReason.h"
#include "tests/batch/BatchTestSupport.h"

namespace mendora {
namespace {

namespace fs = std::filesystem;
using test::FakeView;
using test::ScriptedRebuilder;
using test::TempDir;

class OutputFolderTest : public ::testing::Test {
 protected:
  OutputFolderTest() {
    environment.rebuilder = &rebuilder;
    environment.clock = test::SteppingClock(&now);
    environment.counterPlace = dir / "QLV.conf";
    environment.choices.outputFolder = out;
  }

  BatchOutcome Drop(const std::vector<fs::path>& paths) { return RunDrop(paths, view, environment); }

  test::UtcTimeZone utc;
  TempDir dir;
  const fs::path out = dir / "rescued" / "card1";  // neither level stands yet
  std::time_t now = 0;
  ScriptedRebuilder rebuilder;
  BatchEnvironment environment;
  FakeView view;
};

TEST_F(OutputFolderTest, CopiesMirrorTheCardAndTheLogGoesWithThem) {
  fs::create_directories(dir / "card/DCIM/100TWICK");
  fs::create_directories(dir / "card/DCIM/101TWICK");
  fs::create_directory(dir / "loose");
  test::DamagedLevel1().WriteTo(dir / "card/DCIM/100TWICK/a.zef");
  test::DamagedLevel2().WriteTo(dir / "card/DCIM/100TWICK/b.ZEM");
  test::Sound().WriteTo(dir / "card/DCIM/101TWICK/s.zef");
  test::DamagedLevel1().WriteTo(dir / "card/top.zef");
  test::DamagedLevel1().WriteTo(dir / "loose/c.zef");
  // A write-protected card: nothing of it may need writing.
  const bool locked = test::PermissionsLockFiles();
  const auto protect = [&](fs::perms perms) {
    for (const char* folder : {"card/DCIM/100TWICK", "card/DCIM/101TWICK", "card/DCIM", "card", "loose"}) {
      fs::permissions(dir / folder, perms);
    }
  };
  if (locked) protect(fs::perms::owner_read | fs::perms::owner_exec);
  const BatchOutcome outcome = Drop({dir / "card", dir / "loose/c.zef"});
  if (locked) protect(fs::perms::owner_all);

  EXPECT_EQ(outcome.tally.recovered, 4u);
  EXPECT_EQ(outcome.tally.uncorrupted, 1u);
  EXPECT_FALSE(outcome.runLogFailed || outcome.endedByDriveFailure);
  const fs::path copies[] = {out / "DCIM/100TWICK/a_recovered.zef",
                             out / "DCIM/100TWICK/b_recovered.ZEM", out / "top_recovered.zef",
                             out / "c_recovered.zef"};
  ASSERT_EQ(rebuilder.calls.size(), std::size(copies));
  for (std::size_t i = 0; i < std::size(copies); ++i) {
    SCOPED_TRACE(copies[i].string());
    EXPECT_EQ(rebuilder.calls[i].output, copies[i]);
    EXPECT_TRUE(fs::is_regular_file(copies[i]));
  }
  EXPECT_FALSE(fs::exists(out / "DCIM/101TWICK")) << "no folder for a file that needs no copy";
  ASSERT_EQ(view.reports.size(), 5u);
  EXPECT_EQ(view.reports[0].output, copies[0]);
  EXPECT_EQ(view.reports[0].text, "Recovered. [a_recovered.zef]");

  EXPECT_EQ(view.startLog, out / "Mendora_20240102030405.log");
  EXPECT_EQ(view.endLog, view.startLog);
  const std::string log = test::ReadText(view.endLog);
  EXPECT_NE(log.find((dir / "card" / "top.zef").string() + "\r\nCorrupted. Recovery OK. (L1) \r\n" +
                     copies[2].string() + "\r\n"),
            std::string::npos);
  EXPECT_TRUE(test::RunLogsIn(dir / "card").empty());
  EXPECT_TRUE(test::RunLogsIn(dir / "loose").empty());
  EXPECT_EQ(test::ReadFileBytes(dir / "card/top.zef"), test::DamagedLevel1().Build());
}

// The next free name is chosen among the names in the output folder.
TEST_F(OutputFolderTest, NamesTakenInTheOutputFolderMoveOn) {
  test::DamagedLevel1().WriteTo(dir / "a.zef");
  fs::create_directories(out);
  test::WriteText(out / "a_recovered.zef", "taken");
  Drop({dir / "a.zef"});
  ASSERT_EQ(rebuilder.calls.size(), 1u);
  EXPECT_EQ(rebuilder.calls[0].output, out / "a_recovered(1).zef");
  EXPECT_FALSE(fs::exists(dir / "a_recovered.zef"));
}

// An output folder that cannot be made fails as a run log that cannot be
// created does: message 110, nothing processed.
TEST_F(OutputFolderTest, OutputFolderThatCannotBeMadeProcessesNothing) {
  test::DamagedLevel1().WriteTo(dir / "a.zef");
  test::WriteText(dir / "rescued", "a file in the way");
  const BatchOutcome outcome = Drop({dir / "a.zef"});
  EXPECT_TRUE(outcome.runLogFailed);
  EXPECT_EQ(view.calls, (std::vector<std::string>{
                            "logfail:Unable to open the file in the corresponding drive.",
                            "end:149:The recovery process was stopped: a file could not be written to the drive."}));
  EXPECT_TRUE(rebuilder.calls.empty());
}

// A folder under the output folder that cannot be made is the destination's
// failure: message 110 for that file, and the batch stops.
TEST_F(OutputFolderTest, SubfolderThatCannotBeMadeStopsTheBatch) {
  fs::create_directories(dir / "card/DCIM");
  test::DamagedLevel1().WriteTo(dir / "card/DCIM/a.zef");
  test::DamagedLevel1().WriteTo(dir / "card/z.zef");
  fs::create_directories(out);
  test::WriteText(out / "DCIM", "a file in the way");
  const BatchOutcome outcome = Drop({dir / "card"});
  EXPECT_TRUE(outcome.endedByDriveFailure);
  ASSERT_EQ(view.reports.size(), 1u);
  EXPECT_EQ(view.reports[0].outcome, FileOutcome::kWriteFailed);
  EXPECT_EQ(view.reports[0].reason, kReasonNoOutputFolder);
  EXPECT_EQ(view.reports[0].loggedCode, kOpenFailedCode);
  EXPECT_TRUE(rebuilder.calls.empty());
}

// The output folder inside the card: a second run over the card does not
// walk the copies of the first.
TEST_F(OutputFolderTest, OutputFolderInsideTheCardIsNotWalked) {
  environment.choices.outputFolder = dir / "card/rescued";
  fs::create_directories(dir / "card");
  test::DamagedLevel1().WriteTo(dir / "card/a.zef");
  Drop({dir / "card"});
  ASSERT_TRUE(fs::exists(dir / "card/rescued/a_recovered.zef"));
  view = FakeView();
  Drop({dir / "card"});
  ASSERT_EQ(view.reports.size(), 1u);
  EXPECT_EQ(view.reports[0].path, dir / "card/a.zef");
}

}  // namespace
}  // namespace mendora
