#pragma once
// One dropped path turned into one outcome: the extension test, the probe,
// the look for a repair made before (rebuild/RepairMatch.h), the output name
// and the rebuild, with the message, the display name of the repaired copy
// and the file's block for the run log.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/Batch.h"
#include "batch/OutcomeTable.h"
#include "probe/FileCheck.h"
#include "probe/ProbeVerdict.h"
#include "resources/Messages.h"

namespace mendora {

class SourceFile;

// What the triage made of one file.
struct TriageResult {
  FileOutcome outcome = FileOutcome::kNotRaw;
  MessageId message = MessageId::kNotZefZem;  // the outcome's repair message
  std::string logText;           // the log block, each line ended by a single "\n"
  // Why the outcome is what it is, in plain words (see OutcomeReason.h, or
  // the rebuild's own); empty for a repair and for a sound file.
  std::string reason;
  std::uint32_t loggedCode = 0;  // the code of the log block's error line; 0 when none
  // The system call that failed the file (see FileReport::failure); the
  // reason says the same. kNone otherwise.
  SystemError failure;
  // The damage found in a file in the sound order, when it is the reason
  // (FindingsReason); empty otherwise.
  std::vector<CheckFinding> findings;
  // The repaired copy (for kAlreadyRecovered, the one found); empty otherwise.
  std::filesystem::path output;
  std::string displayName;       // its file name; empty when there is none
};

// Where the triage puts the repaired copy of one file.
struct RepairTarget {
  // The folder of the copy (created when missing); empty: beside the file.
  std::filesystem::path folder;
  // Repair even when a sound repair of the file stands beside it or in
  // `folder` under one of its copy's names (see RepairChoices).
  bool repairAgain = false;
};

class FileTriage {
 public:
  // A repair tells `progress` (may be null) how far it has come.
  FileTriage(Rebuilder& rebuilder, std::time_t startTime, RebuildProgress* progress = nullptr,
             RepairTarget target = {}) noexcept
      : rebuilder_(rebuilder), startTime_(startTime), progress_(progress),
        target_(std::move(target)) {}

  // Triage of `input`. The log block is stamped with the start time given
  // at construction, taken before the probe runs.
  [[nodiscard]] TriageResult Process(const std::filesystem::path& input);

  // Acts on the probe's verdict for `input`, given `source`, the file the
  // verdict came from: for Level1 or Level2 the rebuild the file needs is
  // run on it (FileProbe::TakeSource), unless a sound repair of it stands
  // already; for Clear it is looked at for damage (FindStructuralDamage: cut
  // short, a JPEG without its markers), which makes the file unrecoverable,
  // as Ifd1Unreadable is. A verdict other than Ifd1Unreadable without a
  // source is a failed reopen. The result's log text holds only the verdict
  // line(s): no time stamp, no path, no final line end.
  [[nodiscard]] TriageResult ReportVerdict(ProbeVerdict verdict,
                                           const std::filesystem::path& input,
                                           SourceFile* source);

 private:
  Rebuilder& rebuilder_;
  std::time_t startTime_;
  RebuildProgress* progress_;
  RepairTarget target_;
};

}  // namespace mendora
