// A source whose name changes while the real library rebuild repairs it:
// another complete damaged file renamed over it (as a sync tool replaces a
// file), or the source unlinked or renamed away. Each change is made after
// the probe's verdict: right before the rebuild starts, and at every write of
// the repaired copy in turn. The copy must come from one file only, the file
// the verdict came from, and a vanished source must never stop the batch.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "batch/Batch.h"
#include "io/WriteHooks.h"
#include "tests/support/FaultyDisk.h"
#include "rebuild/Rebuild.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

using namespace test;

// Two damaged files that differ in every part a repair writes: the body
// (strings, raw data) and the preview its thumbnail is made from.
ZefFile Damaged(Ifd1Damage damage, std::uint8_t tint, const std::string& model,
                std::uint32_t rawDataLength) {
  ZefRecipe recipe;
  recipe.ifd1Damage = damage;
  recipe.model = model;
  recipe.rawDataLength = rawDataLength;
  recipe.preview = EncodeJpeg(320, 240, [tint](std::uint32_t x, std::uint32_t y) {
    return Rgb{static_cast<std::uint8_t>(x + tint), static_cast<std::uint8_t>(y), tint};
  });
  return BuildZef(recipe);
}

// The repaired copy of `bytes` alone, made by the same rebuild in a folder
// of its own.
std::vector<std::uint8_t> RepairedAlone(const std::vector<std::uint8_t>& bytes, Ifd1Damage damage) {
  TempDir dir;
  WriteFileBytes(dir / "a.zef", bytes);
  const std::filesystem::path output = dir / "a_recovered.zef";
  const RebuildResult result = damage == Ifd1Damage::kNone
                                   ? RebuildLevel1(output, dir / "a.zef", nullptr)
                                   : RebuildLevel2(output, dir / "a.zef", nullptr);
  EXPECT_EQ(result.code, ResultCode::kSuccess);
  return ReadFileBytes(dir / "a_recovered.zef");
}

// What happens to the source's name.
enum class Change { kReplacedByOther, kUnlinked, kRenamedAway };

// The library rebuild, with the change made right before it starts.
class ChangingRebuilder final : public Rebuilder {
 public:
  [[nodiscard]] RebuildResult Rebuild(RecoveryLevel level, const OutputName& output,
                                      RepairSource source, RebuildProgress* progress) override {
    if (change) std::exchange(change, {})();
    return LibraryRebuilder().Rebuild(level, output, source, progress);
  }
  std::function<void()> change;
};

// Makes the change at the `at`-th write (from 1) to a file other than the
// run log (its header, written before it has its name, included): the
// repaired copy, which has no name of its own yet.
class ChangingDisk final : public WriteHooks {
 public:
  ChangingDisk(long at, std::function<void()> change) : left_(at), change_(std::move(change)) {}
  std::int64_t Pwrite(FileToken file, const void* data, std::size_t length,
                      std::uint64_t offset) override {
    if (CurrentPathOf(file).extension() != ".log" && !test::IsRunLogHeader(data, length) &&
        left_ > 0 && --left_ == 0) {
      change_();
    }
    return WriteHooks::Pwrite(file, data, length, offset);
  }
  [[nodiscard]] bool Changed() const noexcept { return left_ == 0; }

 private:
  long left_;
  std::function<void()> change_;
};

struct Pair {
  const char* name;
  Ifd1Damage damage;
};

class SourceSwapTest : public ::testing::TestWithParam<Pair> {
 protected:
  void SetUp() override {
#if defined(_WIN32)
    // Windows does not rename another file over a file that is open, nor
    // move an open file away: the name of a source cannot change under its
    // repair there.
    GTEST_SKIP() << "the source's name cannot change while it is open";
#endif
    const Ifd1Damage damage = GetParam().damage;
    first_ = Damaged(damage, 20, "TW-100", 64 * 1024).bytes;
    other_ = Damaged(damage, 200, "TW-200 Mark II", 96 * 1024).bytes;
    repairedFirst_ = RepairedAlone(first_, damage);
    repairedOther_ = RepairedAlone(other_, damage);
    ASSERT_FALSE(repairedFirst_.empty());
    ASSERT_NE(repairedFirst_, repairedOther_);
  }

  // The change, done to "a.zef" in `dir` ("incoming.part" holds the other
  // file, ready to be renamed over it).
  static std::function<void()> Make(Change change, const std::filesystem::path& dir) {
    return [change, dir] {
      switch (change) {
        case Change::kReplacedByOther:
          std::filesystem::rename(dir / "incoming.part", dir / "a.zef");
          break;
        case Change::kUnlinked:
          std::filesystem::remove(dir / "a.zef");
          break;
        case Change::kRenamedAway:
          std::filesystem::rename(dir / "a.zef", dir / "moved.part");
          break;
      }
    };
  }

  // Runs a batch of "a.zef" (to be changed by `install`'s hooks or
  // rebuilder) and "c.zef" (a sound copy of the first file, after it);
  // checks what every change must leave. False when `changed` says the
  // change was never made.
  bool RunAndCheck(Change change, const std::function<bool(ChangingRebuilder&,
                                                           const std::function<void()>&,
                                                           const std::function<void()>&)>& run) {
    UtcTimeZone utc;
    TempDir dir;
    WriteFileBytes(dir / "a.zef", first_);
    WriteFileBytes(dir / "c.zef", first_);
    WriteFileBytes(dir / "incoming.part", other_);

    std::time_t now = 0;
    ChangingRebuilder rebuilder;
    BatchEnvironment environment;
    environment.rebuilder = &rebuilder;
    environment.clock = SteppingClock(&now);
    environment.counterPlace = dir / "QLV.conf";
    FakeView view;
    BatchOutcome outcome;
    const bool changed =
        run(rebuilder, Make(change, dir.Path()),
            [&] { outcome = RunDrop({dir / "a.zef", dir / "c.zef"}, view, environment); });
    if (!changed) return false;

    EXPECT_FALSE(outcome.endedByDriveFailure) << "no message 110: " << view.output;
    EXPECT_FALSE(outcome.platformFailure);
    EXPECT_EQ(view.Count("ended:"), 2) << "the batch goes on to the next file";
    if (view.reports.size() != 2) return true;
    const FileReport& a = view.reports[0];
    EXPECT_NE(a.message, MessageId::kDriveError) << a.reason;
    if (a.message == MessageId::kRecovered) {
      // Every byte from the file the verdict came from: no body of one file
      // with the thumbnail of the other.
      EXPECT_EQ(ReadFileBytes(dir / "a_recovered.zef"), repairedFirst_)
          << "the copy is the repair of the file the verdict came from";
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / "a_recovered.zef"));
    }
    EXPECT_EQ(view.reports[1].message, MessageId::kRecovered);
    EXPECT_EQ(ReadFileBytes(dir / "c_recovered.zef"), repairedFirst_);
    return true;
  }

  std::vector<std::uint8_t> first_, other_, repairedFirst_, repairedOther_;
};

constexpr Change kChanges[] = {Change::kReplacedByOther, Change::kUnlinked, Change::kRenamedAway};

TEST_P(SourceSwapTest, ChangeBeforeTheRebuildStarts) {
  for (const Change change : kChanges) {
    SCOPED_TRACE(static_cast<int>(change));
    const bool made = RunAndCheck(change, [](ChangingRebuilder& rebuilder,
                                             const std::function<void()>& act,
                                             const std::function<void()>& drop) {
      bool done = false;
      rebuilder.change = [&] {
        act();
        done = true;
      };
      drop();
      return done;
    });
    EXPECT_TRUE(made);
  }
}

TEST_P(SourceSwapTest, ChangeAtEachWriteOfTheCopy) {
  for (const Change change : kChanges) {
    SCOPED_TRACE(static_cast<int>(change));
    long writes = 0;
    for (long at = 1;; ++at) {
      SCOPED_TRACE(at);
      const bool made = RunAndCheck(change, [at](ChangingRebuilder&,
                                                 const std::function<void()>& act,
                                                 const std::function<void()>& drop) {
        ChangingDisk disk(at, act);
        {
          ScopedWriteHooks hooks(disk);
          drop();
        }
        return disk.Changed();
      });
      if (!made || HasFailure()) break;
      writes = at;
    }
    // The copy of the first file takes several writes; each was a point of
    // change.
    EXPECT_GT(writes, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, SourceSwapTest,
                         ::testing::Values(Pair{"Level1", Ifd1Damage::kNone},
                                           Pair{"Level2", Ifd1Damage::kGarbage}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace mendora
