#pragma once
// The loop of one batch: the run log, each file's triage and lines, the
// tally, the stop after message 110 and the summary.

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch/Batch.h"
#include "batch/BatchView.h"
#include "batch/RunLog.h"

namespace mendora {

// What a running batch owns and ProcessDroppedFile works on.
struct BatchRun {
  Language language;
  Rebuilder& rebuilder;
  std::function<std::time_t()> clock;
  RunLog& log;
  BatchTally& tally;
  std::string accumulatedText;  // everything the batch has shown, in order
  std::string fileText;         // the lines of the file just processed
};

// Triages `input`, writes its block to the run log, counts it and sets its two
// window lines ("name\n" and "  : message\n"). True when the batch must stop
// (message 110). Throws PlatformFailure when the log cannot be written.
[[nodiscard]] bool ProcessDroppedFile(BatchRun& run, const std::filesystem::path& input);

// Runs the batch over `paths` on `view`, filling `outcome` as it goes, so a
// caller that catches a platform failure still knows the tally reached.
void RunBatch(const std::vector<std::filesystem::path>& paths, BatchView& view,
              const BatchEnvironment& environment, BatchOutcome& outcome);

// The three summary lines of message 112.
[[nodiscard]] std::string SummaryText(Language language, const BatchTally& tally);

// The clock the environment names, or the system clock.
[[nodiscard]] std::function<std::time_t()> ClockOf(const BatchEnvironment& environment);

}  // namespace mendora
