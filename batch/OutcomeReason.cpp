#include "batch/OutcomeReason.h"

#include <cstdio>

namespace mendora {

std::string RebuildFailureReason(ResultCode code) {
  switch (code) {
    case ResultCode::kSuccess:
      return {};
    case ResultCode::kNoLayout:
      return "the file's directories cannot be planned for a repair";
    case ResultCode::kUnsoundRepair:
      return "the repaired copy did not pass its verification and was discarded";
    case ResultCode::kOpenFailed:
      return "the repaired copy could not be created: its name is taken or the folder "
             "cannot be written";
    case ResultCode::kThumbnailFailed:
      return "no thumbnail could be made from the preview that fits the thumbnail area";
    case ResultCode::kHeaderWrite:
      return "the repaired copy could not be written (header)";
    case ResultCode::kIfd0:
      return "the repaired copy could not be written (IFD0)";
    case ResultCode::kExif:
      return "the repaired copy could not be written (Exif IFD)";
    case ResultCode::kMakerNote:
      return "the repaired copy could not be written (MakerNote)";
    case ResultCode::kInterop:
      return "the repaired copy could not be written (interoperability IFD)";
    case ResultCode::kIfd1:
      return "the repaired copy could not be written (IFD1)";
    case ResultCode::kTail:
      return "the repaired copy could not be written (the rest of the file)";
    case ResultCode::kClose:
      return "the repaired copy could not be written to the disk (close and sync)";
    case ResultCode::kGps:
      return "the repaired copy could not be written (GPS IFD)";
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "the repair failed (result code %lx)",
                    static_cast<unsigned long>(code));
      return text;
    }
  }
}

}  // namespace mendora
