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
  // Running out of memory anywhere fails this repair, with the code of the
  // stage it happened in; the writer's destructor drops the unpublished
  // output on every path out of here.
  std::unique_ptr<SourceLayout> layout;
  try {
    layout = parse(source);
  } catch (const std::bad_alloc&) {
    return result::kNoLayout;
  }
  if (!layout) return result::kNoLayout;
  RebuildWriter writer;
  try {
    if (!writer.Open(output, source, std::move(layout))) return result::kOpenFailed;
  } catch (const std::bad_alloc&) {
    return steps.empty() ? result::kOpenFailed : steps.front().failure;
  }
  for (const RebuildStep& step : steps) {
    if (!RunStep(writer, step)) return step.failure;
  }
  try {
    if (!writer.Verify().empty()) return result::kUnsoundRepair;
    switch (writer.Publish()) {
      case OutputFile::PublishResult::kPublished:
        return result::kSuccess;
      case OutputFile::PublishResult::kNameTaken:
        return result::kOpenFailed;
      case OutputFile::PublishResult::kFailed:
        break;
    }
  } catch (const std::bad_alloc&) {
  }
  return result::kClose;
}

}  // namespace mendora
