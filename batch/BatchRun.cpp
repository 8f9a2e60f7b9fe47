#include "batch/BatchRun.h"

#include <climits>

#include "batch/FileTriage.h"
#include "batch/PathRules.h"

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

// "% 4d" takes an int; a count past INT_MAX (never reached by a real drop)
// is shown as INT_MAX rather than as a negative number.
[[nodiscard]] int AsInt(std::uint32_t count) {
  return count > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

}  // namespace

std::function<std::time_t()> ClockOf(const BatchEnvironment& environment) {
  if (environment.clock) return environment.clock;
  return [] { return std::time(nullptr); };
}

std::string SummaryText(Language language, const BatchTally& tally) {
  return FormatMessage(language, MessageId::kSummary, AsInt(tally.recovered),
                       AsInt(tally.unrecoverable), AsInt(tally.uncorrupted));
}

bool ProcessDroppedFile(BatchRun& run, const std::filesystem::path& input) {
  const std::string nameLine = Utf8Text(FileNameOf(input.native())) + "\n";
  run.accumulatedText += nameLine;
  run.fileText = nameLine;

  FileTriage triage(run.rebuilder, run.clock());
  const MessageId message = triage.Process(input);
  run.log.Write(triage.LogText());

  const std::string text = message == MessageId::kRecovered
                               ? FormatMessage(run.language, message, triage.DisplayName().c_str())
                               : FormatMessage(run.language, message);
  Count(run.tally, message);

  const std::string messageLine = "  : " + text + "\n";
  run.accumulatedText += messageLine;
  run.fileText += messageLine;
  return message == MessageId::kDriveError;
}

void RunBatch(const std::vector<std::filesystem::path>& paths, BatchView& view,
              const BatchEnvironment& environment, BatchOutcome& outcome) {
  if (paths.empty()) return;
  const std::function<std::time_t()> clock = ClockOf(environment);
  const std::unique_ptr<RunLog> log = OpenRunLog(paths.front(), clock());
  if (!log) {
    view.SetOutputText(FormatMessage(environment.language, MessageId::kDriveError));
    outcome.runLogFailed = true;
    return;
  }

  BatchRun run{environment.language,
               environment.rebuilder ? *environment.rebuilder : LibraryRebuilder(),
               clock,
               *log,
               outcome.tally,
               {},
               {}};
  view.SetOutputText(run.accumulatedText);

  bool stop = ProcessDroppedFile(run, paths.front());
  view.AppendOutputText(run.fileText);
  for (std::size_t i = 1; i < paths.size() && !stop; ++i) {
    log->Write("\n");  // the blank line between two blocks
    stop = ProcessDroppedFile(run, paths[i]);
    view.AppendOutputText(run.fileText);
    view.Pause();
  }
  outcome.stopped = stop;

  const std::string summary = std::string(kSummarySeparator) + SummaryText(run.language, run.tally);
  run.accumulatedText += summary;
  run.fileText = summary;
  view.AppendOutputText(run.fileText);

  view.SetOutputText(run.accumulatedText);
  view.ScrollToEndAndRepaint();
  log->Close();
}

}  // namespace mendora
