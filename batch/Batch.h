#pragma once
// One drop of files: the batch that triages, repairs and reports each file,
// writes the run log, shows the summary and completion box, and advances the
// persisted repaired-file counter. Both front ends call RunDrop.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <vector>

#include "batch/BatchView.h"
#include "rebuild/ResultCode.h"
#include "resources/Messages.h"

namespace mendora {

struct BatchTally {
  std::uint32_t recovered = 0;      // message 103
  std::uint32_t unrecoverable = 0;  // messages 105 and 106
  std::uint32_t uncorrupted = 0;    // message 104
};

// How a drop ended, for callers that map it to an exit status.
struct BatchOutcome {
  BatchTally tally;
  bool runLogFailed = false;      // the run log could not be created: nothing processed
  bool stopped = false;           // a file gave message 110 and ended the batch
  bool platformFailure = false;   // a platform failure (e.g. a failed log write) ended it
};

// The rebuild a damaged file is handed to. Tests substitute their own to
// drive the triage through every result code.
class Rebuilder {
 public:
  virtual ~Rebuilder() = default;
  [[nodiscard]] virtual ResultCode Rebuild(RecoveryLevel level, const std::filesystem::path& output,
                                           const std::filesystem::path& source) = 0;
};

// The real drivers, RebuildLevel1 and RebuildLevel2.
[[nodiscard]] Rebuilder& LibraryRebuilder();

struct BatchEnvironment {
  Language language = Language::kEnglish;
  Rebuilder* rebuilder = nullptr;        // null: LibraryRebuilder()
  std::filesystem::path counterFile;     // empty: DefaultCounterFile()
  std::function<std::time_t()> clock;    // empty: the system clock (log name, time stamps)
};

// The drop procedure: one batch over `paths`, in order, shown on `view`.
BatchOutcome RunDrop(const std::vector<std::filesystem::path>& paths, BatchView& view,
                     const BatchEnvironment& environment);

}  // namespace mendora
