#include "rebuild/RebuildDriver.h"

namespace mendora {
namespace {

// A failure of the repaired copy: nothing in the source caused it.
RebuildResult DestinationFailure(ResultCode code, std::string_view reason) {
  return {code, reason, true};
}

constexpr std::string_view kStagingFailure =
    ReasonEnglish(ReasonId::kStagingFailed);

// A step succeeds once its bytes are written out to the file.
bool RunStep(RebuildWriter& writer, const RebuildStep& step) {
  return (writer.*step.run)() && writer.Flush();
}

}  // namespace

RebuildResult RunRebuild(const OutputName& output, RepairSource source,
                         SourceParser parse, std::span<const RebuildStep> steps,
                         RebuildProgress* progress) {
  // Running out of memory anywhere is no outcome of this repair: the
  // std::bad_alloc goes on to the batch, and the writer's destructor drops
  // the unpublished output on the way, as on every path out of here.
  std::string_view refusal = ReasonEnglish(ReasonId::kCannotPlan);
  std::unique_ptr<SourceLayout> layout = parse(source, &refusal);
  if (!layout) return {ResultCode::kNoLayout, refusal};
  RebuildWriter writer;
  if (!writer.Open(output.path, source, std::move(layout))) {
    return DestinationFailure(ResultCode::kOpenFailed,
                              writer.StagingFailed()
                                  ? kStagingFailure
                                  : ReasonEnglish(ReasonId::kCannotCreateCopy));
  }
  writer.SetProgress(progress);
  for (const RebuildStep& step : steps) {
    if (!RunStep(writer, step)) {
      // A step fails for what the source holds (a value past its end, a
      // preview that does not decode) unless the output refused its bytes.
      const std::string_view reason = writer.StagingFailed() ? kStagingFailure : writer.Failure();
      return {step.failure, reason.empty() ? step.writeFailure : reason, writer.OutputFailed()};
    }
  }
  if (const std::string_view fault = writer.Verify(); !fault.empty()) {
    // A copy that cannot be read back failed at the destination; one that
    // reads back wrong is the source's doing.
    return {ResultCode::kUnsoundRepair, fault, writer.OutputFailed()};
  }
  for (int tried = 1;; ++tried) {
    switch (writer.Publish()) {
      case OutputFile::PublishResult::kPublished:
        return {ResultCode::kSuccess, {}, false, writer.OutputPath()};
      case OutputFile::PublishResult::kNameTaken:
        break;
      case OutputFile::PublishResult::kFailed:
        return DestinationFailure(ResultCode::kClose,
                                  ReasonEnglish(ReasonId::kCannotName));
    }
    // Taken since it was chosen: the finished copy takes the next name
    // as it is.
    std::filesystem::path next;
    if (tried < kMostOutputNames && output.next) next = output.next(writer.OutputPath());
    if (next.empty() || !writer.NameInstead(next)) {
      return DestinationFailure(ResultCode::kOpenFailed,
                                ReasonEnglish(ReasonId::kNameTakenMeanwhile));
    }
  }
}

}  // namespace mendora
