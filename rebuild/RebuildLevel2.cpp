#include "rebuild/Level2Parser.h"
#include "rebuild/Rebuild.h"
#include "rebuild/RebuildDriver.h"

namespace mendora {
namespace {

// Level 2 rebuilds the MakerNote's fixed fields, the interoperability IFD and
// IFD1 instead of carrying them over, and carries no GPS IFD.
constexpr RebuildStep kLevel2Steps[] = {
    {&RebuildWriter::WriteHeader, ResultCode::kHeaderWrite,
     "the repaired copy could not be written (header)"},
    {&RebuildWriter::WriteIfd0, ResultCode::kIfd0,
     "the repaired copy could not be written (IFD0)"},
    {&RebuildWriter::WriteExif, ResultCode::kExif,
     "the repaired copy could not be written (Exif IFD)"},
    {&RebuildWriter::WritePatchedMakerNote, ResultCode::kMakerNote,
     "the repaired copy could not be written (MakerNote)"},
    {&RebuildWriter::WriteNewInterop, ResultCode::kInterop,
     "the repaired copy could not be written (interoperability IFD)"},
    {&RebuildWriter::WriteNewIfd1, ResultCode::kIfd1,
     "the repaired copy could not be written (IFD1)"},
    {&RebuildWriter::WriteThumbnail, ResultCode::kThumbnailFailed,
     "the repaired copy could not be written (thumbnail)"},
    {&RebuildWriter::CopyTailAndPatch, ResultCode::kTail,
     "the repaired copy could not be written (the rest of the file)"},
    {&RebuildWriter::Close, ResultCode::kClose,
     "the repaired copy could not be synced to the disk"},
};

}  // namespace

RebuildResult RebuildLevel2(const std::filesystem::path& output,
                            const std::filesystem::path& source) {
  return RunRebuild(output, source, ParseLevel2Source, kLevel2Steps);
}

}  // namespace mendora
