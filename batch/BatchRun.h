#pragma once
// The loops of a batch and of a check: the list, each file's outcome and
// report, the tally, the stops (message 110, a stop request) and the summary.

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch/Batch.h"
#include "batch/BatchObserver.h"
#include "batch/DropList.h"
#include "batch/FileTriage.h"
#include "batch/RunLog.h"

namespace mendora {

// What a running batch owns and ProcessDroppedFile works on.
struct BatchRun {
  Language language;
  Rebuilder& rebuilder;
  std::function<std::time_t()> clock;
  RunLog* log;  // null: the batch writes none (no given path exists)
  BatchOutcome& outcome;  // counts the file (CountOutcome)
};

// Triages `input`, writes its block to the run log and counts it. The
// report's path, outcome, message, text, lines ("name\n  : text\n"), logged
// code, reason and output are filled; index, bytes and seconds are the
// caller's. A repair tells `progress` (may be null) how far its work has
// come, and puts it where `target` says. The batch must stop when the
// message is 110. Throws PlatformFailure when the log cannot be written.
[[nodiscard]] FileReport ProcessDroppedFile(BatchRun& run, const std::filesystem::path& input,
                                            RebuildProgress* progress = nullptr,
                                            const RepairTarget& target = {});

// The check of `input` (mendora-cli --check), filled like ProcessDroppedFile's
// report, with the findings; nothing is written.
[[nodiscard]] FileReport CheckDroppedFile(Language language, const std::filesystem::path& input);

// How far a batch has come, filled as it goes, so a caller that catches a
// platform failure still knows the tally reached and the log written.
struct BatchReached {
  BatchOutcome outcome;
  std::string summary;           // once the batch reaches its summary
  std::filesystem::path runLog;  // once the run log has been created
};

// Runs the batch over `paths`, reporting to `observer` and filling `reached`.
void RunBatch(const std::vector<std::filesystem::path>& paths, BatchObserver& observer,
              const BatchEnvironment& environment, BatchReached& reached);

// The same for a check, which writes no run log.
void RunCheckBatch(const std::vector<std::filesystem::path>& paths, BatchObserver& observer,
                   const BatchEnvironment& environment, BatchReached& reached);

// The three summary lines of message 112.
[[nodiscard]] std::string SummaryText(Language language, const BatchTally& tally);
// The three summary lines of message 124.
[[nodiscard]] std::string CheckSummaryText(Language language, const CheckTally& tally);

// The clock the environment names, or the system clock.
[[nodiscard]] std::function<std::time_t()> ClockOf(const BatchEnvironment& environment);
// The steady clock the environment names, or the standard library's.
[[nodiscard]] std::function<std::chrono::steady_clock::time_point()> SteadyClockOf(
    const BatchEnvironment& environment);

// The shortest time between two FileProgress events of one file.
inline constexpr std::chrono::milliseconds kFileProgressInterval{100};

}  // namespace mendora
