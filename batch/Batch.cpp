#include "batch/Batch.h"

#include <new>

#include "batch/BatchRun.h"
#include "batch/PlatformFailure.h"
#include "io/PathRules.h"
#include "io/SystemFailure.h"
#include "io/RepairedCounter.h"
#include "rebuild/Rebuild.h"

namespace mendora {
namespace {

class RebuildDrivers final : public Rebuilder {
 public:
  [[nodiscard]] RebuildResult Rebuild(RecoveryLevel level, const OutputName& output,
                                      RepairSource source, RebuildProgress* progress) override {
    return level == RecoveryLevel::Level1 ? RebuildLevel1(output, source, progress)
                                          : RebuildLevel2(output, source, progress);
  }
};

// Runs `loop`; a platform failure it raises ends it and is reported, so that
// the caller still ends the batch in order.
template <typename Loop>
void Guarded(BatchObserver& observer, BatchOutcome& outcome, Language language, Loop&& loop) {
  try {
    loop();
  } catch (const LogWriteFailure& failure) {
    outcome.platformFailure = true;
    observer.BatchFailed(LogWriteFailedText(language, failure.LogPath()));
  } catch (const PlatformFailure& failure) {
    outcome.platformFailure = true;
    observer.BatchFailed(failure.what());
  } catch (const std::bad_alloc&) {
    outcome.platformFailure = true;
    observer.BatchFailed(MessageText(language, MessageId::kOutOfMemory));
  } catch (const OutOfFileHandles& failure) {
    // No file handle left (a low `ulimit -n`, a system whose table is
    // full) is the machine's failure, not the file's: every later file
    // would meet it too, and a file it met must not be called unreadable,
    // not a ZEF/ZEM file or damaged. It ends the batch like a lack of
    // memory; what was written stays written and the file in hand is
    // counted nowhere. "PATH: too many files are open: ..."
    outcome.platformFailure = true;
    observer.BatchFailed(Utf8Text(failure.Path().native()) + ": " +
                         MessageText(language, MessageId::kTooManyOpenFiles));
  } catch (const std::exception& failure) {
    // Anything else the standard library raises (a file system error, say)
    // ends the batch the same way instead of taking the program down.
    outcome.platformFailure = true;
    observer.BatchFailed(failure.what());
  }
}

void EndBatch(BatchObserver& observer, const BatchReached& reached, MessageId completion,
              Language language) {
  observer.BatchEnded({reached.outcome, reached.summary, completion,
                       MessageText(language, completion), reached.runLog,
                       !reached.summary.empty()});
}

}  // namespace

Rebuilder& LibraryRebuilder() {
  static RebuildDrivers drivers;
  return drivers;
}

BatchOutcome RunDrop(const std::vector<std::filesystem::path>& paths, BatchObserver& observer,
                     const BatchEnvironment& environment) {
  BatchReached reached;
  BatchOutcome& outcome = reached.outcome;
  Guarded(observer, outcome, environment.language,
          [&] { RunBatch(paths, observer, environment, reached); });

  // Also after a stopped or failed batch: what was repaired stays repaired.
  try {
    AddRepairedCount(outcome.tally.recovered, environment.counterPlace.empty()
                                                  ? DefaultCounterPlace()
                                                  : environment.counterPlace);
  } catch (const std::exception&) {
    // The counter is a statistic: losing one update must not hide the end
    // of the batch.
  }
  // A batch that did not reach its end never says it completed.
  const MessageId completion = outcome.endedByDriveFailure || outcome.runLogFailed
                                   ? MessageId::kDriveStopped
                               : outcome.stopRequested || outcome.platformFailure
                                   ? MessageId::kStopped
                                   : MessageId::kCompleted;
  EndBatch(observer, reached, completion, environment.language);
  return outcome;
}

BatchOutcome RunCheck(const std::vector<std::filesystem::path>& paths, BatchObserver& observer,
                      const BatchEnvironment& environment) {
  BatchReached reached;
  BatchOutcome& outcome = reached.outcome;
  outcome.checkOnly = true;
  Guarded(observer, outcome, environment.language,
          [&] { RunCheckBatch(paths, observer, environment, reached); });
  const MessageId completion =
      outcome.stopRequested || outcome.platformFailure ? MessageId::kCheckStopped
                                                       : MessageId::kCheckCompleted;
  EndBatch(observer, reached, completion, environment.language);
  return outcome;
}

}  // namespace mendora
