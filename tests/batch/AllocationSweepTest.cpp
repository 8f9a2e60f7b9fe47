// Runs in a test program of its own: it replaces the global operator new so
// that a chosen allocation fails, which affects everything linked with it.
//
// A whole batch runs in a forked child with its k-th allocation failing, for
// every k until a run gets through: once (that allocation alone fails) and
// for good (every allocation from the k-th on fails, as when memory is
// exhausted). The allocations are those of C++ (operator new) or those the
// JPEG library makes for its decodes and encodes (malloc in its memory
// manager). The batches are a repair and a check of the samples
// mendora-samples writes: a sound file, a level-1 and a level-2 one, each
// with a camera-sized preview. Whatever k, the child ends by returning from the batch
// or with the out-of-memory exit the front ends take, never by an abort. A
// lack of memory is never a verdict on a file: every file the batch reports
// has the outcome it has when nothing fails, and a batch that reports fewer
// files than that ended for the lack of memory (message 144). A repair
// leaves no partial copy and no temporary.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "batch/Batch.h"
#include "io/Folder.h"
#include "io/WriteHooks.h"
#include "resources/Messages.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/JpegAllocationFailure.h"
#include "tests/support/TiffBuilder.h"

namespace {

// C++ allocations still allowed before the failing one; negative: none
// fails. A check's workers allocate too, so it is counted atomically.
std::atomic<long> allocationsBeforeFailure{-1};
std::atomic<bool> failForGood{false};
std::atomic<bool> failureInjected{false};

void* Allocate(std::size_t size) {
  long left = allocationsBeforeFailure.load();
  while (left > 0 && !allocationsBeforeFailure.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 0) {
    if (!failForGood) allocationsBeforeFailure = -1;
    failureInjected = true;
    return nullptr;
  }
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
constexpr int kReturned = 0;               // the batch returned; no failure was injected
constexpr int kReturnedAfterFailure = 10;  // the batch returned after an injected failure
constexpr int kOutOfMemoryExit = 11;       // bad_alloc escaped the batch: the front end's exit 3

// Which allocations fail.
enum class Allocations { kCpp, kJpegLibrary };

// Durability is not under test here: skipping the syncs keeps each of the
// many runs quick.
struct NoSyncDisk : WriteHooks {
  int Fsync(FileToken) override { return 0; }
};

// What a run reported: a line for each file it reported (its outcome,
// message, logged code, reason, findings and the copy's name), then whether
// it ended for the lack of memory.
struct Reported {
  int ended = -1;
  std::vector<std::string> files;
  bool outOfMemory = false;
};

[[nodiscard]] std::string FileLine(const FileReport& r) {
  std::string line = std::to_string(r.index) + " " + std::string(OutcomeWord(r.outcome)) + " " +
                     std::to_string(static_cast<int>(r.message)) + " " +
                     LoggedCodeText(r.loggedCode) + " [" + r.reason + "] " +
                     PathText(r.output.filename());
  for (const CheckFinding& f : r.findings) {
    line += " {" + std::to_string(static_cast<int>(f.kind)) + " " + f.where + "}";
  }
  return line;
}

Reported RunBatchInChild(bool check, const std::vector<std::filesystem::path>& files,
                         const std::filesystem::path& counter, Allocations which, long failAt,
                         bool forGood) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    NoSyncDisk disk;
    ScopedWriteHooks hooks(disk);
    FakeView view;
    BatchEnvironment environment;
    environment.counterPlace = counter;
    bool escaped = false;
    {
      const JpegAllocationFailure jpeg(which == Allocations::kJpegLibrary ? failAt : -1, forGood);
      failForGood = forGood;
      allocationsBeforeFailure = which == Allocations::kCpp ? failAt : -1;
      try {
        (void)(check ? RunCheck(files, view, environment) : RunDrop(files, view, environment));
      } catch (const std::bad_alloc&) {
        escaped = true;
      }
      allocationsBeforeFailure = -1;
      if (JpegAllocationFailure::Fired()) failureInjected = true;
    }
    // What the batch reported travels back as text; each file's line may be
    // cut short of nothing, since nothing fails any more.
    std::string text;
    for (const FileReport& r : view.reports) text += FileLine(r) + "\n";
    const bool outOfMemory =
        escaped || view.Count("failed:" + MessageText(Language::kEnglish, MessageId::kOutOfMemory)) > 0;
    text += outOfMemory ? "out of memory\n" : "end\n";
    bool sent = true;
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) {
        sent = false;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    ::_exit(!sent ? 12 : escaped ? kOutOfMemoryExit : failureInjected ? kReturnedAfterFailure : kReturned);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  Reported reported;
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return reported;
  reported.ended = !WIFEXITED(status) ? -100 - (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                                      : WEXITSTATUS(status);
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    reported.files.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // The last line says how the batch ended.
  if (!reported.files.empty()) {
    reported.outOfMemory = reported.files.back() == "out of memory";
    reported.files.pop_back();
  }
  return reported;
}

class AllocationSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TempDir samples;
    const std::string command =
        std::string(MENDORA_SAMPLES_PATH) + " '" + samples.Path().string() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    sound = ReadFileBytes(samples / "sound.zef");
    level1 = ReadFileBytes(samples / "damaged-level1.zef");
    level2 = ReadFileBytes(samples / "damaged-level2.zem");
  }

  void Reset() {
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      std::filesystem::remove(entry.path());
    }
    WriteFileBytes(dir / "s.zef", sound);
    WriteFileBytes(dir / "a.zef", level1);
    WriteFileBytes(dir / "b.zem", level2);
    WriteText(dir / "QLV.conf", kCounterText);
  }

  // The three files by name, or the folder that holds them (walked).
  [[nodiscard]] std::vector<std::filesystem::path> Given(bool folder) const {
    if (folder) return {dir.Path()};
    return {dir / "s.zef", dir / "a.zef", dir / "b.zem"};
  }

  // Sweeps the failing allocation over a repair or a check of the three
  // files (or of their folder); `reference` is what the batch reports when
  // nothing fails.
  void Sweep(bool check, Allocations which, const Reported& reference, bool folder = false) {
    const std::vector<std::filesystem::path> files = Given(folder);
    for (const bool forGood : {false, true}) {
      long failAt = 0;
      for (;; ++failAt) {
        SCOPED_TRACE(testing::Message()
                     << (check ? "check, " : "repair, ")
                     << (which == Allocations::kCpp ? "C++ allocation " : "JPEG library allocation ")
                     << failAt << (forGood ? " on" : " alone"));
        Reset();
        const Reported run = RunBatchInChild(check, files, dir / "QLV.conf", which, failAt, forGood);
        ASSERT_TRUE(run.ended == kReturned || run.ended == kReturnedAfterFailure ||
                    run.ended == kOutOfMemoryExit)
            << "the child ended with " << run.ended;
        // Each file reported has its true outcome; the files not reported
        // were left for a lack of memory.
        ASSERT_LE(run.files.size(), reference.files.size());
        for (std::size_t i = 0; i < run.files.size(); ++i) EXPECT_EQ(run.files[i], reference.files[i]);
        if (run.files.size() < reference.files.size()) {
          EXPECT_TRUE(run.outOfMemory);
        }
        ExpectNothingHalfDone();
        if (run.ended == kReturned || ::testing::Test::HasFailure()) break;
      }
      // A batch makes many allocations; a sweep that stops early tests nothing.
      EXPECT_GT(failAt, which == Allocations::kCpp ? 100 : 10);
    }
  }

  // The originals are as they were, and a repaired copy is whole or absent.
  void ExpectNothingHalfDone() {
    EXPECT_EQ(ReadFileBytes(dir / "s.zef"), sound);
    EXPECT_EQ(ReadFileBytes(dir / "a.zef"), level1);
    EXPECT_EQ(ReadFileBytes(dir / "b.zem"), level2);
    for (const std::string& name : dir.List()) {
      if (name == "a_recovered.zef") {
        EXPECT_TRUE(ReadFileBytes(dir / name) == repairedA) << "partial repair of a.zef";
      } else if (name == "b_recovered.zem") {
        EXPECT_TRUE(ReadFileBytes(dir / name) == repairedB) << "partial repair of b.zem";
      } else if (name == "QLV.conf") {
        const std::string text = ReadText(dir / name);
        EXPECT_TRUE(text == kCounterText || text.find("Mendora_FixedImageCount=") != std::string::npos)
            << text;
      } else {
        EXPECT_TRUE(name == "s.zef" || name == "a.zef" || name == "b.zem" ||
                    name.rfind("Mendora_", 0) == 0)
            << "left behind: " << name;
      }
    }
  }

  // The reference run of a repair or a check, which keeps the copies.
  Reported Reference(bool check, bool folder = false) {
    Reset();
    const Reported reference =
        RunBatchInChild(check, Given(folder), dir / "QLV.conf", Allocations::kCpp, -1, false);
    EXPECT_EQ(reference.ended, kReturned);
    EXPECT_EQ(reference.files.size(), 3u);
    EXPECT_FALSE(reference.outOfMemory);
    if (!check) {
      repairedA = ReadFileBytes(dir / "a_recovered.zef");
      repairedB = ReadFileBytes(dir / "b_recovered.zem");
      EXPECT_FALSE(repairedA.empty());
      EXPECT_FALSE(repairedB.empty());
    }
    return reference;
  }

  static constexpr const char* kCounterText = "[StatisticsInformation]\nMendora_FixedImageCount=5\n";
  TempDir dir;
  std::vector<std::uint8_t> sound, level1, level2, repairedA, repairedB;
};

TEST_F(AllocationSweepTest, RepairOutcomesStandWhateverAllocationFails) {
  const Reported reference = Reference(false);
  ASSERT_FALSE(HasFailure());
  Sweep(false, Allocations::kCpp, reference);
  Sweep(false, Allocations::kJpegLibrary, reference);
}

TEST_F(AllocationSweepTest, CheckOutcomesStandWhateverAllocationFails) {
  const Reported reference = Reference(true);
  ASSERT_FALSE(HasFailure());
  Sweep(true, Allocations::kCpp, reference);
  Sweep(true, Allocations::kJpegLibrary, reference);
}

// The folders made for a copy whose repair failed go while the lack of
// memory that failed it unwinds: their removal needs no memory.
TEST_F(AllocationSweepTest, MadeFoldersGoWithoutMemory) {
  std::vector<std::filesystem::path> made;
  ASSERT_TRUE(CreateFolders(dir / "out" / "DCIM" / "100TWICK", &made));
  ASSERT_EQ(made.size(), 3u);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    failForGood = true;
    allocationsBeforeFailure = 0;
    RemoveFoldersIfEmpty(made);
    allocationsBeforeFailure = -1;
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// The walk of a given folder allocates for every entry it lists.
TEST_F(AllocationSweepTest, CheckOfAFolderStandsWhateverAllocationFails) {
  const Reported reference = Reference(true, true);
  ASSERT_FALSE(HasFailure());
  Sweep(true, Allocations::kCpp, reference, true);
}

}  // namespace
}  // namespace mendora
