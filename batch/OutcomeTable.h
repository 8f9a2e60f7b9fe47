#pragma once
// What each outcome of a file means, in one table: the message a repair and a
// check show for it, whether its log block ends in an error line, its word in
// mendora-cli --json, its severity (from which the window's row kind and
// mendora-cli's exit status follow) and the tally columns it counts in. A
// rebuild's result code is turned into an outcome and a logged code here too.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rebuild/ResultCode.h"
#include "resources/Messages.h"

namespace mendora {

// The outcome of one file.
enum class FileOutcome : int {
  kRecovered,      // a repair wrote its copy
  kSound,          // the order is sound; a check: nothing else is wrong either
  kUnrecoverable,  // the rebuild refused the file (what it holds), it could not be opened
                   // again, it is damaged beyond what a repair mends
                   // (kDamagedSourceCode, kIfd1UnreadableCode), or its copy
                   // could have no name (kNameTooLongCode)
  kCannotOpen,     // not a fitting TIFF file, or unreadable
  kNotRaw,         // not a .zef/.zem name: not looked at
  kWriteFailed,    // the repaired copy could not be created, written or named; the batch ends
  kNeedsLevel1,    // a check: a level-1 repair is needed
  kNeedsLevel2,    // a check: a level-2 repair is needed
  kDamaged,        // a check: findings (truncated, JPEG broken) in a file in the sound
                   // order, or an out-of-order file whose IFD1 cannot be read
  kMissing,        // nothing stands under the path given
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
  // (see RebuildOutcomeOf, kReopenFailedCode, kDamagedSourceCode,
  // kIfd1UnreadableCode and kNameTooLongCode); a check writes no log.
  bool errorLine;
  RepairColumn repairColumn;
  CheckColumn checkColumn;
};

// Every outcome, one row each, in the order of FileOutcome.
[[nodiscard]] std::span<const OutcomeRow> OutcomeRows() noexcept;
[[nodiscard]] const OutcomeRow& RowOf(FileOutcome outcome) noexcept;

// "recovered", "sound", "unrecoverable", "cannot-open", "not-raw",
// "write-failed", "needs-level1", "needs-level2", "damaged", "missing",
// "already-recovered".
[[nodiscard]] std::string_view OutcomeWord(FileOutcome outcome) noexcept;
[[nodiscard]] Severity SeverityOf(FileOutcome outcome) noexcept;

// The logged codes that are not a rebuild step's own code.
inline constexpr std::uint32_t kReopenFailedCode = 0x20000000;   // the probe could not reopen
// A file in the sound order that runs past its end, or whose preview or
// thumbnail lacks a marker (FindStructuralDamage).
inline constexpr std::uint32_t kDamagedSourceCode = 0x20000001;
// A file out of order whose IFD1 lies past its end (ProbeVerdict::Ifd1Unreadable).
inline constexpr std::uint32_t kIfd1UnreadableCode = 0x20000002;
// A file out of order whose repaired copy's name would be longer than a name
// may be in the copy's folder: nothing is written for it.
inline constexpr std::uint32_t kNameTooLongCode = 0x20000003;
inline constexpr std::uint32_t kNoLayoutCode = 0x30000001;       // rebuild result 1
inline constexpr std::uint32_t kUnsoundRepairCode = 0x30000002;  // rebuild result 2
inline constexpr std::uint32_t kOpenFailedCode = 0x30000003;     // rebuild result 3

// A logged code as the run log writes it: lower-case hexadecimal without a
// prefix or leading zeros ("10000004", "5").
[[nodiscard]] std::string LoggedCodeText(std::uint32_t code);

// The run log's error line for `code`: "Recovery error. (10000004)".
[[nodiscard]] std::string ErrorLineText(std::uint32_t code);

// What a rebuild's result code makes of the file.
struct RebuildOutcome {
  FileOutcome outcome;
  std::uint32_t loggedCode;  // the code of the log's error line; 0 on success
};

// kRecovered for success. kWriteFailed (message 110: the batch ends) for a
// failure of the destination: result 3, or any failure the rebuild marks
// destinationFailed; every later file would meet it too. kUnrecoverable for
// the rest, which the source caused (results 1 and 2, a step that refused
// what the source holds): that file fails and the batch goes on.
// The logged code is kNoLayoutCode, kUnsoundRepairCode or kOpenFailedCode for
// results 1 to 3, the step's code itself otherwise.
[[nodiscard]] RebuildOutcome RebuildOutcomeOf(const RebuildResult& result) noexcept;

}  // namespace mendora
