#pragma once
// The reasons the triage gives for its outcomes, in plain words, for the
// batch's events and mendora-cli --json. The run log and the two window lines
// never show them.

#include <string>
#include <string_view>

#include "probe/ProbeVerdict.h"
#include "rebuild/ResultCode.h"

namespace mendora {

inline constexpr std::string_view kReasonNotZefZemName = "the name does not end in .zef or .zem";
inline constexpr std::string_view kReasonReopenFailed =
    "the directories are out of order, but the file could not be opened again";
inline constexpr std::string_view kReasonIfd1Unreadable =
    "the directories are out of order, but IFD1 lies past the end of the file: taken as sound";
inline constexpr std::string_view kReasonLevel1 =
    "the SubIFD lies before the Exif IFD; IFD1 is usable";
inline constexpr std::string_view kReasonLevel2 =
    "the SubIFD lies before the Exif IFD; IFD1 is not usable";

// What a failed rebuild's result code says happened. Generic: the rebuild
// itself will name the block and the check that refused.
[[nodiscard]] std::string RebuildFailureReason(ResultCode code);

}  // namespace mendora
