#pragma once
// The one rebuild algorithm both levels run: parse the source into a plan,
// open the writer, run the level's steps in order, stop at the first that
// fails with its code, then check the finished output and give it its name.
// The levels differ only in their parser and their table of steps
// (RebuildLevel1.cpp, RebuildLevel2.cpp).

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "rebuild/OutputName.h"
#include "rebuild/RebuildProgress.h"
#include "rebuild/RebuildWriter.h"
#include "rebuild/RepairSource.h"
#include "rebuild/ResultCode.h"
#include "rebuild/SourceLayout.h"

namespace mendora {

struct RebuildStep {
  bool (RebuildWriter::*run)();
  ResultCode failure;  // what the rebuild returns when this step fails
  // The reason of a failure the step itself does not name (a failed write).
  std::string_view writeFailure;
};

// The steps both levels run, as rows of their tables.
inline constexpr RebuildStep kHeaderStep{&RebuildWriter::WriteHeader, ResultCode::kHeaderWrite,
                                         ReasonEnglish(ReasonId::kWriteHeader)};
inline constexpr RebuildStep kIfd0Step{&RebuildWriter::WriteIfd0, ResultCode::kIfd0,
                                       ReasonEnglish(ReasonId::kWriteIfd0)};
inline constexpr RebuildStep kExifStep{&RebuildWriter::WriteExif, ResultCode::kExif,
                                       ReasonEnglish(ReasonId::kWriteExif)};
inline constexpr RebuildStep kThumbnailStep{&RebuildWriter::WriteThumbnail,
                                            ResultCode::kThumbnailFailed,
                                            ReasonEnglish(ReasonId::kWriteThumbnail)};
inline constexpr RebuildStep kTailStep{
    &RebuildWriter::CopyTailAndPatch, ResultCode::kTail,
    ReasonEnglish(ReasonId::kWriteTail)};
inline constexpr RebuildStep kCloseStep{&RebuildWriter::Close, ResultCode::kClose,
                                        ReasonEnglish(ReasonId::kSyncFailed)};

using SourceParser = std::unique_ptr<SourceLayout> (*)(RepairSource source,
                                                        std::string_view* refusal);

// 1 when the parser gives no plan, 3 when the writer cannot open or no name
// is left for the output by the time it is published, the failing step's
// code, 2 when the finished output fails its check, or 0 once the output is
// durable, checked and named: `output.path`, or when that is taken by then,
// the first free one of the names `output.next` gives (at most
// kMostOutputNames names in all; the result holds the name taken). After a
// failure no output is left behind, and until success nothing stands under
// any of the output's names. Every step reads `source.file`; the source is
// not opened again. A failure of the output (result 3, a refused write,
// sync or name) is marked destinationFailed; the others are the source's.
// A lack of memory, in any stage, is neither: it throws std::bad_alloc, and
// nothing is left behind.
[[nodiscard]] RebuildResult RunRebuild(const OutputName& output, RepairSource source,
                                       SourceParser parse, std::span<const RebuildStep> steps,
                                       RebuildProgress* progress = nullptr);

}  // namespace mendora
