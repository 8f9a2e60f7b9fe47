#include "io/SourceFile.h"
#include "rebuild/Level1Parser.h"
#include "rebuild/ParserShared.h"
#include "rebuild/Rebuild.h"
#include "rebuild/RebuildDriver.h"

namespace mendora {
namespace {

// Level 1 carries the MakerNote, GPS, interoperability and IFD1 blocks over
// from the source. The GPS step's code is the last of the family although it
// runs fourth.
constexpr RebuildStep kLevel1Steps[] = {
    kHeaderStep,
    kIfd0Step,
    kExifStep,
    {&RebuildWriter::WriteMakerNote, ResultCode::kMakerNote,
     ReasonEnglish(ReasonId::kWriteMakerNote)},
    {&RebuildWriter::WriteGps, ResultCode::kGps,
     ReasonEnglish(ReasonId::kWriteGps)},
    {&RebuildWriter::WriteInterop, ResultCode::kInterop,
     ReasonEnglish(ReasonId::kWriteInterop)},
    {&RebuildWriter::WriteIfd1, ResultCode::kIfd1,
     ReasonEnglish(ReasonId::kWriteIfd1)},
    kThumbnailStep,
    kTailStep,
    kCloseStep,
};

}  // namespace

RebuildResult RebuildLevel1(const OutputName& output, RepairSource source,
                            RebuildProgress* progress) {
  return RunRebuild(output, source, ParseLevel1Source, kLevel1Steps, progress);
}

RebuildResult RebuildLevel1(const std::filesystem::path& output,
                            const std::filesystem::path& source, RebuildProgress* progress) {
  const std::unique_ptr<SourceFile> file = SourceFile::Open(source);
  if (!file) return {ResultCode::kNoLayout, kCannotOpenReason};
  return RebuildLevel1(OutputName(output), RepairSource{*file, source}, progress);
}

}  // namespace mendora
