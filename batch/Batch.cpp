#include "batch/Batch.h"

#include <new>

#include "batch/BatchRun.h"
#include "batch/PlatformFailure.h"
#include "batch/RepairedCounter.h"
#include "rebuild/Rebuild.h"

namespace mendora {
namespace {

class RebuildDrivers final : public Rebuilder {
 public:
  [[nodiscard]] ResultCode Rebuild(RecoveryLevel level, const std::filesystem::path& output,
                                   const std::filesystem::path& source) override {
    return level == RecoveryLevel::Level1 ? RebuildLevel1(output, source)
                                          : RebuildLevel2(output, source);
  }
};

constexpr const char* kOutOfMemoryText = "Out of memory: the batch was stopped.";

}  // namespace

Rebuilder& LibraryRebuilder() {
  static RebuildDrivers drivers;
  return drivers;
}

BatchOutcome RunDrop(const std::vector<std::filesystem::path>& paths, BatchView& view,
                     const BatchEnvironment& environment) {
  const std::string caption(kProductTitle);
  view.EnableClose(false);
  view.BeginBusy();

  BatchOutcome outcome;
  try {
    RunBatch(paths, view, environment, outcome);
  } catch (const PlatformFailure& failure) {
    outcome.platformFailure = true;
    view.ShowError(failure.what(), caption);
  } catch (const std::bad_alloc&) {
    outcome.platformFailure = true;
    view.ShowError(kOutOfMemoryText, caption);
  } catch (const std::exception& failure) {
    // Anything else the standard library raises (a file system error, say)
    // ends the batch the same way instead of taking the window down with it.
    outcome.platformFailure = true;
    view.ShowError(failure.what(), caption);
  }

  view.EnableClose(true);
  view.EndBusy();
  // Also after a stopped or failed batch: what was repaired stays repaired.
  try {
    AddRepairedCount(outcome.tally.recovered, environment.counterFile.empty()
                                                  ? DefaultCounterFile()
                                                  : environment.counterFile);
  } catch (const std::exception&) {
    // The counter is a statistic: losing one update must not hide the
    // completion box.
  }
  view.ShowInformation(FormatMessage(environment.language, MessageId::kCompleted), caption);
  return outcome;
}

}  // namespace mendora
