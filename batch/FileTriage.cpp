#include "batch/FileTriage.h"

#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "batch/OutcomeReason.h"
#include "io/Folder.h"
#include "io/PathRules.h"
#include "batch/RecoveredPath.h"
#include "batch/RunLog.h"
#include "io/SourceFile.h"
#include "probe/FileProbe.h"
#include "rebuild/RepairMatch.h"

namespace mendora {
namespace {

// Verdict lines of the log block; the trailing blanks belong to the texts.
constexpr std::string_view kNotZefLine = "Skiped. non-ZEF. ";
constexpr std::string_view kNotOpenedLine = "Checked. non-ZEF. ";
constexpr std::string_view kClearLine = "Checked. Clear. ";
constexpr std::string_view kRecoveredL1Line = "Corrupted. Recovery OK. (L1) ";
constexpr std::string_view kRecoveredL2Line = "Corrupted. Recovery OK. (L2) ";
constexpr std::string_view kAlreadyRecoveredL1Line = "Corrupted. Already recovered. (L1) ";
constexpr std::string_view kAlreadyRecoveredL2Line = "Corrupted. Already recovered. (L2) ";

[[nodiscard]] std::string HexCode(std::uint32_t code) {
  std::array<char, 16> buffer{};
  const int n = std::snprintf(buffer.data(), buffer.size(), "%lx",
                              static_cast<unsigned long>(code));
  return std::string(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Gives `result` the outcome, its message and, where the table says the
// outcome has one, the error line with `loggedCode`.
void Conclude(TriageResult& result, FileOutcome outcome, std::uint32_t loggedCode = 0) {
  const OutcomeRow& row = RowOf(outcome);
  result.outcome = outcome;
  result.message = row.repairMessage.value_or(MessageId::kNotZefZem);
  if (!row.errorLine) return;
  result.loggedCode = loggedCode;
  result.logText += "Recovery error. (";
  result.logText += HexCode(loggedCode);
  result.logText += ")";
}

// What a finished rebuild of `output` makes of the file.
void ReportRebuild(TriageResult& result, const RebuildResult& rebuilt,
                   const std::filesystem::path& output, RecoveryLevel level) {
  const RebuildOutcome outcome = RebuildOutcomeOf(rebuilt.code);
  if (outcome.outcome == FileOutcome::kRecovered) {
    result.logText += level == RecoveryLevel::Level1 ? kRecoveredL1Line : kRecoveredL2Line;
    result.logText += "\n";
    result.logText += Utf8Text(output.native());
    result.output = output;
    result.displayName = Utf8Text(FileNameOf(output.native()));
  } else {
    result.reason = rebuilt.reason;
  }
  Conclude(result, outcome.outcome, outcome.loggedCode);
}

// A sound repair of `source` made before: in the folder of the copy, then
// beside the file, under the names its copy is given, in the order they are
// tried. None when there is none.
[[nodiscard]] std::optional<std::filesystem::path> EarlierRepair(
    const std::filesystem::path& input, SourceFile& source, RecoveryLevel level,
    const std::filesystem::path& outputFolder) {
  const NativeString beside = FolderOf(input.native());
  std::vector<NativeString> folders;
  if (!outputFolder.empty()) folders.push_back(outputFolder.native());
  if (folders.empty() || folders.front() != beside) folders.push_back(beside);
  for (const NativeString& folder : folders) {
    for (const std::filesystem::path& copy : RecoveredCopiesOf(input, folder)) {
      const std::unique_ptr<SourceFile> candidate = SourceFile::Open(copy);
      if (candidate && IsRepairOf(*candidate, RepairSource{source, input}, level)) return copy;
    }
  }
  return std::nullopt;
}

}  // namespace

TriageResult FileTriage::Process(const std::filesystem::path& input) {
  TriageResult result;
  if (!HasRawExtension(input.native())) {
    result.logText = kNotZefLine;
    result.reason = kReasonNotZefZemName;
    Conclude(result, FileOutcome::kNotRaw);
  } else if (ProbeOpening opening = FileProbe::Open(input); !opening.probe) {
    result.logText = kNotOpenedLine;
    result.reason = std::move(opening.refusal);
    Conclude(result, FileOutcome::kCannotOpen);
  } else {
    const ProbeVerdict verdict = opening.probe->Diagnose();
    const std::unique_ptr<SourceFile> source = opening.probe->TakeSource();
    result = ReportVerdict(verdict, input, source.get());
  }
  result.logText = FormatLocalTime(startTime_, "%Y%m%d %H:%M:%S") + "\n" +
                   Utf8Text(input.native()) + "\n" + result.logText + "\n";
  return result;
}

TriageResult FileTriage::ReportVerdict(ProbeVerdict verdict, const std::filesystem::path& input,
                                       SourceFile* source) {
  // A damaged verdict without the file it came from cannot be repaired from
  // that file: it is a failed reopen.
  if (source == nullptr && (verdict == ProbeVerdict::Level1 || verdict == ProbeVerdict::Level2)) {
    verdict = ProbeVerdict::ReopenFailed;
  }
  TriageResult result;
  switch (verdict) {
    case ProbeVerdict::Level1:
    case ProbeVerdict::Level2: {
      const RecoveryLevel level =
          verdict == ProbeVerdict::Level1 ? RecoveryLevel::Level1 : RecoveryLevel::Level2;
      if (!target_.repairAgain) {
        if (const auto copy = EarlierRepair(input, *source, level, target_.folder)) {
          result.logText +=
              level == RecoveryLevel::Level1 ? kAlreadyRecoveredL1Line : kAlreadyRecoveredL2Line;
          result.logText += "\n";
          result.logText += Utf8Text(copy->native());
          result.output = *copy;
          result.displayName = Utf8Text(FileNameOf(copy->native()));
          Conclude(result, FileOutcome::kAlreadyRecovered);
          return result;
        }
      }
      const NativeString folder =
          target_.folder.empty() ? FolderOf(input.native()) : target_.folder.native();
      // A folder of the copies is made only for a file that has a copy to go there.
      if (!target_.folder.empty() && !CreateFolders(target_.folder)) {
        result.reason = kReasonNoOutputFolder;
        Conclude(result, FileOutcome::kWriteFailed, kOpenFailedCode);
        return result;
      }
      const std::filesystem::path output = MakeRecoveredPath(input, folder);
      const RebuildResult rebuilt =
          rebuilder_.Rebuild(level, output, RepairSource{*source, input}, progress_);
      ReportRebuild(result, rebuilt, output, level);
      return result;
    }
    case ProbeVerdict::ReopenFailed:
      result.reason = kReasonReopenFailed;
      Conclude(result, FileOutcome::kUnrecoverable, kReopenFailedCode);
      return result;
    case ProbeVerdict::Ifd1Unreadable:
      result.reason = kReasonIfd1Unreadable;
      break;
    case ProbeVerdict::Clear:
      break;
  }
  result.logText += kClearLine;
  Conclude(result, FileOutcome::kSound);
  return result;
}

}  // namespace mendora
