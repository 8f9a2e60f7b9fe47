#include "batch/OutcomeReason.h"

#include <cstdio>

namespace mendora {

std::string RebuildFailureReason(ResultCode code) {
  switch (code) {
    case result::kSuccess:
      return {};
    case result::kNoLayout:
      return "the file's directories cannot be planned for a repair";
    case result::kUnsoundRepair:
      return "the repaired copy did not pass its verification and was discarded";
    case result::kOpenFailed:
      return "the repaired copy could not be created: its name is taken or the folder "
             "cannot be written";
    case result::kThumbnailFailed:
      return "no thumbnail could be made from the preview that fits the thumbnail area";
    case result::kHeaderWrite:
      return "the repaired copy could not be written (header)";
    case result::kIfd0:
      return "the repaired copy could not be written (IFD0)";
    case result::kExif:
      return "the repaired copy could not be written (Exif IFD)";
    case result::kMakerNote:
      return "the repaired copy could not be written (MakerNote)";
    case result::kInterop:
      return "the repaired copy could not be written (interoperability IFD)";
    case result::kIfd1:
      return "the repaired copy could not be written (IFD1)";
    case result::kTail:
      return "the repaired copy could not be written (the rest of the file)";
    case result::kClose:
      return "the repaired copy could not be written to the disk (close and sync)";
    case result::kGps:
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
