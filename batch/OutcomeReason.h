#pragma once
// The reasons the triage and the check give for their outcomes, in plain
// words, for the batch's events and mendora-cli --json; a failed rebuild
// gives its own. The run log and the two window lines never show them.

#include <string>
#include <string_view>
#include <vector>

#include "io/SystemFailure.h"
#include "probe/FileCheck.h"
#include "resources/Messages.h"

namespace mendora {

inline constexpr std::string_view kReasonPathMissing = "nothing stands under this path";
inline constexpr std::string_view kReasonNotZefZemName = "the name does not end in .zef or .zem";
inline constexpr std::string_view kReasonReopenFailed =
    "the directories are out of order, but the file could not be opened again";
inline constexpr std::string_view kReasonIfd1Unreadable =
    "the directories are out of order, and IFD1 lies past the end of the file";
inline constexpr std::string_view kReasonLevel1 =
    "the SubIFD lies before the Exif IFD; IFD1 is usable";
inline constexpr std::string_view kReasonLevel2 =
    "the SubIFD lies before the Exif IFD; IFD1 is not usable";
inline constexpr std::string_view kReasonNameTooLong =
    "the repaired copy's name would be longer than a name may be";
inline constexpr std::string_view kReasonNoOutputFolder =
    "the folder for the repaired copy cannot be created";
// A system failure the system has no words for.
inline constexpr std::string_view kReasonUnknownSystemFailure = "the system reported an error";

// Why a system call failed, in `language`: the text of 175 to 179 for the
// usual failures, the system's own words (in English) for any other.
[[nodiscard]] std::string SystemFailureText(Language language, const SystemError& error);
// The same in English, as every reason is.
[[nodiscard]] std::string SystemFailureReason(const SystemError& error);

// A finding of the check as --check shows it, in `language` (messages 121
// to 123, 160 and 161).
[[nodiscard]] std::string FindingText(Language language, const CheckFinding& finding);

// The findings as a reason: each finding's English text, one after the
// other, separated by a blank.
[[nodiscard]] std::string FindingsReason(const std::vector<CheckFinding>& findings);

}  // namespace mendora
