#include "batch/Batch.h"

#include <new>

#include "batch/BatchRun.h"
#include "batch/PlatformFailure.h"
#include "io/RepairedCounter.h"
#include "rebuild/Rebuild.h"

namespace mendora {
namespace {

class RebuildDrivers final : public Rebuilder {
 public:
  [[nodiscard]] RebuildResult Rebuild(RecoveryLevel level, const std::filesystem::path& output,
                                      const std::filesystem::path& source,
                                      RebuildProgress* progress) override {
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
  } catch (const std::exception& failure) {
    // Anything else the standard library raises (a file system error, say)
    // ends the batch the same way instead of taking the program down.
    outcome.platformFailure = true;
    observer.BatchFailed(failure.what());
  }
}

}  // namespace

Rebuilder& LibraryRebuilder() {
  static RebuildDrivers drivers;
  return drivers;
}

BatchOutcome RunDrop(const std::vector<std::filesystem::path>& paths, BatchObserver& observer,
                     const BatchEnvironment& environment) {
  BatchOutcome outcome;
  std::string summary;
  Guarded(observer, outcome, environment.language,
          [&] { RunBatch(paths, observer, environment, outcome, summary); });

  // Also after a stopped or failed batch: what was repaired stays repaired.
  try {
    AddRepairedCount(outcome.tally.recovered, environment.counterPlace.empty()
                                                  ? DefaultCounterPlace()
                                                  : environment.counterPlace);
  } catch (const std::exception&) {
    // The counter is a statistic: losing one update must not hide the end
    // of the batch.
  }
  const MessageId completion = outcome.stopRequested ? MessageId::kStopped : MessageId::kCompleted;
  observer.BatchEnded(
      {outcome, summary, completion, MessageText(environment.language, completion)});
  return outcome;
}

BatchOutcome RunCheck(const std::vector<std::filesystem::path>& paths, BatchObserver& observer,
                      const BatchEnvironment& environment) {
  BatchOutcome outcome;
  outcome.checkOnly = true;
  std::string summary;
  Guarded(observer, outcome, environment.language,
          [&] { RunCheckBatch(paths, observer, environment, outcome, summary); });
  const MessageId completion =
      outcome.stopRequested ? MessageId::kCheckStopped : MessageId::kCheckCompleted;
  observer.BatchEnded(
      {outcome, summary, completion, MessageText(environment.language, completion)});
  return outcome;
}

}  // namespace mendora
