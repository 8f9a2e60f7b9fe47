#pragma once
// What each outcome of a file means, in one table: the message a repair and a
// check show for it, whether its log block ends in an error line, its word in
// mendora-cli --json, its severity (from which the window's row kind and
// mendora-cli's exit status follow) and the tally columns it counts in. A
// rebuild's result code is turned into an outcome and a logged code here too.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "rebuild/ResultCode.h"
#include "resources/Messages.h"

namespace mendora {

// The outcome of one file.
enum class FileOutcome : int {
  kRecovered,      // a repair wrote its copy
  kSound,          // the order is sound; a check: nothing else is wrong either
  kUnrecoverable,  // the rebuild refused the file, or it could not be opened again
  kCannotOpen,     // not a fitting TIFF file, or unreadable
  kNotRaw,         // not a .zef/.zem name: not looked at
  kWriteFailed,    // the repaired copy could not be written; the batch ends
  kNeedsLevel1,    // a check: a level-1 repair is needed
  kNeedsLevel2,    // a check: a level-2 repair is needed
  kDamaged,        // a check: findings (truncated, JPEG broken) in a file in the sound
                   // order, or an out-of-order file whose IFD1 cannot be read
  kAlreadyRecovered,  // a sound repair of the damaged file stands already: nothing written
};

// How bad an outcome is, from least to most; the order is the one the exit
// status and the window's rows follow.
enum class Severity : int {
  kGood,          // repaired, or nothing to repair
  kSkipped,       // not looked at
  kNeedsRepair,   // a check found a repair to make
  kProblem,       // the file cannot be repaired, opened, or is damaged
  kDriveFailure,  // a repaired copy could not be written: the batch ends
};

// The column of BatchTally (message 112) an outcome counts in.
enum class RepairColumn : int { kNone, kRecovered, kUnrecoverable, kUncorrupted };
// The column of CheckTally (message 124) an outcome counts in.
enum class CheckColumn : int { kNone, kSound, kNeedsRepair, kDamaged, kCannotOpen, kNotRaw };

struct OutcomeRow {
  FileOutcome outcome;
  std::string_view word;                   // mendora-cli --json "outcome"
  Severity severity;
  std::optional<MessageId> repairMessage;  // none: a repair never gives this outcome
  std::optional<MessageId> checkMessage;   // none: a check never gives it
  // The repair's log block ends in "Recovery error. (N)", N the logged code
  // (see RebuildOutcomeOf and kReopenFailedCode); a check writes no log.
  bool errorLine;
  RepairColumn repairColumn;
  CheckColumn checkColumn;
};

// Every outcome, one row each, in the order of FileOutcome.
[[nodiscard]] std::span<const OutcomeRow> OutcomeRows() noexcept;
[[nodiscard]] const OutcomeRow& RowOf(FileOutcome outcome) noexcept;

// "recovered", "sound", "unrecoverable", "cannot-open", "not-raw",
// "write-failed", "needs-level1", "needs-level2", "damaged",
// "already-recovered".
[[nodiscard]] std::string_view OutcomeWord(FileOutcome outcome) noexcept;
[[nodiscard]] Severity SeverityOf(FileOutcome outcome) noexcept;

// The logged codes that are not a rebuild step's own code.
inline constexpr std::uint32_t kReopenFailedCode = 0x20000000;   // the probe could not reopen
inline constexpr std::uint32_t kNoLayoutCode = 0x30000001;       // rebuild result 1
inline constexpr std::uint32_t kUnsoundRepairCode = 0x30000002;  // rebuild result 2
inline constexpr std::uint32_t kOpenFailedCode = 0x30000003;     // rebuild result 3

// What a rebuild's result code makes of the file.
struct RebuildOutcome {
  FileOutcome outcome;
  std::uint32_t loggedCode;  // the code of the log's error line; 0 on success
};

// kRecovered for success; kUnrecoverable for results 1 and 2 (the file's
// doing: the batch goes on); kWriteFailed for result 3 and every step's code.
// The logged code is kNoLayoutCode, kUnsoundRepairCode or kOpenFailedCode for
// results 1 to 3, the step's code itself otherwise.
[[nodiscard]] RebuildOutcome RebuildOutcomeOf(ResultCode code) noexcept;

}  // namespace mendora
