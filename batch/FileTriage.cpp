#include "batch/FileTriage.h"

#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "batch/DropList.h"
#include "batch/OutcomeReason.h"
#include "io/Folder.h"
#include "io/OutputFile.h"
#include "io/PathRules.h"
#include "batch/RecoveredPath.h"
#include "batch/RunLog.h"
#include "io/SourceFile.h"
#include "probe/FileCheck.h"
#include "probe/FileProbe.h"
#include "rebuild/RepairMatch.h"

namespace mendora {
namespace {

// Verdict lines of the log block; the trailing blanks belong to the texts.
constexpr std::string_view kNotZefLine = "Skiped. non-ZEF. ";
constexpr std::string_view kNotOpenedLine = "Checked. non-ZEF. ";
constexpr std::string_view kMissingLine = "Checked. Not found. ";
// A file the system failed to open or read; the reason follows in brackets.
constexpr std::string_view kUnreadableLine = "Checked. Unreadable. ";
constexpr std::string_view kClearLine = "Checked. Clear. ";
// Before the error line of a file that no repair can mend.
constexpr std::string_view kDamagedLine = "Checked. Damaged. ";
constexpr std::string_view kRecoveredL1Line = "Corrupted. Recovery OK. (L1) ";
constexpr std::string_view kRecoveredL2Line = "Corrupted. Recovery OK. (L2) ";
constexpr std::string_view kAlreadyRecoveredL1Line = "Corrupted. Already recovered. (L1) ";
constexpr std::string_view kAlreadyRecoveredL2Line = "Corrupted. Already recovered. (L2) ";
// Before the error line of a file whose copy's name would be too long.
constexpr std::string_view kNameTooLongL1Line = "Corrupted. Name too long. (L1) ";
constexpr std::string_view kNameTooLongL2Line = "Corrupted. Name too long. (L2) ";

// Gives `result` the outcome, its message and, where the table says the
// outcome has one, the error line with `loggedCode`.
void Conclude(TriageResult& result, FileOutcome outcome, std::uint32_t loggedCode = 0) {
  const OutcomeRow& row = RowOf(outcome);
  result.outcome = outcome;
  result.message = row.repairMessage.value_or(MessageId::kNotZefZem);
  if (!row.errorLine) return;
  result.loggedCode = loggedCode;
  result.logText += ErrorLineText(loggedCode);
}

// What a finished rebuild makes of the file; a repair names the copy by the
// name it took.
void ReportRebuild(TriageResult& result, const RebuildResult& rebuilt, RecoveryLevel level) {
  const RebuildOutcome outcome = RebuildOutcomeOf(rebuilt);
  if (outcome.outcome == FileOutcome::kRecovered) {
    result.logText += level == RecoveryLevel::Level1 ? kRecoveredL1Line : kRecoveredL2Line;
    result.logText += "\n";
    result.logText += Utf8Text(rebuilt.output.native());
    result.output = rebuilt.output;
    result.displayName = Utf8Text(FileNameOf(rebuilt.output.native()));
  } else {
    result.reason = rebuilt.reason;
  }
  Conclude(result, outcome.outcome, outcome.loggedCode);
}

// A file the system failed to open or read (no rights, a path too long, an
// I/O error): said as such, never as what its bytes seemed to be. One gone
// since the list was made is missing. (No file handle left is no failure of
// the file: SourceFile throws OutOfFileHandles for it, which ends the batch.)
void ReportSystemFailure(TriageResult& result, const SystemError& failure) {
  if (failure.kind == SystemFailure::kNotFound) {
    result.logText = kMissingLine;
    result.reason = kReasonPathMissing;
    Conclude(result, FileOutcome::kMissing);
    return;
  }
  result.failure = failure;
  result.reason = SystemFailureReason(failure);
  result.logText = std::string(kUnreadableLine) + "(" + result.reason + ") ";
  Conclude(result, FileOutcome::kCannotOpen);
}

// A repair whose copy could have no name: no name the naming rule gives is
// short enough for the copy's folder.
void ReportNameTooLong(TriageResult& result, RecoveryLevel level) {
  result.reason = kReasonNameTooLong;
  result.logText += level == RecoveryLevel::Level1 ? kNameTooLongL1Line : kNameTooLongL2Line;
  result.logText += "\n";
  Conclude(result, FileOutcome::kUnrecoverable, kNameTooLongCode);
}

// A sound repair of `source` made before: in the folder of the copy, then
// beside the file, under the names its copy is given, in the order they are
// tried. None when there is none, or when `look` is false. Either way, an
// empty claim that a killed run left under one of those names, on a file
// system that names files by claim, is removed first (RemoveLeftoverClaim),
// so that the copy gets the name the claim held.
[[nodiscard]] std::optional<std::filesystem::path> EarlierRepair(
    const std::filesystem::path& input, SourceFile& source, RecoveryLevel level,
    const std::filesystem::path& outputFolder, bool look) {
  const NativeString beside = FolderOf(input.native());
  std::vector<NativeString> folders;
  if (!outputFolder.empty()) folders.push_back(outputFolder.native());
  if (folders.empty() || folders.front() != beside) folders.push_back(beside);
  for (const NativeString& folder : folders) {
    for (const std::filesystem::path& copy : RecoveredCopiesOf(input, folder)) {
      if (RemoveLeftoverClaim(copy) || !look) continue;
      const std::unique_ptr<SourceFile> candidate = SourceFile::Open(copy);
      if (candidate && IsRepairOf(*candidate, RepairSource{source, input}, level)) return copy;
    }
  }
  return std::nullopt;
}

}  // namespace

TriageResult FileTriage::Process(const std::filesystem::path& input) {
  TriageResult result;
  if (PathNamesNothing(input)) {
    // Said first: a mistyped name is missing whatever its extension.
    result.logText = kMissingLine;
    result.reason = kReasonPathMissing;
    Conclude(result, FileOutcome::kMissing);
  } else if (!HasRawExtension(input.native())) {
    result.logText = kNotZefLine;
    result.reason = kReasonNotZefZemName;
    Conclude(result, FileOutcome::kNotRaw);
  } else {
    // Opened once for the probe's IFD0; a file in the sound order is looked
    // at for damage in that same opening, one out of order is repaired from
    // the probe's own (TakeSource).
    // A system failure in any opening or read the probe made is the
    // reason, whatever the bytes read so far seemed to say.
    std::string refusal;
    SystemError failure;
    std::unique_ptr<SourceFile> source = SourceFile::Open(input, &failure);
    const std::unique_ptr<FileProbe> probe =
        source ? FileProbe::Read(*source, input, &refusal) : nullptr;
    if (!source) {
      refusal = FileProbe::WhyNotOpened(input);
      failure = FileProbe::OpeningFailure(input, failure);
    } else if (source->ReadFailure()) {
      failure = source->ReadFailure();
    }
    if (failure) {
      ReportSystemFailure(result, failure);
    } else if (!probe) {
      result.logText = kNotOpenedLine;
      result.reason = std::move(refusal);
      Conclude(result, FileOutcome::kCannotOpen);
    } else {
      const ProbeVerdict verdict = probe->Diagnose();
      if (probe->Failure()) {
        ReportSystemFailure(result, probe->Failure());
      } else {
        if (verdict != ProbeVerdict::Clear) source = probe->TakeSource();
        result = ReportVerdict(verdict, input, source.get());
      }
    }
  }
  result.logText = FormatLocalTime(startTime_, "%Y%m%d %H:%M:%S") + "\n" +
                   Utf8Text(input.native()) + "\n" + result.logText + "\n";
  return result;
}

TriageResult FileTriage::ReportVerdict(ProbeVerdict verdict, const std::filesystem::path& input,
                                       SourceFile* source) {
  // A verdict without the file it came from can neither be repaired from
  // that file nor vouched for: it is a failed reopen.
  if (source == nullptr && verdict != ProbeVerdict::Ifd1Unreadable) {
    verdict = ProbeVerdict::ReopenFailed;
  }
  TriageResult result;
  switch (verdict) {
    case ProbeVerdict::Level1:
    case ProbeVerdict::Level2: {
      const RecoveryLevel level =
          verdict == ProbeVerdict::Level1 ? RecoveryLevel::Level1 : RecoveryLevel::Level2;
      if (const auto copy =
              EarlierRepair(input, *source, level, target_.folder, !target_.repairAgain)) {
        result.logText +=
            level == RecoveryLevel::Level1 ? kAlreadyRecoveredL1Line : kAlreadyRecoveredL2Line;
        result.logText += "\n";
        result.logText += Utf8Text(copy->native());
        result.output = *copy;
        result.displayName = Utf8Text(FileNameOf(copy->native()));
        Conclude(result, FileOutcome::kAlreadyRecovered);
        return result;
      }
      const NativeString folder =
          target_.folder.empty() ? FolderOf(input.native()) : target_.folder.native();
      // The name is tried on the folder first: a name too long for it fails
      // the file before anything is written, a folder of the copies included.
      const auto fits = [&](const std::filesystem::path& name) {
        return FileNameOf(name.native()).size() <= LongestNameIn(folder);
      };
      std::filesystem::path first = MakeRecoveredPath(input, folder);
      if (!fits(first)) {
        ReportNameTooLong(result, level);
        return result;
      }
      // A folder of the copies is made only for a file that has a copy to
      // go there, and what was made for it goes again when it gets none.
      std::vector<std::filesystem::path> madeFolders;
      struct Unmake {
        const std::vector<std::filesystem::path>& made;
        bool keep = false;
        ~Unmake() {
          if (!keep) RemoveFoldersIfEmpty(made);
        }
      } unmake{madeFolders};
      if (!target_.folder.empty() && !CreateFolders(target_.folder, &madeFolders)) {
        result.reason = kReasonNoOutputFolder;
        Conclude(result, FileOutcome::kWriteFailed, kOpenFailedCode);
        return result;
      }
      // A name taken by the time the finished copy is given it (another
      // batch in this folder) sends the copy to the name the same rule
      // chooses then, unless that one is too long.
      bool nameTooLong = false;
      const OutputName output(std::move(first), [&](const std::filesystem::path&) {
        std::filesystem::path next = MakeRecoveredPath(input, folder);
        if (fits(next)) return next;
        nameTooLong = true;
        return std::filesystem::path();
      });
      const RebuildResult rebuilt =
          rebuilder_.Rebuild(level, output, RepairSource{*source, input}, progress_);
      unmake.keep = rebuilt.code == ResultCode::kSuccess;
      if (rebuilt.code != ResultCode::kSuccess && nameTooLong) {
        ReportNameTooLong(result, level);
      } else {
        ReportRebuild(result, rebuilt, level);
        // A repair that failed as a read of the file failed in the system
        // failed for that reason, not for what the bytes seemed to hold.
        if (rebuilt.code != ResultCode::kSuccess && source->ReadFailure()) {
          result.failure = source->ReadFailure();
          result.reason = SystemFailureReason(result.failure);
        }
      }
      return result;
    }
    case ProbeVerdict::ReopenFailed:
      result.reason = kReasonReopenFailed;
      Conclude(result, FileOutcome::kUnrecoverable, kReopenFailedCode);
      return result;
    case ProbeVerdict::Ifd1Unreadable:
      // Out of order, and the directory a repair starts from is not there.
      result.reason = kReasonIfd1Unreadable;
      result.logText += kDamagedLine;
      result.logText += "\n";
      Conclude(result, FileOutcome::kUnrecoverable, kIfd1UnreadableCode);
      return result;
    case ProbeVerdict::Clear:
      break;
  }
  // In the sound order: sound unless it is cut short or a JPEG lacks a
  // marker. The JPEGs are not decoded; --check does that.
  std::vector<CheckFinding> findings = FindStructuralDamage(*source);
  if (source->ReadFailure()) {
    ReportSystemFailure(result, source->ReadFailure());
    return result;
  }
  if (!findings.empty()) {
    result.reason = FindingsReason(findings);
    result.findings = std::move(findings);
    result.logText += kDamagedLine;
    result.logText += "\n";
    Conclude(result, FileOutcome::kUnrecoverable, kDamagedSourceCode);
    return result;
  }
  result.logText += kClearLine;
  Conclude(result, FileOutcome::kSound);
  return result;
}

}  // namespace mendora
