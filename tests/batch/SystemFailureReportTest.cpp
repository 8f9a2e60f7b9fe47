// A file that the system fails to open or read is reported with the true
// reason (no rights, a path too long, a link loop, an I/O error), never as
// not a ZEF/ZEM file, missing or damaged; no file handle left ends the
// batch. The failures are made by read hooks (io/ReadHooks.h), which works
// whatever the rights the tests run with.

#include <cerrno>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "batch/Batch.h"
#include "batch/BatchRun.h"
#include "batch/OutcomeReason.h"
#include "io/ReadHooks.h"
#include "io/WriteHooks.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/SoundZef.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

using test::TempDir;

[[nodiscard]] SystemError Errno(int value) {
  return SystemErrorOf(std::error_code(value, std::generic_category()));
}

// Fails the opening number `failOpening` (from 0) with `openFailure`, every
// read of the files it opened from read number `failReadsFrom` on with EIO,
// and with `failReadBack` every read of another file (the repaired copy read
// back).
class FailingReads final : public ReadHooks {
 public:
  FileToken Open(const std::filesystem::path& path, SystemError& failure) override {
    if (openings++ == failOpening) {
      failure = openFailure;
      return kNoFile;
    }
    const FileToken file = SystemReadHooks().Open(path, failure);
    opened.insert(file);
    return file;
  }
  std::int64_t ReadAt(FileToken file, void* data, std::size_t length, std::uint64_t offset,
                      SystemError& failure) noexcept override {
    const bool fails = opened.count(file) != 0 ? reads++ >= failReadsFrom : failReadBack;
    if (fails) {
      failure = Errno(EIO);
      return -1;
    }
    return SystemReadHooks().ReadAt(file, data, length, offset, failure);
  }

  int failOpening = -1;
  SystemError openFailure;
  int failReadsFrom = INT32_MAX;
  bool failReadBack = false;
  int openings = 0;
  int reads = 0;
  std::set<FileToken> opened;
};

// Copies go through reads the hooks see, not through the kernel's copy.
class NoKernelCopy final : public WriteHooks {};

enum class Kind { kSound, kRepairable };

struct FailureCase {
  std::string name;
  Kind kind;
  int failOpening = -1;  // which opening fails, from 0; -1: none
  int openError = 0;
  int failReadsFrom = INT32_MAX;  // the first read that fails with EIO
  // The repair batch's outcome and its reason; the check's outcome is
  // cannot-open with the same reason, or (a read that fails only in the
  // repair itself) what the file is.
  FileOutcome repair;
  std::string reason;
  bool checkSeesIt = true;
  bool failReadBack = false;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) { return out << c.name; }

const std::string kDenied = "permission denied";
const std::string kIo = "an input/output error occurred";

std::vector<FailureCase> Cases() {
  std::vector<FailureCase> cases = {
      {"OpenDenied", Kind::kSound, 0, EACCES, INT32_MAX, FileOutcome::kCannotOpen, kDenied},
      {"OpenNotPermitted", Kind::kRepairable, 0, EPERM, INT32_MAX, FileOutcome::kCannotOpen,
       kDenied},
      {"PathTooLong", Kind::kSound, 0, ENAMETOOLONG, INT32_MAX, FileOutcome::kCannotOpen,
       "the path is longer than the system allows"},
      {"OpenIoError", Kind::kRepairable, 0, EIO, INT32_MAX, FileOutcome::kCannotOpen, kIo},
      {"OpenOtherError", Kind::kSound, 0, EROFS, INT32_MAX, FileOutcome::kCannotOpen,
       SystemErrorDescription(Errno(EROFS))},
      // The second opening is the probe's, for IFD1 and the repair.
      {"ReopenDenied", Kind::kRepairable, 1, EACCES, INT32_MAX, FileOutcome::kCannotOpen, kDenied},
      // A failed read is no short file, no file cut short, no damage.
      {"HeaderReadFails", Kind::kSound, -1, 0, 0, FileOutcome::kCannotOpen, kIo},
      {"Ifd1ReadFails", Kind::kRepairable, -1, 0, 1, FileOutcome::kCannotOpen, kIo},
      // Past the probe, in the repair's own reads: the repair fails, for
      // that reason.
      {"RepairReadFails", Kind::kRepairable, -1, 0, 2, FileOutcome::kUnrecoverable, kIo, false},
      // Reading the copy back fails: the drive's failure (message 110),
      // never a copy "not in the sound order".
      {"ReadBackFails", Kind::kRepairable, -1, 0, INT32_MAX, FileOutcome::kWriteFailed,
       "the repaired copy cannot be read back", false, true},
  };
#ifdef ELOOP
  cases.push_back({"LinkLoop", Kind::kSound, 0, ELOOP, INT32_MAX, FileOutcome::kCannotOpen,
                   "too many levels of symbolic links"});
#endif
  return cases;
}

class SystemFailureReportTest : public ::testing::TestWithParam<FailureCase> {
 protected:
  std::filesystem::path Write(Kind kind) {
    const std::filesystem::path input = dir / "IMG_0001.ZEF";
    if (kind == Kind::kSound) {
      test::Sound().WriteTo(input);
    } else {
      test::ZefRecipe recipe;
      recipe.preview = test::SmallPreview(320, 240);
      test::WriteFileBytes(input, test::BuildZef(recipe).bytes);
    }
    return input;
  }
  void Arm(const FailureCase& c) {
    hooks.failOpening = c.failOpening;
    hooks.openFailure = c.openError != 0 ? Errno(c.openError) : SystemError{};
    hooks.failReadsFrom = c.failReadsFrom;
    hooks.failReadBack = c.failReadBack;
  }

  test::UtcTimeZone utc;
  TempDir dir;
  FailingReads hooks;
};

TEST_P(SystemFailureReportTest, TheRepairSaysTheTrueReason) {
  const FailureCase& c = GetParam();
  const std::filesystem::path input = Write(c.kind);
  Arm(c);
  NoKernelCopy noKernelCopy;
  const ScopedWriteHooks writes(noKernelCopy);
  auto log = RunLog::Create(dir / "run.log");
  ASSERT_NE(log, nullptr);
  FileReport report;
  {
    const ScopedReadHooks reads(hooks);
    BatchOutcome batch;
    BatchRun run{Language::kEnglish, LibraryRebuilder(), [] { return test::kStartTime; },
                 log.get(), batch};
    report = ProcessDroppedFile(run, input);
  }
  log->Close();
  EXPECT_EQ(report.outcome, c.repair);
  EXPECT_EQ(report.reason, c.reason);
  if (!c.failReadBack) {
    EXPECT_TRUE(report.failure);
    EXPECT_EQ(SystemFailureReason(report.failure), c.reason);
  }
  EXPECT_EQ(report.message, RowOf(c.repair).repairMessage);
  EXPECT_TRUE(report.output.empty());

  const std::string logText = test::ReadText(dir / "run.log");
  EXPECT_EQ(logText.find("non-ZEF"), std::string::npos) << logText;
  EXPECT_EQ(logText.find("Damaged"), std::string::npos) << logText;
  EXPECT_EQ(logText.find("Not found"), std::string::npos) << logText;
  if (c.repair == FileOutcome::kCannotOpen) {
    EXPECT_NE(logText.find("\r\nChecked. Unreadable. (" + c.reason + ") \r\n"), std::string::npos)
        << logText;
  } else {
    EXPECT_NE(logText.find("\r\nRecovery error. ("), std::string::npos) << logText;
  }
  // Nothing but the original and the log: no copy, no leftover.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"IMG_0001.ZEF", "run.log"}));
}

TEST_P(SystemFailureReportTest, TheCheckSaysTheTrueReason) {
  const FailureCase& c = GetParam();
  const std::filesystem::path input = Write(c.kind);
  Arm(c);
  const ScopedReadHooks reads(hooks);
  const FileReport report = CheckDroppedFile(Language::kJapanese, input);
  if (!c.checkSeesIt) {
    EXPECT_EQ(report.outcome, FileOutcome::kNeedsLevel1);
    return;
  }
  EXPECT_EQ(report.outcome, FileOutcome::kCannotOpen);
  EXPECT_EQ(report.reason, c.reason);  // in English, as every reason
  EXPECT_TRUE(report.findings.empty());
  EXPECT_EQ(SystemFailureReason(report.failure), c.reason);
}

INSTANTIATE_TEST_SUITE_P(Failures, SystemFailureReportTest, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return p.param.name; });

// Each reason has its words in both languages; the rare ones are the
// system's own.
TEST(SystemFailureTextTest, EachUsualFailureHasItsOwnWords) {
  const struct {
    SystemFailure kind;
    MessageId id;
  } cases[] = {
      {SystemFailure::kPermissionDenied, MessageId::kPermissionDenied},
      {SystemFailure::kTooManyOpenFiles, MessageId::kTooManyOpenFiles},
      {SystemFailure::kPathTooLong, MessageId::kPathTooLong},
      {SystemFailure::kLinkLoop, MessageId::kLinkLoop},
      {SystemFailure::kInputOutput, MessageId::kInputOutputError},
  };
  for (const auto& c : cases) {
    for (const Language language : {Language::kEnglish, Language::kJapanese}) {
      EXPECT_EQ(SystemFailureText(language, {c.kind, {}}), MessageText(language, c.id));
    }
  }
  const SystemError other = Errno(EROFS);
  EXPECT_EQ(SystemFailureText(Language::kJapanese, other), SystemErrorDescription(other));
  EXPECT_FALSE(SystemFailureText(Language::kEnglish, {SystemFailure::kOther, {}}).empty());
}

// No file handle left is the machine's failure: the batch ends as for any
// platform failure, the file in hand is counted nowhere and never called
// unreadable, and what came before it stands.
TEST(SystemFailureBatchTest, NoFileHandleLeftEndsTheBatch) {
  for (const int opening : {0, 1}) {
    SCOPED_TRACE(opening);
    test::UtcTimeZone utc;
    TempDir dir;
    test::Sound().WriteTo(dir / "a.zef");
    test::ZefRecipe recipe;
    recipe.preview = test::SmallPreview(320, 240);
    test::WriteFileBytes(dir / "b.zef", test::BuildZef(recipe).bytes);
    test::Sound().WriteTo(dir / "c.zef");
    FailingReads hooks;
    // a.zef takes one opening; b.zef's first or second opening fails.
    hooks.failOpening = 1 + opening;
    hooks.openFailure = Errno(EMFILE);
    test::FakeView view;
    BatchEnvironment environment;
    std::time_t now = 0;
    environment.clock = test::SteppingClock(&now);
    environment.counterPlace = dir / "QLV.conf";
    BatchOutcome outcome;
    {
      const ScopedReadHooks reads(hooks);
      outcome = RunDrop({dir.Path()}, view, environment);
    }
    EXPECT_TRUE(outcome.platformFailure);
    EXPECT_EQ(outcome.worst, Severity::kGood);
    ASSERT_EQ(view.reports.size(), 1u);
    EXPECT_EQ(view.reports[0].outcome, FileOutcome::kSound);
    EXPECT_EQ(view.Count("failed:" + (dir / "b.zef").string() +
                         ": too many files are open: the system has no file handle left"),
              1);
    EXPECT_EQ(view.calls.back(), "end:113:The recovery process was stopped.");
    const auto logs = test::RunLogsIn(dir.Path());
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = test::ReadText(logs[0]);
    EXPECT_EQ(log.find("b.zef"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace mendora
