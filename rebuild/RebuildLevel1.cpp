#include "rebuild/Level1Parser.h"
#include "rebuild/Rebuild.h"
#include "rebuild/RebuildDriver.h"

namespace mendora {
namespace {

// Level 1 carries the MakerNote, GPS, interoperability and IFD1 blocks over
// from the source. The GPS step's code is the last of the family although it
// runs fourth.
constexpr RebuildStep kLevel1Steps[] = {
    {"header", &RebuildWriter::WriteHeader, result::kHeaderWrite},
    {"IFD0", &RebuildWriter::WriteIfd0, result::kIfd0},
    {"Exif", &RebuildWriter::WriteExif, result::kExif},
    {"MakerNote", &RebuildWriter::WriteMakerNote, result::kMakerNote},
    {"GPS", &RebuildWriter::WriteGps, result::kGps},
    {"interoperability", &RebuildWriter::WriteInterop, result::kInterop},
    {"IFD1", &RebuildWriter::WriteIfd1, result::kIfd1},
    {"thumbnail", &RebuildWriter::WriteThumbnail, result::kThumbnailFailed},
    {"tail", &RebuildWriter::CopyTailAndPatch, result::kTail},
    {"close", &RebuildWriter::Close, result::kClose},
};

}  // namespace

ResultCode RebuildLevel1(const std::filesystem::path& output, const std::filesystem::path& source) {
  return RunRebuild(output, source, ParseLevel1Source, kLevel1Steps);
}

}  // namespace mendora
