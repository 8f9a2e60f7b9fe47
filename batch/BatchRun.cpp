#include "batch/BatchRun.h"

#include <chrono>
#include <climits>

#include "batch/CheckAhead.h"
#include "batch/FileTriage.h"
#include "batch/OutcomeReason.h"
#include "io/PathRules.h"
#include "probe/FileCheck.h"

namespace mendora {
namespace {

// Put between the last file's lines and the summary: an empty line and "-- ".
constexpr std::string_view kSummarySeparator = "\n-- \n";

void Count(BatchTally& tally, MessageId message) {
  switch (message) {
    case MessageId::kRecovered:
      ++tally.recovered;
      break;
    case MessageId::kNoRepairNeeded:
      ++tally.uncorrupted;
      break;
    case MessageId::kUnrecoverable:
    case MessageId::kCannotOpen:
      ++tally.unrecoverable;
      break;
    default:  // 107 and 110 are not counted
      break;
  }
}

void Count(CheckTally& tally, FileOutcome outcome) {
  switch (outcome) {
    case FileOutcome::kSound:
      ++tally.sound;
      break;
    case FileOutcome::kNeedsLevel1:
    case FileOutcome::kNeedsLevel2:
      ++tally.needsRepair;
      break;
    case FileOutcome::kDamaged:
      ++tally.damaged;
      break;
    case FileOutcome::kCannotOpen:
      ++tally.cannotOpen;
      break;
    default:
      ++tally.notRaw;
      break;
  }
}

[[nodiscard]] FileOutcome OutcomeOf(MessageId message) noexcept {
  switch (message) {
    case MessageId::kRecovered: return FileOutcome::kRecovered;
    case MessageId::kNoRepairNeeded: return FileOutcome::kSound;
    case MessageId::kUnrecoverable: return FileOutcome::kUnrecoverable;
    case MessageId::kCannotOpen: return FileOutcome::kCannotOpen;
    case MessageId::kDriveError: return FileOutcome::kWriteFailed;
    default: return FileOutcome::kNotRaw;
  }
}

// "% 4d" takes an int; a count past INT_MAX (never reached by a real drop)
// is shown as INT_MAX rather than as a negative number.
[[nodiscard]] int AsInt(std::uint32_t count) {
  return count > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

// The file's two lines: its name, then "  : " and the message text.
[[nodiscard]] std::string FileLines(const std::filesystem::path& input, const std::string& text) {
  return Utf8Text(FileNameOf(input.native())) + "\n  : " + text + "\n";
}

[[nodiscard]] bool StopRequested(const BatchEnvironment& environment) {
  return environment.stopRequest != nullptr && environment.stopRequest->load();
}

[[nodiscard]] FolderNote NoteOf(Language language, const DropEntry& entry) {
  const MessageId message =
      entry.note == NoteKind::kNoRawFiles ? MessageId::kNoRawFiles : MessageId::kUnreadableFolder;
  return {entry.note, entry.path, message,
          FormatMessage(language, message, Utf8Text(entry.path.native()).c_str())};
}

struct ListEnd {
  bool stoppedByFile = false;  // a file gave message 110
  bool stopRequested = false;
};

// Runs the files of `list` through `process` and passes its notes on, in the
// list's order; reports each file's start and end (`process` gives the
// report its seconds). Ends after a file whose message is 110, and before
// the next file once a stop is requested.
ListEnd RunList(const DropList& list, BatchObserver& observer, const BatchEnvironment& environment,
                const std::function<FileReport(std::size_t index, const std::filesystem::path&)>&
                    process) {
  ListEnd end;
  std::size_t index = 0;
  for (const DropEntry& entry : list.entries) {
    if (entry.isNote) {
      observer.FolderNoted(NoteOf(environment.language, entry));
      continue;
    }
    if (StopRequested(environment)) {
      end.stopRequested = true;
      return end;
    }
    observer.FileStarted(index, entry.path, entry.bytes);
    FileReport report = process(index, entry.path);
    report.index = index;
    report.bytes = entry.bytes;
    observer.FileEnded(report);
    ++index;
    if (report.message == MessageId::kDriveError) {
      end.stoppedByFile = true;
      return end;
    }
  }
  // A request that came while the last file was in hand was met too.
  end.stopRequested = StopRequested(environment);
  return end;
}

[[nodiscard]] bool HasFile(const DropList& list) {
  for (const DropEntry& entry : list.entries) {
    if (!entry.isNote) return true;
  }
  return false;
}

}  // namespace

std::string_view OutcomeWord(FileOutcome outcome) noexcept {
  switch (outcome) {
    case FileOutcome::kRecovered: return "recovered";
    case FileOutcome::kSound: return "sound";
    case FileOutcome::kUnrecoverable: return "unrecoverable";
    case FileOutcome::kCannotOpen: return "cannot-open";
    case FileOutcome::kNotRaw: return "not-raw";
    case FileOutcome::kWriteFailed: return "write-failed";
    case FileOutcome::kNeedsLevel1: return "needs-level1";
    case FileOutcome::kNeedsLevel2: return "needs-level2";
    case FileOutcome::kDamaged: return "damaged";
  }
  return "unknown";
}

std::function<std::time_t()> ClockOf(const BatchEnvironment& environment) {
  if (environment.clock) return environment.clock;
  return [] { return std::time(nullptr); };
}

std::string SummaryText(Language language, const BatchTally& tally) {
  return FormatMessage(language, MessageId::kSummary, AsInt(tally.recovered),
                       AsInt(tally.unrecoverable), AsInt(tally.uncorrupted));
}

std::string CheckSummaryText(Language language, const CheckTally& tally) {
  return FormatMessage(language, MessageId::kCheckSummary, AsInt(tally.sound),
                       AsInt(tally.needsRepair), AsInt(tally.damaged + tally.cannotOpen));
}

FileReport ProcessDroppedFile(BatchRun& run, const std::filesystem::path& input) {
  FileTriage triage(run.rebuilder, run.clock());
  const MessageId message = triage.Process(input);
  run.log.WriteBlock(triage.LogText());
  Count(run.tally, message);

  FileReport report;
  report.path = input;
  report.message = message;
  report.outcome = OutcomeOf(message);
  report.text = message == MessageId::kRecovered
                    ? FormatMessage(run.language, message, triage.DisplayName().c_str())
                    : FormatMessage(run.language, message);
  report.lines = FileLines(input, report.text);
  report.loggedCode = triage.LoggedCode();
  report.reason = triage.Reason();
  report.output = triage.Output();
  return report;
}

FileReport CheckDroppedFile(Language language, const std::filesystem::path& input) {
  FileReport report;
  report.path = input;
  const auto set = [&](FileOutcome outcome, MessageId message, std::string_view reason) {
    report.outcome = outcome;
    report.message = message;
    report.reason = reason;
  };
  if (!HasRawExtension(input.native())) {
    set(FileOutcome::kNotRaw, MessageId::kNotZefZem, kReasonNotZefZemName);
  } else if (FileDiagnosis diagnosis = DiagnoseDeeply(input); !diagnosis.opened) {
    set(FileOutcome::kCannotOpen, MessageId::kCannotOpen, WhyProbeRefuses(input));
  } else {
    switch (diagnosis.verdict) {
      case ProbeVerdict::Level1:
        set(FileOutcome::kNeedsLevel1, MessageId::kCheckLevel1, kReasonLevel1);
        break;
      case ProbeVerdict::Level2:
        set(FileOutcome::kNeedsLevel2, MessageId::kCheckLevel2, kReasonLevel2);
        break;
      case ProbeVerdict::ReopenFailed:
        set(FileOutcome::kCannotOpen, MessageId::kCannotOpen, kReasonReopenFailed);
        break;
      case ProbeVerdict::Clear:
      case ProbeVerdict::Ifd1Unreadable:
        report.findings = std::move(diagnosis.findings);
        if (report.findings.empty()) {
          set(FileOutcome::kSound, MessageId::kCheckSound, {});
        } else {
          set(FileOutcome::kDamaged, MessageId::kCheckDamaged, {});
        }
        break;
    }
  }
  for (const CheckFinding& finding : report.findings) {
    const auto text = [&](Language in) {
      switch (finding.kind) {
        case FindingKind::kPastEnd:
          return FormatMessage(in, MessageId::kFindingPastEnd, finding.where.c_str());
        case FindingKind::kPreviewUndecodable:
          return FormatMessage(in, MessageId::kFindingPreview);
        case FindingKind::kThumbnailUndecodable:
          return FormatMessage(in, MessageId::kFindingThumbnail);
      }
      return std::string();
    };
    report.findingTexts.push_back(text(language));
    // The reason is in plain English words, like every reason.
    if (!report.reason.empty()) report.reason += " ";
    report.reason += text(Language::kEnglish);
  }
  report.text = FormatMessage(language, report.message);
  report.lines = FileLines(input, report.text);
  return report;
}

void RunBatch(const std::vector<std::filesystem::path>& paths, BatchObserver& observer,
              const BatchEnvironment& environment, BatchOutcome& outcome, std::string& summary) {
  if (paths.empty()) return;
  const DropList list = ExpandDrop(paths);
  const std::function<std::time_t()> clock = ClockOf(environment);
  // A list without a file (only empty folders) has nothing to log.
  std::unique_ptr<RunLog> log;
  if (HasFile(list)) {
    log = OpenRunLogIn(list.logFolder, clock());
    if (!log) {
      observer.RunLogFailed(FormatMessage(environment.language, MessageId::kDriveError));
      outcome.runLogFailed = true;
      return;
    }
  }

  observer.BatchStarted(list.Files(), list.TotalBytes());
  Rebuilder& rebuilder = environment.rebuilder ? *environment.rebuilder : LibraryRebuilder();
  const ListEnd end = RunList(list, observer, environment,
                              [&](std::size_t, const std::filesystem::path& input) {
                                BatchRun run{environment.language, rebuilder, clock, *log,
                                             outcome.tally};
                                const auto start = std::chrono::steady_clock::now();
                                FileReport report = ProcessDroppedFile(run, input);
                                report.seconds = std::chrono::duration<double>(
                                                     std::chrono::steady_clock::now() - start)
                                                     .count();
                                return report;
                              });
  outcome.stopped = end.stoppedByFile;
  outcome.stopRequested = end.stopRequested;

  summary = std::string(kSummarySeparator) + SummaryText(environment.language, outcome.tally);
  if (log) log->Close();
}

void RunCheckBatch(const std::vector<std::filesystem::path>& paths, BatchObserver& observer,
                   const BatchEnvironment& environment, BatchOutcome& outcome,
                   std::string& summary) {
  outcome.checkOnly = true;
  if (paths.empty()) return;
  const DropList list = ExpandDrop(paths);
  const std::vector<std::filesystem::path> files = list.Files();
  observer.BatchStarted(files, list.TotalBytes());
  // The files are checked ahead of their reports, on as many threads as
  // the machine has processors: on a card of small files, reading a file
  // and decoding its two JPEGs then overlap.
  // At most this many files are checked ahead of the last report (each
  // holds a read buffer of 64 KiB while it is checked, less after).
  constexpr std::size_t kCheckWindow = 64;
  const Language language = environment.language;
  const unsigned workers = CheckAhead::DefaultWorkers();
  CheckAhead ahead(
      files, [language](const std::filesystem::path& input) { return CheckDroppedFile(language, input); },
      workers, kCheckWindow);
  const ListEnd end = RunList(list, observer, environment,
                              [&](std::size_t index, const std::filesystem::path&) {
                                FileReport report = ahead.Take(index);
                                Count(outcome.check, report.outcome);
                                return report;
                              });
  outcome.stopRequested = end.stopRequested;
  summary = std::string(kSummarySeparator) + CheckSummaryText(environment.language, outcome.check);
}

}  // namespace mendora
