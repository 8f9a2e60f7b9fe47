#pragma once
// The reasons the triage and the check give for their outcomes, in plain
// English words, for the batch's events and mendora-cli --json; a failed
// rebuild gives its own. Each is a reason of resources/Reasons.h, so that
// ReasonInLanguage can give it in the user's language as well. The run log
// and the two window lines never show them.

#include <string>
#include <string_view>
#include <vector>

#include "io/SystemFailure.h"
#include "probe/FileCheck.h"
#include "resources/Messages.h"
#include "resources/Reasons.h"

namespace mendora {

inline constexpr std::string_view kReasonPathMissing = ReasonEnglish(ReasonId::kPathMissing);
inline constexpr std::string_view kReasonNotZefZemName = ReasonEnglish(ReasonId::kNotZefZemName);
inline constexpr std::string_view kReasonReopenFailed = ReasonEnglish(ReasonId::kReopenFailed);
inline constexpr std::string_view kReasonIfd1Unreadable = ReasonEnglish(ReasonId::kIfd1Unreadable);
inline constexpr std::string_view kReasonLevel1 = ReasonEnglish(ReasonId::kLevel1);
inline constexpr std::string_view kReasonLevel2 = ReasonEnglish(ReasonId::kLevel2);
inline constexpr std::string_view kReasonNameTooLong = ReasonEnglish(ReasonId::kNameTooLong);
inline constexpr std::string_view kReasonNoOutputFolder = ReasonEnglish(ReasonId::kNoOutputFolder);
// A system failure the system has no words for.
inline constexpr std::string_view kReasonUnknownSystemFailure =
    ReasonEnglish(ReasonId::kUnknownSystemFailure);

// Why a system call failed, in `language`: the text of 175 to 179 for the
// usual failures, the system's own words (as the system gives them) for any
// other.
[[nodiscard]] std::string SystemFailureText(Language language, const SystemError& error);
// The same in English, as every reason is.
[[nodiscard]] std::string SystemFailureReason(const SystemError& error);

// A finding of the check as --check shows it, in `language` (messages 121
// to 123, 160 and 161).
[[nodiscard]] std::string FindingText(Language language, const CheckFinding& finding);

// The findings' texts in `language`, one after the other, separated by a
// blank; FindingsReason is their English, the reason they give.
[[nodiscard]] std::string FindingsText(Language language, const std::vector<CheckFinding>& findings);
[[nodiscard]] std::string FindingsReason(const std::vector<CheckFinding>& findings);

// An outcome's reason, as the batch gives it (in English), in `language`:
// from the system failure or the findings it was made of, when it is theirs
// (SystemFailureText, FindingText); else the reason table's text
// (resources/Reasons.h); the system's own words stay as they are.
[[nodiscard]] std::string ReasonInLanguage(Language language, std::string_view reason,
                                           const SystemError& failure,
                                           const std::vector<CheckFinding>& findings);

}  // namespace mendora
