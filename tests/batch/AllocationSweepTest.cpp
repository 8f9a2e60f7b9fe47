// Runs in a test program of its own: it replaces the global operator new so
// that a chosen allocation fails, which affects everything linked with it.
//
// A whole batch (a level-1 and a level-2 repair) runs in a forked child with
// its k-th allocation failing, for every k until a run gets through: once
// (that allocation alone fails) and for good (every allocation from the k-th
// on fails, as when memory is exhausted). Whatever k, the child ends by
// returning from the batch or with the out-of-memory exit the front ends
// take, never by an abort, and leaves no partial repair and no temporary.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

#include "batch/Batch.h"
#include "io/WriteHooks.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/ZefFixture.h"

namespace {

// Allocations still allowed before the failing one; negative: none fails.
long allocationsBeforeFailure = -1;
bool failForGood = false;
bool failureInjected = false;

void* Allocate(std::size_t size) {
  if (allocationsBeforeFailure == 0) {
    if (!failForGood) allocationsBeforeFailure = -1;
    failureInjected = true;
    return nullptr;
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = Allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* block = Allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace mendora {
namespace {

using namespace test;

// How the child ended.
constexpr int kReturned = 0;            // the batch returned; no failure was injected
constexpr int kReturnedAfterFailure = 10;  // the batch returned after an injected failure
constexpr int kOutOfMemoryExit = 11;    // bad_alloc escaped the batch: the front end's exit 3

// Durability is not under test here: skipping the syncs keeps each of the
// many runs quick.
struct NoSyncDisk : WriteHooks {
  int Fsync(FileToken) override { return 0; }
};

int RunBatchInChild(const std::vector<std::filesystem::path>& files,
                    const std::filesystem::path& counter, long failAt, bool forGood) {
  const pid_t child = ::fork();
  if (child == 0) {
    NoSyncDisk disk;
    ScopedWriteHooks hooks(disk);
    FakeView view;
    BatchEnvironment environment;
    environment.counterPlace = counter;
    failForGood = forGood;
    allocationsBeforeFailure = failAt;
    try {
      (void)RunDrop(files, view, environment);
    } catch (const std::bad_alloc&) {
      ::_exit(kOutOfMemoryExit);
    }
    ::_exit(failureInjected ? kReturnedAfterFailure : kReturned);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  if (!WIFEXITED(status)) return -100 - (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return WEXITSTATUS(status);
}

TEST(AllocationSweepTest, NoFailedAllocationAbortsOrLeavesAPartialRepair) {
  ZefRecipe recipe;
  recipe.preview = EncodeJpeg(160, 120, [](std::uint32_t x, std::uint32_t y) {
    return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 70};
  });
  const std::vector<std::uint8_t> level1 = BuildZef(recipe).bytes;
  recipe.ifd1Damage = Ifd1Damage::kGarbage;
  const std::vector<std::uint8_t> level2 = BuildZef(recipe).bytes;

  TempDir dir;
  const auto a = dir / "a.zef";
  const auto b = dir / "b.zem";
  const auto counter = dir / "QLV.conf";
  const std::string counterText = "[StatisticsInformation]\nMendora_FixedImageCount=5\n";
  auto reset = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      std::filesystem::remove(entry.path());
    }
    WriteFileBytes(a, level1);
    WriteFileBytes(b, level2);
    WriteText(counter, counterText);
  };
  reset();
  ASSERT_EQ(RunBatchInChild({a, b}, counter, -1, false), kReturned);
  const std::vector<std::uint8_t> repairedA = ReadFileBytes(dir / "a_recovered.zef");
  const std::vector<std::uint8_t> repairedB = ReadFileBytes(dir / "b_recovered.zem");
  ASSERT_FALSE(repairedA.empty());
  ASSERT_FALSE(repairedB.empty());

  for (const bool forGood : {false, true}) {
    long failAt = 0;
    for (;; ++failAt) {
      SCOPED_TRACE(testing::Message() << "allocation " << failAt << (forGood ? " on" : " alone"));
      reset();
      const int ended = RunBatchInChild({a, b}, counter, failAt, forGood);
      ASSERT_TRUE(ended == kReturned || ended == kReturnedAfterFailure || ended == kOutOfMemoryExit)
          << "the child ended with " << ended;
      EXPECT_EQ(ReadFileBytes(a), level1);
      EXPECT_EQ(ReadFileBytes(b), level2);
      for (const std::string& name : dir.List()) {
        if (name == "a_recovered.zef") {
          EXPECT_TRUE(ReadFileBytes(dir / name) == repairedA) << "partial repair of a.zef";
        } else if (name == "b_recovered.zem") {
          EXPECT_TRUE(ReadFileBytes(dir / name) == repairedB) << "partial repair of b.zem";
        } else if (name == "QLV.conf") {
          const std::string text = ReadText(counter);
          EXPECT_TRUE(text == counterText || text.find("Mendora_FixedImageCount=") != std::string::npos)
              << text;
        } else {
          EXPECT_TRUE(name == "a.zef" || name == "b.zem" || name.rfind("Mendora_", 0) == 0)
              << "left behind: " << name;
        }
      }
      if (ended == kReturned) break;
      if (::testing::Test::HasFailure()) break;
    }
    // A batch makes many allocations; a sweep that stops early tests nothing.
    EXPECT_GT(failAt, 100);
  }
}

}  // namespace
}  // namespace mendora
