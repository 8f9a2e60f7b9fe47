/*
 * Turns a system failure or a list of check findings into words in a chosen language. The two
 * functions named for reasons fix the language to English, and ReasonInLanguage recognises such a
 * reason by building the English text again and comparing. The wording must therefore come out the
 * same when a reason is made and when it is translated.
 */
#include "batch/OutcomeReason.h"

namespace mendora {

std::string SystemFailureText(Language language, const SystemError& error) {
  switch (error.kind) {
    case SystemFailure::kPermissionDenied:
      return MessageText(language, MessageId::kPermissionDenied);
    case SystemFailure::kTooManyOpenFiles:
      return MessageText(language, MessageId::kTooManyOpenFiles);
    case SystemFailure::kPathTooLong:
      return MessageText(language, MessageId::kPathTooLong);
    case SystemFailure::kLinkLoop:
      return MessageText(language, MessageId::kLinkLoop);
    case SystemFailure::kInputOutput:
      return MessageText(language, MessageId::kInputOutputError);
    // These kinds have no message of their own here and go on to the system's description below;
    // if that is empty, the text for an unknown failure stands in.
    case SystemFailure::kNone:
    case SystemFailure::kNotFound:
    case SystemFailure::kNotAFile:
    case SystemFailure::kOther:
      break;
  }
  std::string words = SystemErrorDescription(error);
  return words.empty() ? ReasonIdText(language, ReasonId::kUnknownSystemFailure) : words;
}

std::string SystemFailureReason(const SystemError& error) {
  return SystemFailureText(Language::kEnglish, error);
}

std::string FindingText(Language language, const CheckFinding& finding) {
  switch (finding.kind) {
    case FindingKind::kPastEnd:
      return FindingPastEndText(language, finding.where);
    case FindingKind::kPreviewUndecodable:
      return MessageText(language, MessageId::kFindingPreview);
    case FindingKind::kThumbnailUndecodable:
      return MessageText(language, MessageId::kFindingThumbnail);
    case FindingKind::kPreviewStructure:
      return FindingPreviewStructureText(language, finding.where);
    case FindingKind::kThumbnailStructure:
      return FindingThumbnailStructureText(language, finding.where);
  }
  return {};
}

std::string FindingsText(Language language, const std::vector<CheckFinding>& findings) {
  std::string text;
  for (const CheckFinding& finding : findings) {
    // The blank is added only once text holds something, so two findings give "A B" and an empty
    // list gives an empty string.
    if (!text.empty()) text += " ";
    text += FindingText(language, finding);
  }
  return text;
}

std::string FindingsReason(const std::vector<CheckFinding>& findings) {
  return FindingsText(Language::kEnglish, findings);
}

std::string ReasonInLanguage(Language language, std::string_view reason,
                             const SystemError& failure,
                             const std::vector<CheckFinding>& findings) {
  if (language == Language::kEnglish || reason.empty()) return std::string(reason);
  // A failure alone is not enough: a reason with other words goes on to the findings and then to
  // the reason table.
  if (failure && reason == SystemFailureReason(failure)) {
    return SystemFailureText(language, failure);
  }
  if (!findings.empty() && reason == FindingsReason(findings)) return FindingsText(language, findings);
  return ReasonText(language, reason);
}

}  // namespace mendora
