
#include <cerrno>

#include <gtest/gtest.h>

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
  log->Write("line one\nline two\n");
  log->Write("\n");
  log->Close();
  EXPECT_EQ(test::ReadText(dir / "Mendora_20240102030405.log"),
            "\xEF\xBB\xBFline one\r\nline two\r\n\r\n");
}

TEST(RunLogTest, ExistingLogOfTheSameNameIsTruncated) {
  test::UtcTimeZone utc;
  TempDir dir;
  test::WriteFileBytes(dir / "Mendora_20240102030405.log",
                       std::vector<std::uint8_t>(100, 'x'));
  auto log = OpenRunLog(dir / "a.zef", test::kStartTime);
  ASSERT_NE(log, nullptr);
  log->Close();
  EXPECT_EQ(test::ReadText(dir / "Mendora_20240102030405.log"), "\xEF\xBB\xBF");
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
    log->Write("block\n");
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
    log->Write("a\n");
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
