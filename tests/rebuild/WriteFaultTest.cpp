// Write faults at sampled points of every step of both repairs: a write that
// runs out of space part-way, a write that stops making progress, a write
// call that fails outright, and a failing fsync. Each ends with the code of
// the step that was writing, leaves neither the output nor the temporary
// thumbnail file behind, and never touches the source. Short writes that do
// not fail are no fault at all: the output is the same as on a sound disk.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "rebuild/Level1Parser.h"
#include "rebuild/Level2Parser.h"
#include "rebuild/Rebuild.h"
#include "tests/rebuild/RepairRun.h"
#include "tests/support/FaultyDisk.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

using namespace test;

using Parser = std::unique_ptr<SourceLayout> (*)(const std::filesystem::path&, std::string_view*);

struct Level {
  const char* name;
  RebuildDriverFunction rebuild;
  Parser parse;
  Ifd1Damage damage;
};

const Level kLevels[] = {
    {"level 1", RebuildLevel1, ParseLevel1Source, Ifd1Damage::kNone},
    {"level 2", RebuildLevel2, ParseLevel2Source, Ifd1Damage::kGarbage},
};

// Blocks large enough that IFD0, the Exif IFD, the MakerNote and the tail
// each span several of the output's 256 KiB buffers, and so several writes.
ZefFile FaultFixture(const Level& level) {
  ZefRecipe recipe;
  recipe.preview = TestPreview();
  recipe.ifd1Damage = level.damage;
  recipe.printImLength = 600000;
  recipe.exifExtraLength = 600000;
  recipe.makerNoteExtraLength = 600000;
  recipe.rawDataLength = 1024 * 1024;
  // A one-entry interoperability table: the zeros after it in its 30-byte
  // slot are written by the IFD1 step, which a fault there must fail.
  recipe.interopEntries = 1;
  return BuildZef(recipe);
}

// Output bytes each step writes: step k writes from the end of step k-1 (the
// zero padding before its block included) to the end of its own block. The
// thumbnail step's end depends on the JPEG it makes, so only the bytes past
// the whole thumbnail area are known to be the tail's.
struct StepRanges {
  std::map<std::uint64_t, ResultCode> endToCode;  // exclusive end -> code, up to IFD1
  std::uint64_t thumbnailStart = 0;
  std::uint64_t tailFrom = 0;

  // The code of the step that writes byte `b`, or kSuccess where it is not
  // known.
  [[nodiscard]] ResultCode StepOf(std::uint64_t b) const {
    const auto it = endToCode.upper_bound(b);
    if (it != endToCode.end()) return it->second;
    if (b >= tailFrom) return ResultCode::kTail;
    return ResultCode::kSuccess;
  }
};

StepRanges RangesOf(const Level& level, const SourceLayout& plan) {
  StepRanges r;
  r.endToCode[8] = ResultCode::kHeaderWrite;
  r.endToCode[plan.newExifOffset] = ResultCode::kIfd0;
  r.endToCode[plan.newExifOffset + plan.exifBlockSize] = ResultCode::kExif;
  r.endToCode[plan.newMakerNoteOffset + plan.makerNoteBlockSize] = ResultCode::kMakerNote;
  if (level.damage == Ifd1Damage::kNone) {  // level 1 carries the GPS IFD over
    r.endToCode[plan.newGpsOffset + plan.gpsBlockSize] = ResultCode::kGps;
  }
  // Two entries: the table fills the whole 30-byte slot.
  r.endToCode[plan.newInteropOffset + 30] = ResultCode::kInterop;
  r.endToCode[plan.newIfd1Offset + plan.ifd1BlockSize] = ResultCode::kIfd1;
  r.thumbnailStart = plan.newIfd1Offset + plan.ifd1BlockSize;
  r.tailFrom = std::uint64_t{plan.thumbnailOffset} + plan.thumbnailLength;
  return r;
}

std::unique_ptr<SourceLayout> PlanOf(const Level& level, const ZefFile& f) {
  TempDir dir;
  WriteFileBytes(dir / "shot.zef", f.bytes);
  return level.parse(dir / "shot.zef", nullptr);
}

// Every byte position sampled: two in each block (its first bytes and its
// middle), the thumbnail, and the tail.
TEST(WriteFaultTest, ByteFaultsInEveryStepFailThatStep) {
  for (const Level& level : kLevels) {
    SCOPED_TRACE(level.name);
    const ZefFile f = FaultFixture(level);
    const std::unique_ptr<SourceLayout> plan = PlanOf(level, f);
    ASSERT_NE(plan, nullptr);
    const StepRanges ranges = RangesOf(level, *plan);

    std::vector<std::pair<std::uint64_t, ResultCode>> points;
    std::uint64_t from = 0;
    for (const auto& [end, code] : ranges.endToCode) {
      points.emplace_back(from + 1, code);
      points.emplace_back(from + (end - from) / 2, code);
      from = end;
    }
    points.emplace_back(plan->thumbnailOffset + 50, ResultCode::kThumbnailFailed);
    points.emplace_back(ranges.tailFrom + 1, ResultCode::kTail);
    points.emplace_back(f.bytes.size() - 1, ResultCode::kTail);

    for (const auto& [byte, code] : points) {
      for (const FaultKind kind : {FaultKind::kNoSpace, FaultKind::kStalled}) {
        SCOPED_TRACE(testing::Message() << "byte " << byte << (kind == FaultKind::kNoSpace ? " ENOSPC" : " stalled"));
        FaultyDisk disk({kind, byte});
        ScopedWriteHooks scoped(disk);
        ExpectCleanFailure(RunRepair(level.rebuild, f.bytes), code, FailedSide::kDestination);
      }
    }
  }
}

// Every write call of a sound repair, failed one at a time.
TEST(WriteFaultTest, EachFailedWriteCallFailsTheStepThatMadeIt) {
  struct Call {
    std::uint64_t first, last;
  };
  struct Recorder : WriteHooks {
    std::vector<Call> calls;
    std::int64_t Pwrite(FileToken fd, const void* data, std::size_t length,
                        std::uint64_t offset) override {
      calls.push_back({static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(offset) + length - 1});
      return WriteHooks::Pwrite(fd, data, length, offset);
    }
  };
  for (const Level& level : kLevels) {
    SCOPED_TRACE(level.name);
    const ZefFile f = FaultFixture(level);
    const std::unique_ptr<SourceLayout> plan = PlanOf(level, f);
    ASSERT_NE(plan, nullptr);
    const StepRanges ranges = RangesOf(level, *plan);
    Recorder recorder;
    {
      ScopedWriteHooks scoped(recorder);
      ASSERT_EQ(RunRepair(level.rebuild, f.bytes).code, ResultCode::kSuccess);
    }
    ASSERT_GT(recorder.calls.size(), 12u);
    std::map<ResultCode, int> stepsSeen;
    for (std::size_t i = 0; i < recorder.calls.size(); ++i) {
      const Call& call = recorder.calls[i];
      // A call that ends inside the thumbnail area is the thumbnail step's
      // when it starts where IFD1 ended (its padding and JPEG go out in one
      // write); otherwise it is not sampled.
      ResultCode code = ranges.StepOf(call.last);
      if (code == ResultCode::kSuccess && call.first == ranges.thumbnailStart) {
        code = ResultCode::kThumbnailFailed;
      }
      if (code == ResultCode::kSuccess) continue;
      ++stepsSeen[code];
      SCOPED_TRACE(testing::Message() << "call " << i + 1 << " [" << call.first << ", " << call.last << "]");
      FaultyDisk disk({FaultKind::kIoErrorCall, i + 1});
      ScopedWriteHooks scoped(disk);
      ExpectCleanFailure(RunRepair(level.rebuild, f.bytes), code, FailedSide::kDestination);
    }
    // Every step but the close has had at least one of its writes failed.
    EXPECT_EQ(stepsSeen.size(), ranges.endToCode.size() + 2) << "all steps sampled";
  }
}

TEST(WriteFaultTest, FailingFsyncFailsTheCloseStep) {
  for (const Level& level : kLevels) {
    SCOPED_TRACE(level.name);
    FaultyDisk disk({FaultKind::kFsync, 0});
    ScopedWriteHooks scoped(disk);
    ExpectCleanFailure(RunRepair(level.rebuild, FaultFixture(level).bytes), ResultCode::kClose,
                       FailedSide::kDestination);
  }
}

// A disk that takes only a few bytes per call is slow, not broken.
TEST(WriteFaultTest, ShortWritesThatGoOnGiveTheSameOutput) {
  for (const Level& level : kLevels) {
    SCOPED_TRACE(level.name);
    ZefRecipe recipe;
    recipe.preview = TestPreview();
    recipe.ifd1Damage = level.damage;
    const ZefFile f = BuildZef(recipe);
    const RepairRun sound = RunRepair(level.rebuild, f.bytes);
    ASSERT_EQ(sound.code, ResultCode::kSuccess);
    for (const std::uint64_t perCall : {1u, 7u, 4093u}) {
      SCOPED_TRACE(testing::Message() << perCall << " bytes a call");
      FaultyDisk disk({FaultKind::kShortWrites, perCall});
      ScopedWriteHooks scoped(disk);
      const RepairRun run = RunRepair(level.rebuild, f.bytes);
      EXPECT_EQ(run.code, ResultCode::kSuccess);
      EXPECT_EQ(run.output, sound.output);
      EXPECT_TRUE(run.sourceUnchanged);
    }
  }
}

}  // namespace
}  // namespace mendora
