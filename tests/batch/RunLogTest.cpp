
#include <cerrno>

#include <gtest/gtest.h>

#include <thread>

#include "batch/PlatformFailure.h"
#include "batch/RunLog.h"
#include "io/WriteHooks.h"
#include "tests/batch/BatchTestSupport.h"

namespace mendora {
namespace {

using test::TempDir;

// Fails every pwrite from the `failFrom`-th on with ENOSPC and counts fsyncs.
class FullMedium : public WriteHooks {
 public:
  explicit FullMedium(int failFrom) : failFrom_(failFrom) {}
  std::int64_t Pwrite(FileToken fd, const void* data, std::size_t length,
                      std::uint64_t offset) override {
    if (++writes_ >= failFrom_) {
      errno = ENOSPC;
      return -1;
    }
    return WriteHooks::Pwrite(fd, data, length, offset);
  }
  int Fsync(FileToken fd) override {
    ++fsyncs;
    return WriteHooks::Fsync(fd);
  }
  int fsyncs = 0;

 private:
  int failFrom_;
  int writes_ = 0;
};

TEST(RunLogTest, NameCarriesTheStartTime) {
  test::UtcTimeZone utc;
  EXPECT_EQ(RunLogName(test::kStartTime), "Mendora_20240102030405.log");
  EXPECT_EQ(FormatLocalTime(test::kStartTime, "%Y%m%d %H:%M:%S"), "20240102 03:04:05");
}

TEST(RunLogTest, CreatedInTheFolderOfTheFirstPathWithBomAndCrLf) {
  test::UtcTimeZone utc;
  TempDir dir;
  auto log = OpenRunLog(dir / "first.zef", test::kStartTime);
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->Path(), dir / "Mendora_20240102030405.log");
  log->WriteBlock("line one\nline two\n");
  log->WriteBlock("block two\n");
  log->Close();
  EXPECT_EQ(test::ReadText(dir / "Mendora_20240102030405.log"),
            "\xEF\xBB\xBFline one\r\nline two\r\n\r\nblock two\r\n");
}

// A second batch that starts in the same second in the same folder adds its
// blocks to the log of the first (no second byte-order mark, a blank line
// before its first block), also while the first still writes to it.
TEST(RunLogTest, ALogOfTheSameNameIsAddedToNeverReplaced) {
  test::UtcTimeZone utc;
  TempDir dir;
  auto first = OpenRunLog(dir / "a.zef", test::kStartTime);
  ASSERT_NE(first, nullptr);
  first->WriteBlock("first 1\n");
  auto second = OpenRunLog(dir / "b.zef", test::kStartTime);
  ASSERT_NE(second, nullptr);
  second->WriteBlock("second 1\n");
  first->WriteBlock("first 2\n");
  second->Close();
  first->Close();
  EXPECT_EQ(test::ReadText(dir / "Mendora_20240102030405.log"),
            "\xEF\xBB\xBF" "first 1\r\n\r\nsecond 1\r\n\r\nfirst 2\r\n");

  // The second batch's first block may come first: the blank lines still
  // stand between blocks only.
  auto early = RunLog::Create(dir / "race.log");
  auto late = RunLog::Create(dir / "race.log");
  ASSERT_NE(early, nullptr);
  ASSERT_NE(late, nullptr);
  late->WriteBlock("late 1\n");
  early->WriteBlock("early 1\n");
  late->Close();
  early->Close();
  EXPECT_EQ(test::ReadText(dir / "race.log"), "\xEF\xBB\xBF" "late 1\r\n\r\nearly 1\r\n");

  // Whatever stood there before is kept as it was.
  test::WriteFileBytes(dir / "other.log", std::vector<std::uint8_t>(100, 'x'));
  auto third = RunLog::Create(dir / "other.log");
  ASSERT_NE(third, nullptr);
  third->WriteBlock("b\n");
  third->Close();
  EXPECT_EQ(test::ReadText(dir / "other.log"), std::string(100, 'x') + "\r\nb\r\n");
}

// Many writers at once, each with its own log object: every block arrives
// whole, none is lost, and there is one byte-order mark.
TEST(RunLogTest, BlocksOfWritersAtOnceNeverMix) {
#if defined(_WIN32)
  // The Windows build's tests run under Wine, whose appends through several
  // handles at once can land on one another.
  GTEST_SKIP() << "appends of several handles at once are not one step under Wine";
#endif
  TempDir dir;
  constexpr int kWriters = 6;
  constexpr int kBlocks = 40;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&dir, w] {
      auto log = RunLog::Create(dir / "x.log");
      ASSERT_NE(log, nullptr);
      for (int b = 0; b < kBlocks; ++b) {
        const std::string id = std::to_string(w) + "-" + std::to_string(b);
        log->WriteBlock("begin " + id + "\n" + std::string(300, static_cast<char>('a' + w)) + "\nend " + id + "\n");
      }
      log->Close();
    });
  }
  for (std::thread& t : writers) t.join();
  const std::string text = test::ReadText(dir / "x.log");
  ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_EQ(text.find("\xEF\xBB\xBF", 3), std::string::npos);
  for (int w = 0; w < kWriters; ++w) {
    for (int b = 0; b < kBlocks; ++b) {
      const std::string id = std::to_string(w) + "-" + std::to_string(b);
      const std::string block = "begin " + id + "\r\n" + std::string(300, static_cast<char>('a' + w)) + "\r\nend " + id + "\r\n";
      EXPECT_NE(text.find(block), std::string::npos) << id;
    }
  }
}

TEST(RunLogTest, RefusesWhatIsNotAFolderOrARegularFile) {
  test::UtcTimeZone utc;
  TempDir dir;
  const std::string name = RunLogName(test::kStartTime);
  EXPECT_EQ(OpenRunLog(dir / "missing" / "a.zef", test::kStartTime), nullptr);
  test::WriteFileBytes(dir / "file", std::vector<std::uint8_t>{1});
  EXPECT_EQ(OpenRunLog(dir / "file" / "a.zef", test::kStartTime), nullptr);

  // A FIFO under the log's name: refused at once, not opened and waited on.
  std::filesystem::create_directory(dir / "fifo");
  if (test::MakeFifo(dir / "fifo" / name)) {
    EXPECT_EQ(OpenRunLog(dir / "fifo" / "a.zef", test::kStartTime), nullptr);
  }

#if !defined(_WIN32)
  // A symbolic link under the log's name is not followed: its target stays.
  std::filesystem::create_directory(dir / "link");
  test::WriteFileBytes(dir / "precious", std::vector<std::uint8_t>{'k', 'e', 'e', 'p'});
  std::filesystem::create_symlink(dir / "precious", dir / "link" / name);
  EXPECT_EQ(OpenRunLog(dir / "link" / "a.zef", test::kStartTime), nullptr);
  EXPECT_EQ(test::ReadText(dir / "precious"), "keep");
#endif

  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_directory(dir / "folder" / name);
  EXPECT_EQ(OpenRunLog(dir / "folder" / "a.zef", test::kStartTime), nullptr);
}

TEST(RunLogTest, UnwritableFromTheStartIsNotCreated) {
  TempDir dir;
  FullMedium full(1);
  ScopedWriteHooks hooks(full);
  EXPECT_EQ(RunLog::Create(dir / "x.log"), nullptr);
  EXPECT_TRUE(dir.List().empty()) << "the empty log is removed again";
}

TEST(RunLogTest, FailedWriteRaisesAPlatformFailureNamingTheLog) {
  TempDir dir;
  auto log = RunLog::Create(dir / "x.log");
  ASSERT_NE(log, nullptr);
  FullMedium full(1);
  ScopedWriteHooks hooks(full);
  try {
    log->WriteBlock("block\n");
    FAIL() << "no failure raised";
  } catch (const PlatformFailure& failure) {
    EXPECT_NE(std::string(failure.what()).find((dir / "x.log").string()), std::string::npos)
        << failure.what();
  }
}

TEST(RunLogTest, CloseSyncsAndReportsAFailedSync) {
  TempDir dir;
  {
    auto log = RunLog::Create(dir / "x.log");
    ASSERT_NE(log, nullptr);
    FullMedium counting(1000);
    ScopedWriteHooks hooks(counting);
    log->WriteBlock("a\n");
    log->Close();
    EXPECT_GE(counting.fsyncs, 1);
  }
  struct FailingSync : WriteHooks {
    int Fsync(FileToken) override {
      errno = EIO;
      return -1;
    }
  } failing;
  auto log = RunLog::Create(dir / "y.log");
  ASSERT_NE(log, nullptr);
  ScopedWriteHooks hooks(failing);
  EXPECT_THROW(log->Close(), PlatformFailure);
}

}  // namespace
}  // namespace mendora
