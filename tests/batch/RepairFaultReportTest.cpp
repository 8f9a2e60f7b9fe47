// Failed steps of a real repair, seen from the batch. A write fault: the
// file gets message 110, its log block ends with "Recovery error. (<code>)"
// for the step that failed, the batch stops there, and the folder holds no
// output and no temporary file; the run log itself is written on a sound
// disk. A source the step cannot repair: message 105 with the step's code,
// and the batch goes on.
#include <gtest/gtest.h>

#include "batch/Batch.h"
#include "rebuild/ResultCode.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/FaultyDisk.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

using namespace test;

// One fault and the code it must leave in the log. The number in the fault is a byte position in
// rows such as size1 - 1, and a count of calls for kIoErrorCall, where 1 is the first write.
struct Case {
  const char* name;
  Ifd1Damage damage;  // None: the probe picks level 1; Garbage: level 2
  WriteFault fault;
  const char* logCode;
};

TEST(RepairFaultReportTest, FailedStepEndsTheBatchWithMessage110AndItsCode) {
  ZefRecipe recipe;
  recipe.preview = EncodeJpeg(320, 240, [](std::uint32_t x, std::uint32_t y) {
    return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 60};
  });
  recipe.rawDataLength = 512 * 1024;
  // Measured before the loop changes the damage. The level 1 row uses it as the length of the
  // output, so a fault at size1 - 1 lets all bytes but the last through.
  const std::uint64_t size1 = BuildZef(recipe).bytes.size();
  const Case cases[] = {
      {"level 1, no space in the header", Ifd1Damage::kNone, {FaultKind::kNoSpace, 3}, "10000001"},
      {"level 1, stalled in IFD0", Ifd1Damage::kNone, {FaultKind::kStalled, 20}, "10000002"},
      {"level 1, no space at the last byte", Ifd1Damage::kNone, {FaultKind::kNoSpace, size1 - 1},
       "10000007"},
      {"level 1, failing fsync", Ifd1Damage::kNone, {FaultKind::kFsync, 0}, "10000008"},
      {"level 2, first write fails", Ifd1Damage::kGarbage, {FaultKind::kIoErrorCall, 1}, "10000001"},
      {"level 2, stalled in IFD0", Ifd1Damage::kGarbage, {FaultKind::kStalled, 100}, "10000002"},
      {"level 2, failing fsync", Ifd1Damage::kGarbage, {FaultKind::kFsync, 0}, "10000008"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UtcTimeZone utc;
    TempDir dir;
    recipe.ifd1Damage = c.damage;
    const std::vector<std::uint8_t> source = BuildZef(recipe).bytes;
    WriteFileBytes(dir / "a.zef", source);
    WriteFileBytes(dir / "b.zef", source);

    std::time_t now = 0;
    BatchEnvironment environment;
    environment.clock = SteppingClock(&now);
    environment.counterPlace = dir / "QLV.conf";
    FakeView view;
    BatchOutcome outcome;
    {
      // The ".log" argument exempts the run log from the fault; otherwise the log could not record
      // the code this test looks for.
      FaultyDisk disk(c.fault, ".log");
      // The hooks live only in this block, so the checks below read the folder without the faulty
      // disk in the way.
      ScopedWriteHooks hooks(disk);
      outcome = RunDrop({dir / "a.zef", dir / "b.zef"}, view, environment);
    }
    EXPECT_TRUE(outcome.endedByDriveFailure);
    // A file that ends the batch with message 110 is counted neither as recovered nor as
    // unrecoverable.
    EXPECT_EQ(outcome.tally.recovered + outcome.tally.unrecoverable, 0u);
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // output begins with the text.
    EXPECT_EQ(view.output.rfind("a.zef\n  : Unable to open the file in the corresponding drive.\n", 0), 0u)
        << view.output;
    EXPECT_EQ(view.output.find("b.zef"), std::string::npos) << "the batch stops after message 110";

    const std::vector<std::filesystem::path> logs = RunLogsIn(dir.Path());
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = ReadText(logs[0]);
    const std::string ending = std::string("\r\nRecovery error. (") + c.logCode + ")\r\n";
    // Guards the subtraction below, which would wrap around if the log were shorter than the
    // ending.
    ASSERT_GE(log.size(), ending.size());
    EXPECT_EQ(log.substr(log.size() - ending.size()), ending);

    EXPECT_EQ(ReadFileBytes(dir / "a.zef"), source);
    // The log comes first because its capital letter sorts before "a". The counter file is missing
    // from the list as well: no file was repaired, so there was nothing to count.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{logs[0].filename().string(), "a.zef", "b.zef"}))
        << "no output and no temporary file";
  }
}

TEST(RepairFaultReportTest, SourceAStepRefusesFailsThatFileAndTheBatchGoesOn) {
  // Both previews get past the probe and fail only in the repair. The second is 4000 equal bytes,
  // so it lacks the FF D8 marker that begins a JPEG.
  const struct {
    const char* name;
    std::vector<std::uint8_t> preview;
  } cases[] = {
      {"no preview", {}},
      {"a preview that is not a JPEG", std::vector<std::uint8_t>(4000, 0x5A)},
  };
  ZefRecipe good;
  good.preview = EncodeJpeg(320, 240, [](std::uint32_t x, std::uint32_t y) {
    return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 60};
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UtcTimeZone utc;
    TempDir dir;
    // Copied from the good recipe so that the preview is the only difference between the two
    // files.
    ZefRecipe bad = good;
    bad.preview = c.preview;
    const std::vector<std::uint8_t> source = BuildZef(bad).bytes;
    WriteFileBytes(dir / "a.zef", source);
    WriteFileBytes(dir / "b.zef", BuildZef(good).bytes);

    std::time_t now = 0;
    BatchEnvironment environment;
    environment.clock = SteppingClock(&now);
    environment.counterPlace = dir / "QLV.conf";
    FakeView view;
    const BatchOutcome outcome = RunDrop({dir / "a.zef", dir / "b.zef"}, view, environment);
    EXPECT_FALSE(outcome.endedByDriveFailure);
    EXPECT_EQ(outcome.tally.unrecoverable, 1u);
    EXPECT_EQ(outcome.tally.recovered, 1u);
    // One string covers both files, which proves that b.zef was repaired directly after a.zef had
    // failed.
    EXPECT_EQ(view.output.rfind("a.zef\n  : Error: Unable to recover the corrupted file.\n"
                                "b.zef\n  : Recovered. [b_recovered.zef]\n", 0),
              0u)
        << view.output;
    const std::vector<std::filesystem::path> logs = RunLogsIn(dir.Path());
    ASSERT_EQ(logs.size(), 1u);
    // The file name is part of the search, so the code has to stand in the block of a.zef and not
    // just somewhere in the log.
    EXPECT_NE(ReadText(logs[0]).find("a.zef\r\nRecovery error. (5)\r\n"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(dir / "a.zef"), source);
    EXPECT_FALSE(std::filesystem::exists(dir / "a_recovered.zef"));
  }
}

}  // namespace
}  // namespace mendora
