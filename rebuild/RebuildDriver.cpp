#include "rebuild/RebuildDriver.h"

#include <new>

namespace mendora {
namespace {

// A step succeeds once its bytes are written out to the file. A step that
// cannot get memory fails like any other step; every buffer is bounded by
// what the source holds, so that is a platform failure, not the file's doing.
bool RunStep(RebuildWriter& writer, const RebuildStep& step) {
  try {
    return (writer.*step.run)() && writer.Flush();
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

ResultCode RunRebuild(const std::filesystem::path& output, const std::filesystem::path& source,
                      SourceParser parse, std::span<const RebuildStep> steps) {
  std::unique_ptr<SourceLayout> layout = parse(source);
  if (!layout) return result::kNoLayout;
  RebuildWriter writer;
  if (!writer.Open(output, source, std::move(layout))) return result::kOpenFailed;
  for (const RebuildStep& step : steps) {
    if (!RunStep(writer, step)) {
      writer.Discard();
      return step.failure;
    }
  }
  return result::kSuccess;
}

}  // namespace mendora
