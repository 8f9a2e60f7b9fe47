#include "rebuild/Level2Parser.h"
#include "rebuild/Rebuild.h"
#include "rebuild/RebuildDriver.h"

namespace mendora {
namespace {

// Level 2 rebuilds the MakerNote's fixed fields, the interoperability IFD and
// IFD1 instead of carrying them over, and carries no GPS IFD.
constexpr RebuildStep kLevel2Steps[] = {
    {"header", &RebuildWriter::WriteHeader, result::kHeaderWrite},
    {"IFD0", &RebuildWriter::WriteIfd0, result::kIfd0},
    {"Exif", &RebuildWriter::WriteExif, result::kExif},
    {"patched MakerNote", &RebuildWriter::WritePatchedMakerNote, result::kMakerNote},
    {"new interoperability", &RebuildWriter::WriteNewInterop, result::kInterop},
    {"new IFD1", &RebuildWriter::WriteNewIfd1, result::kIfd1},
    {"thumbnail", &RebuildWriter::WriteThumbnail, result::kThumbnailFailed},
    {"tail", &RebuildWriter::CopyTailAndPatch, result::kTail},
    {"close", &RebuildWriter::Close, result::kClose},
};

}  // namespace

ResultCode RebuildLevel2(const std::filesystem::path& output, const std::filesystem::path& source) {
  return RunRebuild(output, source, ParseLevel2Source, kLevel2Steps);
}

}  // namespace mendora
