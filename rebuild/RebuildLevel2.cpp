#include "io/SourceFile.h"
#include "rebuild/Level2Parser.h"
#include "rebuild/ParserShared.h"
#include "rebuild/Rebuild.h"
#include "rebuild/RebuildDriver.h"

namespace mendora {
namespace {

// Level 2 rebuilds the MakerNote's fixed fields, the interoperability IFD and
// IFD1 instead of carrying them over, and carries no GPS IFD.
constexpr RebuildStep kLevel2Steps[] = {
    kHeaderStep,
    kIfd0Step,
    kExifStep,
    {&RebuildWriter::WritePatchedMakerNote, ResultCode::kMakerNote,
     ReasonEnglish(ReasonId::kWriteMakerNote)},
    {&RebuildWriter::WriteNewInterop, ResultCode::kInterop,
     ReasonEnglish(ReasonId::kWriteInterop)},
    {&RebuildWriter::WriteNewIfd1, ResultCode::kIfd1,
     ReasonEnglish(ReasonId::kWriteIfd1)},
    kThumbnailStep,
    kTailStep,
    kCloseStep,
};

}  // namespace

RebuildResult RebuildLevel2(const OutputName& output, RepairSource source,
                            RebuildProgress* progress) {
  return RunRebuild(output, source, ParseLevel2Source, kLevel2Steps, progress);
}

RebuildResult RebuildLevel2(const std::filesystem::path& output,
                            const std::filesystem::path& source, RebuildProgress* progress) {
  // This local owns the open file and must outlive the whole rebuild, because RepairSource only
  // refers to it.
  const std::unique_ptr<SourceFile> file = SourceFile::Open(source);
  if (!file) return {ResultCode::kNoLayout, kCannotOpenReason};
  // No follow-up name is given, so a taken output name ends the rebuild with kOpenFailed.
  return RebuildLevel2(OutputName(output), RepairSource{*file, source}, progress);
}

}  // namespace mendora
