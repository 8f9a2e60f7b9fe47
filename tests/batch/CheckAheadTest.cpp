#include <atomic>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/CheckAhead.h"

namespace mendora {
namespace {

std::vector<std::filesystem::path> Files(std::size_t n) {
  std::vector<std::filesystem::path> files;
  // Appended, not "f" + std::to_string(i): GCC 12 in Release misreads that
  // prepend as an overlapping copy.
  for (std::size_t i = 0; i < n; ++i) {
    files.emplace_back(std::string("f").append(std::to_string(i)).append(".zef"));
  }
  return files;
}

struct AheadCase {
  unsigned workers;
  std::size_t window;
};

class CheckAheadTest : public ::testing::TestWithParam<AheadCase> {};

// Reports come in the list's order whatever order the checks end in, and no
// check starts further ahead of the last report taken than the window.
TEST_P(CheckAheadTest, ReportsInOrderWithinTheWindow) {
  const AheadCase c = GetParam();
  const std::vector<std::filesystem::path> files = Files(200);
  std::atomic<std::size_t> taken{0};
  std::atomic<int> outOfWindow{0};
  std::atomic<int> checks{0};
  CheckAhead ahead(
      files,
      [&](const std::filesystem::path& path) {
        const std::size_t index = std::stoul(path.stem().string().substr(1));
        // Take(i) counts report i as taken before it returns and `taken`
        // follows: the batch's count is at most one ahead of it.
        if (index >= taken.load() + 1 + c.window) ++outOfWindow;
        ++checks;
        FileReport report;
        report.path = path;
        return report;
      },
      c.workers, c.window);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FileReport report = ahead.Take(i);
    EXPECT_EQ(report.path, files[i]);
    EXPECT_GE(report.seconds, 0.0);
    taken = i + 1;
  }
  EXPECT_EQ(outOfWindow.load(), 0);
  EXPECT_EQ(checks.load(), 200) << "each file checked once";
}

INSTANTIATE_TEST_SUITE_P(Threads, CheckAheadTest,
                         ::testing::Values(AheadCase{0, 1}, AheadCase{0, 8}, AheadCase{1, 1},
                                           AheadCase{2, 1}, AheadCase{2, 8}, AheadCase{4, 3}));

TEST(CheckAheadStopTest, AStopLeavesAtMostAWindowOfChecksDoneAhead) {
  std::atomic<int> checks{0};
  {
    CheckAhead ahead(
        Files(1000),
        [&](const std::filesystem::path& path) {
          ++checks;
          FileReport report;
          report.path = path;
          return report;
        },
        2, 4);
    (void)ahead.Take(0);
    (void)ahead.Take(1);
  }  // the batch stops: the workers end after the file in hand
  EXPECT_GE(checks.load(), 2);
  EXPECT_LE(checks.load(), 2 + 4);
}

TEST(CheckAheadErrorTest, AFailedCheckFailsOnlyItsOwnTake) {
  for (const unsigned workers : {0u, 2u}) {
    SCOPED_TRACE(workers);
    CheckAhead ahead(
        Files(5),
        [](const std::filesystem::path& path) {
          if (path == "f2.zef") throw std::bad_alloc();
          FileReport report;
          report.path = path;
          return report;
        },
        workers, 2);
    EXPECT_EQ(ahead.Take(0).path, "f0.zef");
    EXPECT_EQ(ahead.Take(1).path, "f1.zef");
    EXPECT_THROW((void)ahead.Take(2), std::bad_alloc);
  }
}

}  // namespace
}  // namespace mendora
