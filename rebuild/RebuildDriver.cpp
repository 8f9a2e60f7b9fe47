#include "rebuild/RebuildDriver.h"

#include <new>

namespace mendora {
namespace {

constexpr std::string_view kOutOfMemory = "memory ran out during the repair";

// A failure of the repaired copy, or of the memory it needs: nothing in the
// source caused it.
RebuildResult DestinationFailure(ResultCode code, std::string_view reason) {
  return {code, reason, true};
}

// A step succeeds once its bytes are written out to the file. A step that
// cannot get memory fails like any other step; every buffer is bounded by
// what the source holds, so that is a platform failure, not the file's doing.
bool RunStep(RebuildWriter& writer, const RebuildStep& step, bool& outOfMemory) {
  try {
    return (writer.*step.run)() && writer.Flush();
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
    return writer.Fail(kOutOfMemory);
  }
}

}  // namespace

RebuildResult RunRebuild(const OutputName& output, RepairSource source,
                         SourceParser parse, std::span<const RebuildStep> steps,
                         RebuildProgress* progress) {
  // Running out of memory anywhere fails this repair, with the code of the
  // stage it happened in; the writer's destructor drops the unpublished
  // output on every path out of here.
  std::unique_ptr<SourceLayout> layout;
  std::string_view refusal = "the file's directories cannot be planned for a repair";
  try {
    layout = parse(source, &refusal);
  } catch (const std::bad_alloc&) {
    return {ResultCode::kNoLayout, kOutOfMemory};
  }
  if (!layout) return {ResultCode::kNoLayout, refusal};
  RebuildWriter writer;
  try {
    if (!writer.Open(output.path, source, std::move(layout))) {
      return DestinationFailure(ResultCode::kOpenFailed,
                                "the repaired copy cannot be created in the folder");
    }
  } catch (const std::bad_alloc&) {
    return DestinationFailure(steps.empty() ? ResultCode::kOpenFailed : steps.front().failure,
                              kOutOfMemory);
  }
  writer.SetProgress(progress);
  for (const RebuildStep& step : steps) {
    bool outOfMemory = false;
    if (!RunStep(writer, step, outOfMemory)) {
      // A step fails for what the source holds (a value past its end, a
      // preview that does not decode) unless the output refused its bytes.
      const std::string_view reason = writer.Failure();
      return {step.failure, reason.empty() ? step.writeFailure : reason,
              outOfMemory || writer.OutputFailed()};
    }
  }
  try {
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
                                    "the repaired copy could not be given its name");
      }
      // Taken since it was chosen: the finished copy takes the next name
      // as it is.
      std::filesystem::path next;
      if (tried < kMostOutputNames && output.next) next = output.next(writer.OutputPath());
      if (next.empty() || !writer.NameInstead(next)) {
        return DestinationFailure(ResultCode::kOpenFailed,
                                  "the repaired copy's name was taken meanwhile");
      }
    }
  } catch (const std::bad_alloc&) {
    return DestinationFailure(ResultCode::kClose, kOutOfMemory);
  }
}

}  // namespace mendora
