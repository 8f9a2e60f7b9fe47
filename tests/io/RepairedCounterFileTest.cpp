// The counter in its Linux settings file.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "io/RepairedCounter.h"
#include "io/WriteHooks.h"
#include "tests/support/FaultyDisk.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

using test::TempDir;

// Holds a section, but not the one the counter belongs to, so an update finds no place to count.
const std::string kOther = "[General]\nTheme=dark\n\n";

class CounterFileTest : public ::testing::Test {
 protected:
  // Has to stand before file, whose initializer uses it: members are initialized in the order they
  // are declared.
  TempDir dir;
  // Only the path is built here. Neither the folder nor the file exists until a test creates it.
  std::filesystem::path file = dir / "Tarnwick Corporation" / "QLV.conf";
};

TEST_F(CounterFileTest, NoFileCreatesNothing) {
  // Here the settings folder itself is missing; the second call below finds the folder but no file
  // in it.
  AddRepairedCount(3, file);
  EXPECT_TRUE(dir.List().empty());
  std::filesystem::create_directory(file.parent_path());
  AddRepairedCount(3, file);
  EXPECT_TRUE(std::filesystem::is_empty(file.parent_path()));
}

TEST_F(CounterFileTest, NoSectionLeavesTheFileAsItWas) {
  std::filesystem::create_directory(file.parent_path());
  test::WriteText(file, kOther);
  // Comparing the text alone would miss a rewrite with the same bytes; the time of the last write
  // shows that too.
  const auto before = std::filesystem::last_write_time(file);
  AddRepairedCount(3, file);
  EXPECT_EQ(test::ReadText(file), kOther);
  EXPECT_EQ(std::filesystem::last_write_time(file), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1)
      << "no temporary file left behind";
}

TEST_F(CounterFileTest, UpdatesInPlaceKeepingModeAndOtherLines) {
  std::filesystem::create_directory(file.parent_path());
  // The sum wraps at 2^32: 4294967294 + 3 = 4294967297, less 4294967296 leaves 1. The \r\n endings
  // and the neighbouring key have to survive as they are.
  const std::string text = "[General]\r\nTheme=dark\r\n\r\n[StatisticsInformation]\r\n"
                           "QLV_Count=12\r\nMendora_FixedImageCount=4294967294\r\n";
  test::WriteText(file, text);
  // Set with chmod because the mode given to a new file is cut by the umask, and the check below
  // needs exactly 0640.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  AddRepairedCount(3, file);
  EXPECT_EQ(test::ReadText(file), "[General]\r\nTheme=dark\r\n\r\n[StatisticsInformation]\r\n"
                                  "QLV_Count=12\r\nMendora_FixedImageCount=1\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST_F(CounterFileTest, ASymbolicLinkStaysALink) {
  std::filesystem::create_directory(file.parent_path());
  test::WriteText(dir / "real.conf", "[StatisticsInformation]\nMendora_FixedImageCount=1\n");
  // The target lies outside the settings folder. A rename onto the link's own path would turn the
  // link into a regular file and leave real.conf at 1.
  std::filesystem::create_symlink(dir / "real.conf", file);
  AddRepairedCount(1, file);
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_EQ(test::ReadText(dir / "real.conf"),
            "[StatisticsInformation]\nMendora_FixedImageCount=2\n");
}

TEST_F(CounterFileTest, AFolderOrAFifoIsLeftAlone) {
  // Makes a folder at the settings file's own path, along with its parent.
  std::filesystem::create_directories(file);
  AddRepairedCount(1, file);
  EXPECT_TRUE(std::filesystem::is_directory(file));
  // Removes only an empty folder and throws otherwise, so this also shows that the update put
  // nothing inside.
  std::filesystem::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  AddRepairedCount(1, file);  // must return, not wait for a writer
  EXPECT_TRUE(std::filesystem::is_fifo(file));
}

// Additions made at the same time, by two programs and by two threads in
// each, all count.
TEST_F(CounterFileTest, ConcurrentAdditionsAllCount) {
  std::filesystem::create_directory(file.parent_path());
  test::WriteText(file, "[StatisticsInformation]\nMendora_FixedImageCount=3\n");
  constexpr int kPrograms = 2;
  constexpr int kThreads = 2;
  constexpr int kAdditions = 25;
  // Runs in the children only. The parent adds nothing, so the expected total is 3 + 2 * 2 * 25 =
  // 103.
  const auto addMany = [this] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([this] {
        for (int i = 0; i < kAdditions; ++i) AddRepairedCount(1, file);
      });
    }
    for (std::thread& thread : threads) thread.join();
  };
  std::vector<pid_t> children;
  for (int p = 0; p < kPrograms; ++p) {
    const pid_t child = ::fork();
    // The child leaves through _exit, so it runs neither the fixture's teardown nor the remaining
    // tests, which belong to the parent.
    if (child == 0) {
      addMany();
      ::_exit(0);
    }
    ASSERT_GT(child, 0);
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that crashed would also lose additions; checking its status first keeps that apart
    // from a lost update.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(test::ReadText(file), "[StatisticsInformation]\nMendora_FixedImageCount=" +
                                      std::to_string(3 + kPrograms * kThreads * kAdditions) +
                                      "\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1)
      << "nothing created beside the file";
}

TEST(DefaultCounterPlaceTest, FollowsXdgConfigHome) {
  const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the text getenv returned. Afterwards the pointer only
  // tells whether the variable was set.
  const std::string xdg = savedXdg ? savedXdg : "";
  const char* savedHome = std::getenv("HOME");
  const std::string home = savedHome ? savedHome : "";

  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(DefaultCounterPlace(), "/cfg/Tarnwick Corporation/QLV.conf");
  ::setenv("HOME", "/home/someone", 1);
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(DefaultCounterPlace(), "/home/someone/.config/Tarnwick Corporation/QLV.conf");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(DefaultCounterPlace(), "/home/someone/.config/Tarnwick Corporation/QLV.conf")
      << "a relative XDG_CONFIG_HOME is ignored";

  // An unset variable is unset again rather than set to an empty text. The checks above are
  // EXPECT, which don't return early, so this is reached even when one fails.
  if (savedXdg) ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
  if (savedHome) ::setenv("HOME", home.c_str(), 1); else ::unsetenv("HOME");
}

// The update ended at each of its writes, syncs and its rename in turn: the
// file is the old one or the new one, never half of either, and the
// temporary a kill leaves beside it is gone after the next update.
TEST_F(CounterFileTest, AKillAtAnyMomentLeavesTheOldOrTheNewFile) {
  std::filesystem::create_directory(file.parent_path());
  const std::string before = "[StatisticsInformation]\nMendora_FixedImageCount=7\n";
  const std::string after = "[StatisticsInformation]\nMendora_FixedImageCount=9\n";
  // The step at which the child's update is ended; it grows by one each round until an update runs
  // to its end.
  long at = 1;
  for (;; ++at) {
    SCOPED_TRACE(at);
    // Puts the count back to 7, since the round before ended with an update of its own.
    test::WriteText(file, before);
    const pid_t child = ::fork();
    if (child == 0) {
      // Installed in the child only, so the parent's update further down runs with the ordinary
      // calls.
      test::CrashingDisk disk(at);
      ScopedWriteHooks hooks(disk);
      AddRepairedCount(2, file);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string text = test::ReadText(file);
    EXPECT_TRUE(text == before || text == after) << text;
    // Status 0 means the update finished before the chosen step came, so every step has had its
    // turn. The count must then be 7 + 2 = 9.
    if (WEXITSTATUS(status) == 0) {
      EXPECT_EQ(text, after);
      break;
    }
    // The next update removes what the killed one left, and counts.
    AddRepairedCount(1, file);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
  }
  EXPECT_GE(at, 3);  // a write, a sync and the rename at least
}

}  // namespace
}  // namespace mendora
