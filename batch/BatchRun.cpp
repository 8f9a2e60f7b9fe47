#include "batch/BatchRun.h"

#include <chrono>
#include <climits>

#include "batch/CheckAhead.h"
#include "batch/FileTriage.h"
#include "batch/OutcomeReason.h"
#include "batch/OutcomeTable.h"
#include "io/Folder.h"
#include "io/PathRules.h"
#include "probe/FileCheck.h"

namespace mendora {
namespace {

// Put between the last file's lines and the summary: an empty line and "-- ".
constexpr std::string_view kSummarySeparator = "\n-- \n";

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
  const std::string folder = Utf8Text(entry.path.native());
  if (entry.note == NoteKind::kNoRawFiles) {
    return {entry.note, entry.path, MessageId::kNoRawFiles, NoRawFilesText(language, folder), {}};
  }
  return {entry.note, entry.path, MessageId::kUnreadableFolder,
          UnreadableFolderText(language, folder, SystemFailureText(language, entry.failure)),
          SystemFailureReason(entry.failure)};
}

// The run log's block for a folder that cannot be read: its time stamp, the
// folder, and message 115 in English with the reason, as the verdict.
[[nodiscard]] std::string UnreadableFolderBlock(std::time_t when, const DropEntry& entry) {
  const std::string folder = Utf8Text(entry.path.native());
  return FormatLocalTime(when, "%Y%m%d %H:%M:%S") + "\n" + folder + "\n" +
         UnreadableFolderText(Language::kEnglish, folder, SystemFailureReason(entry.failure)) +
         "\n";
}

struct ListEnd {
  bool stoppedByFile = false;  // a file gave message 110
  bool stopRequested = false;
};

// Runs the files of `list` through `process` and passes its notes on, in the
// list's order; reports each file's start and end (`process` gives the
// report its seconds). A folder that cannot be read is counted in `outcome`
// and, when there is a log, given a block in it. Ends after a file whose
// message is 110, and before the next file once a stop is requested.
ListEnd RunList(const DropList& list, BatchObserver& observer, const BatchEnvironment& environment,
                BatchOutcome& outcome, RunLog* log, const std::function<std::time_t()>& clock,
                const std::function<FileReport(std::size_t index, const DropEntry&)>& process) {
  ListEnd end;
  std::size_t index = 0;
  for (const DropEntry& entry : list.entries) {
    if (entry.isNote) {
      if (entry.note == NoteKind::kUnreadableFolder) {
        CountUnreadableFolder(outcome);
        if (log != nullptr) log->WriteBlock(UnreadableFolderBlock(clock(), entry));
      }
      observer.FolderNoted(NoteOf(environment.language, entry));
      continue;
    }
    if (StopRequested(environment)) {
      end.stopRequested = true;
      return end;
    }
    observer.FileStarted(index, entry.path, entry.bytes);
    FileReport report = process(index, entry);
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

// Hands a repair's progress to the observer as FileProgress events of the
// file in hand: the first at once, then at most one per
// kFileProgressInterval, and the one that says the work is done (done ==
// total) whenever it comes, so that a bar ends full; nothing outside a file
// (before it starts, after it ends).
class PacedProgress final : public RebuildProgress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  PacedProgress(BatchObserver& observer, Clock clock)
      : observer_(observer), clock_(std::move(clock)) {}

  void Advanced(std::uint64_t written, std::uint64_t total) noexcept override {
    if (!inFile_) return;
    try {
      const auto now = clock_();
      if (reported_ && now - last_ < kFileProgressInterval && written < total) return;
      reported_ = true;
      last_ = now;
      observer_.FileProgress(index_, written, total);
    } catch (...) {
      // A lost progress report costs nothing but a bar that waits for the
      // next one; the repair must go on.
    }
  }

  // File `index` is in hand until the returned guard ends.
  [[nodiscard]] auto InFile(std::size_t index) {
    index_ = index;
    inFile_ = true;
    reported_ = false;
    struct Guard {
      explicit Guard(bool* flag) noexcept : inFile(flag) {}
      Guard(const Guard&) = delete;
      Guard& operator=(const Guard&) = delete;
      ~Guard() { *inFile = false; }
      bool* inFile;
    };
    return Guard(&inFile_);
  }

 private:
  BatchObserver& observer_;
  Clock clock_;
  std::size_t index_ = 0;
  bool inFile_ = false;
  bool reported_ = false;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

std::function<std::time_t()> ClockOf(const BatchEnvironment& environment) {
  if (environment.clock) return environment.clock;
  return [] { return std::time(nullptr); };
}

std::function<std::chrono::steady_clock::time_point()> SteadyClockOf(
    const BatchEnvironment& environment) {
  if (environment.steadyClock) return environment.steadyClock;
  return [] { return std::chrono::steady_clock::now(); };
}

std::string SummaryText(Language language, const BatchTally& tally) {
  return SummaryText(language, AsInt(tally.recovered), AsInt(tally.unrecoverable),
                     AsInt(tally.uncorrupted));
}

std::string CheckSummaryText(Language language, const CheckTally& tally) {
  return CheckSummaryText(language, AsInt(tally.sound), AsInt(tally.needsRepair),
                          AsInt(tally.damaged + tally.cannotOpen));
}

FileReport ProcessDroppedFile(BatchRun& run, const std::filesystem::path& input,
                              RebuildProgress* progress, const RepairTarget& target) {
  FileTriage triage(run.rebuilder, run.clock(), progress, target);
  TriageResult result = triage.Process(input);
  if (run.log != nullptr) run.log->WriteBlock(result.logText);
  CountOutcome(run.outcome, result.outcome);

  FileReport report;
  report.path = input;
  report.outcome = result.outcome;
  report.message = result.message;
  switch (result.outcome) {
    case FileOutcome::kRecovered:
      report.text = RecoveredText(run.language, result.displayName);
      break;
    case FileOutcome::kAlreadyRecovered:
      report.text = AlreadyRecoveredText(run.language, result.displayName);
      break;
    default:
      report.text = MessageText(run.language, result.message);
      break;
  }
  report.lines = FileLines(input, report.text);
  report.loggedCode = result.loggedCode;
  report.reason = std::move(result.reason);
  report.failure = result.failure;
  report.reasonText =
      ReasonInLanguage(run.language, report.reason, report.failure, result.findings);
  report.output = std::move(result.output);
  return report;
}

FileReport CheckDroppedFile(Language language, const std::filesystem::path& input) {
  FileReport report;
  report.path = input;
  const auto set = [&](FileOutcome outcome, std::string_view reason) {
    report.outcome = outcome;
    report.message = RowOf(outcome).checkMessage.value_or(MessageId::kNotZefZem);
    report.reason = std::string(reason);
  };
  if (PathNamesNothing(input)) {
    set(FileOutcome::kMissing, kReasonPathMissing);
  } else if (!HasRawExtension(input.native())) {
    set(FileOutcome::kNotRaw, kReasonNotZefZemName);
  } else if (FileDiagnosis diagnosis = DiagnoseDeeply(input); diagnosis.failure) {
    // The system failed an opening or a read: what was read says nothing.
    report.failure = diagnosis.failure;
    set(diagnosis.failure.kind == SystemFailure::kNotFound ? FileOutcome::kMissing
                                                             : FileOutcome::kCannotOpen,
        diagnosis.failure.kind == SystemFailure::kNotFound
            ? std::string(kReasonPathMissing)
            : SystemFailureReason(diagnosis.failure));
  } else if (!diagnosis.opened) {
    set(FileOutcome::kCannotOpen, diagnosis.refusal);
  } else {
    switch (diagnosis.verdict) {
      case ProbeVerdict::Level1:
        set(FileOutcome::kNeedsLevel1, kReasonLevel1);
        break;
      case ProbeVerdict::Level2:
        set(FileOutcome::kNeedsLevel2, kReasonLevel2);
        break;
      case ProbeVerdict::ReopenFailed:
        set(FileOutcome::kCannotOpen, kReasonReopenFailed);
        break;
      case ProbeVerdict::Clear:
        report.findings = std::move(diagnosis.findings);
        if (report.findings.empty()) {
          set(FileOutcome::kSound, {});
        } else {
          set(FileOutcome::kDamaged, {});
        }
        break;
      case ProbeVerdict::Ifd1Unreadable:
        // Out of order, and no repair can help: damaged whatever is found.
        report.findings = std::move(diagnosis.findings);
        // The outcome is "damaged"; its text says the order is wrong too.
        set(FileOutcome::kDamaged, {});
        report.message = MessageId::kCheckOutOfOrderDamaged;
        break;
    }
  }
  for (const CheckFinding& finding : report.findings) {
    report.findingTexts.push_back(FindingText(language, finding));
  }
  // The reason is in plain English words, like every reason.
  if (!report.findings.empty()) report.reason = FindingsReason(report.findings);
  report.reasonText = ReasonInLanguage(language, report.reason, report.failure, report.findings);
  report.text = MessageText(language, report.message);
  report.lines = FileLines(input, report.text);
  return report;
}

void RunBatch(const std::vector<std::filesystem::path>& paths, BatchObserver& observer,
              const BatchEnvironment& environment, BatchReached& reached) {
  if (paths.empty()) return;
  BatchOutcome& outcome = reached.outcome;
  const std::filesystem::path& outputFolder = environment.choices.outputFolder;
  const DropList list = ExpandDrop(paths, outputFolder);
  const std::function<std::time_t()> clock = ClockOf(environment);
  // A list without a file that is there or a folder that cannot be read
  // (only empty folders, or paths that name nothing) has nothing to log;
  // nor has a list whose paths offer no folder for the log.
  std::unique_ptr<RunLog> log;
  if (list.NeedsLog()) {
    // An output folder that cannot be made fails as its run log does.
    if (!outputFolder.empty()) (void)CreateFolders(outputFolder);
    log = OpenRunLogIn(list.logFolder, clock());
    if (!log) {
      observer.RunLogFailed(MessageText(environment.language, MessageId::kDriveError));
      outcome.runLogFailed = true;
      return;
    }
    reached.runLog = log->Path();
  }

  const std::vector<std::filesystem::path> files = list.Files();
  observer.BatchStarted({files, list.TotalBytes(), reached.runLog});
  Rebuilder& rebuilder = environment.rebuilder ? *environment.rebuilder : LibraryRebuilder();
  const auto steadyClock = SteadyClockOf(environment);
  PacedProgress progress(observer, steadyClock);
  const ListEnd end = RunList(list, observer, environment, outcome, log.get(), clock,
                              [&](std::size_t index, const DropEntry& entry) {
                                BatchRun run{environment.language, rebuilder, clock, log.get(),
                                             outcome};
                                RepairTarget target;
                                target.repairAgain = environment.choices.repairAgain;
                                if (!outputFolder.empty()) {
                                  target.folder = DestinationFolder(entry, outputFolder.native());
                                }
                                const auto start = steadyClock();
                                FileReport report = [&] {
                                  const auto inFile = progress.InFile(index);
                                  return ProcessDroppedFile(run, entry.path, &progress, target);
                                }();
                                report.seconds =
                                    std::chrono::duration<double>(steadyClock() - start).count();
                                return report;
                              });
  outcome.endedByDriveFailure = end.stoppedByFile;
  outcome.stopRequested = end.stopRequested;

  reached.summary =
      std::string(kSummarySeparator) + SummaryText(environment.language, outcome.tally);
  if (log) log->Close();
}

void RunCheckBatch(const std::vector<std::filesystem::path>& paths, BatchObserver& observer,
                   const BatchEnvironment& environment, BatchReached& reached) {
  BatchOutcome& outcome = reached.outcome;
  outcome.checkOnly = true;
  if (paths.empty()) return;
  const DropList list = ExpandDrop(paths);
  const std::vector<std::filesystem::path> files = list.Files();
  observer.BatchStarted({files, list.TotalBytes(), {}});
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
  const ListEnd end = RunList(list, observer, environment, outcome, nullptr, {},
                              [&](std::size_t index, const DropEntry&) {
                                FileReport report = ahead.Take(index);
                                CountOutcome(outcome, report.outcome);
                                return report;
                              });
  outcome.stopRequested = end.stopRequested;
  reached.summary =
      std::string(kSummarySeparator) + CheckSummaryText(environment.language, outcome.check);
}

}  // namespace mendora
