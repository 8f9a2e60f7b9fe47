#pragma once
// One drop of files: the batch that triages, repairs and reports each file,
// writes the run log, keeps the tally and advances the persisted
// repaired-file counter; and the check, which only diagnoses. Both report
// what happens to a BatchObserver; the front ends show it.

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <vector>

#include "batch/BatchObserver.h"
#include "batch/BatchOutcome.h"
#include "rebuild/OutputName.h"
#include "rebuild/RebuildProgress.h"
#include "rebuild/RepairSource.h"
#include "rebuild/ResultCode.h"
#include "resources/Messages.h"

namespace mendora {

// The rebuild a damaged file is handed to. Tests substitute their own to
// drive the triage through every result code.
class Rebuilder {
 public:
  virtual ~Rebuilder() = default;
  // Repairs `source`, the file the probe's verdict came from, still open:
  // every byte is read from `source.file`, and `source.path` only names it.
  // The copy takes the name `output` gives it; on success the result holds
  // that name. `progress` (may be null) hears how far the copy has come.
  [[nodiscard]] virtual RebuildResult Rebuild(RecoveryLevel level, const OutputName& output,
                                              RepairSource source,
                                              RebuildProgress* progress) = 0;
};

// The real drivers, RebuildLevel1 and RebuildLevel2.
[[nodiscard]] Rebuilder& LibraryRebuilder();

static_assert(std::atomic<bool>::is_always_lock_free,
              "the stop flag is set from signal handlers");

// Where a repair batch puts its repaired copies, and whether it repairs a
// file again.
struct RepairChoices {
  // Absolute; empty: each copy beside its original and the run log in the
  // folder of the first path. Otherwise the copies and the run log go into
  // this folder (created when missing), the folders under each given folder
  // mirrored there; a path given as it is puts its copy straight into it.
  std::filesystem::path outputFolder;
  // Repair a damaged file even when a sound repair of it stands under one of
  // its copy's names, beside it or in the output folder (into the next free
  // name). Otherwise such a file is reported as already recovered and
  // nothing is written for it.
  bool repairAgain = false;
};

struct BatchEnvironment {
  Language language = Language::kEnglish;
  RepairChoices choices;
  Rebuilder* rebuilder = nullptr;        // null: LibraryRebuilder()
  std::filesystem::path counterPlace;     // empty: DefaultCounterPlace()
  std::function<std::time_t()> clock;    // empty: the system clock (log name, time stamps)
  // Paces the FileProgress events and times each file. Empty: the
  // steady clock of the standard library.
  std::function<std::chrono::steady_clock::time_point()> steadyClock;
  // The stop request: when it is set (from any thread, or from a signal
  // handler), the batch ends after the file in hand. It is read before each
  // file and after the last; a request met there makes the batch a stopped
  // one (message 113, BatchOutcome::stopRequested). Null: no stop.
  const std::atomic<bool>* stopRequest = nullptr;
};

// The drop procedure: one batch over `paths` (folders expanded, see
// DropList.h), in order, reported to `observer`.
BatchOutcome RunDrop(const std::vector<std::filesystem::path>& paths, BatchObserver& observer,
                     const BatchEnvironment& environment);

// mendora-cli --check: the same list diagnosed, more deeply than a batch
// does (probe/FileCheck.h), and nothing created or changed anywhere: no
// repair, no run log, no counter. Only `language` and `stopRequest` of the
// environment are used.
BatchOutcome RunCheck(const std::vector<std::filesystem::path>& paths, BatchObserver& observer,
                      const BatchEnvironment& environment);

}  // namespace mendora
