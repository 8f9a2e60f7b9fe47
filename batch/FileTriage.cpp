#include "batch/FileTriage.h"

#include <array>
#include <cstdio>

#include "batch/OutcomeReason.h"
#include "io/PathRules.h"
#include "batch/RecoveredPath.h"
#include "batch/RunLog.h"
#include "probe/FileCheck.h"
#include "probe/FileProbe.h"

namespace mendora {
namespace {

// Verdict lines of the log block; the trailing blanks belong to the texts.
constexpr std::string_view kNotZefLine = "Skiped. non-ZEF. ";
constexpr std::string_view kNotOpenedLine = "Checked. non-ZEF. ";
constexpr std::string_view kClearLine = "Checked. Clear. ";
constexpr std::string_view kRecoveredL1Line = "Corrupted. Recovery OK. (L1) ";
constexpr std::string_view kRecoveredL2Line = "Corrupted. Recovery OK. (L2) ";

[[nodiscard]] std::string HexCode(std::uint32_t code) {
  std::array<char, 16> buffer{};
  const int n = std::snprintf(buffer.data(), buffer.size(), "%lx",
                              static_cast<unsigned long>(code));
  return std::string(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

void FileTriage::AppendErrorLine(std::uint32_t code) {
  loggedCode_ = code;
  logText_ += "Recovery error. (";
  logText_ += HexCode(code);
  logText_ += ")";
}

MessageId FileTriage::Process(const std::filesystem::path& input) {
  displayName_.clear();
  reason_.clear();
  loggedCode_ = 0;
  output_.clear();
  logText_ = FormatLocalTime(startTime_, "%Y%m%d %H:%M:%S") + "\n" + Utf8Text(input.native()) + "\n";
  MessageId message = MessageId::kUnrecoverable;

  if (!HasRawExtension(input.native())) {
    logText_ += kNotZefLine;
    reason_ = kReasonNotZefZemName;
    message = MessageId::kNotZefZem;
  } else if (const std::unique_ptr<FileProbe> probe = FileProbe::Open(input); !probe) {
    logText_ += kNotOpenedLine;
    reason_ = WhyProbeRefuses(input);
    message = MessageId::kCannotOpen;
  } else {
    message = ReportVerdict(probe->Diagnose(), input);
  }
  logText_ += "\n";
  return message;
}

MessageId FileTriage::ReportVerdict(ProbeVerdict verdict, const std::filesystem::path& input) {
  switch (verdict) {
    case ProbeVerdict::Level1:
    case ProbeVerdict::Level2: {
      const RecoveryLevel level =
          verdict == ProbeVerdict::Level1 ? RecoveryLevel::Level1 : RecoveryLevel::Level2;
      const std::filesystem::path output = MakeRecoveredPath(input);
      const RebuildResult result = rebuilder_.Rebuild(level, output, input, progress_);
      const RebuildReport report = ReportRebuildResult(result.code, output, level);
      if (report.errorCode != 0) AppendErrorLine(report.errorCode);
      if (report.message == MessageId::kRecovered) {
        output_ = output;
      } else if (!result.reason.empty()) {
        reason_ = result.reason;
      } else {
        reason_ = RebuildFailureReason(result.code);
      }
      return report.message;
    }
    case ProbeVerdict::ReopenFailed:
      AppendErrorLine(kReopenFailedCode);
      reason_ = kReasonReopenFailed;
      return MessageId::kUnrecoverable;
    case ProbeVerdict::Ifd1Unreadable:
      reason_ = kReasonIfd1Unreadable;
      break;
    case ProbeVerdict::Clear:
      break;
  }
  logText_ += kClearLine;
  return MessageId::kNoRepairNeeded;
}

RebuildReport FileTriage::ReportRebuildResult(ResultCode code, const std::filesystem::path& output,
                                              RecoveryLevel level) {
  switch (code) {
    case ResultCode::kSuccess:
      logText_ += level == RecoveryLevel::Level1 ? kRecoveredL1Line : kRecoveredL2Line;
      logText_ += "\n";
      logText_ += Utf8Text(output.native());
      displayName_ = Utf8Text(FileNameOf(output.native()));
      return {MessageId::kRecovered, 0};
    case ResultCode::kNoLayout:
      return {MessageId::kUnrecoverable, kNoLayoutCode};
    case ResultCode::kUnsoundRepair:
      return {MessageId::kUnrecoverable, kUnsoundRepairCode};
    case ResultCode::kOpenFailed:
      return {MessageId::kDriveError, kOpenFailedCode};
    default:
      return {MessageId::kDriveError, CodeNumber(code)};
  }
}

}  // namespace mendora
