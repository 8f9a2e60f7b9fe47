#include "batch/OutcomeReason.h"

namespace mendora {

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

std::string FindingsReason(const std::vector<CheckFinding>& findings) {
  std::string reason;
  for (const CheckFinding& finding : findings) {
    if (!reason.empty()) reason += " ";
    reason += FindingText(Language::kEnglish, finding);
  }
  return reason;
}

}  // namespace mendora
