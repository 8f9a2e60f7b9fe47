/*
 * Keeps one constant row of meaning per outcome and answers questions about an outcome by looking
 * up its row. Rebuild results enter through RebuildOutcomeOf, which picks an outcome and a logged
 * code. CountOutcome takes an outcome and uses its row to raise the batch's worst severity and to
 * add to a tally. A row's position is its enum value, which is checked when the code is compiled.
 */
#include "batch/OutcomeTable.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "batch/BatchOutcome.h"

namespace mendora {
namespace {

using enum Severity;
// Marks a message column for a side that does not give the outcome; test the optional before using
// it.
constexpr std::nullopt_t kNever = std::nullopt;

constexpr std::array<OutcomeRow, 11> kOutcomeRows = {{
    // outcome, word, severity, repair message, check message, error line, repair column, check column
    {FileOutcome::kRecovered, "recovered", kGood, MessageId::kRecovered, kNever, false,
     RepairColumn::kRecovered, CheckColumn::kNone},
    {FileOutcome::kSound, "sound", kGood, MessageId::kNoRepairNeeded, MessageId::kCheckSound, false,
     RepairColumn::kUncorrupted, CheckColumn::kSound},
    {FileOutcome::kUnrecoverable, "unrecoverable", kProblem, MessageId::kUnrecoverable, kNever, true,
     RepairColumn::kUnrecoverable, CheckColumn::kNone},
    {FileOutcome::kCannotOpen, "cannot-open", kProblem, MessageId::kCannotOpen,
     MessageId::kCannotOpen, false, RepairColumn::kUnrecoverable, CheckColumn::kCannotOpen},
    {FileOutcome::kNotRaw, "not-raw", kSkipped, MessageId::kNotZefZem, MessageId::kNotZefZem, false,
     RepairColumn::kNone, CheckColumn::kNotRaw},
    {FileOutcome::kWriteFailed, "write-failed", kDriveFailure, MessageId::kDriveError, kNever, true,
     RepairColumn::kNone, CheckColumn::kNone},
    {FileOutcome::kNeedsLevel1, "needs-level1", kNeedsRepair, kNever, MessageId::kCheckLevel1, false,
     RepairColumn::kNone, CheckColumn::kNeedsRepair},
    {FileOutcome::kNeedsLevel2, "needs-level2", kNeedsRepair, kNever, MessageId::kCheckLevel2, false,
     RepairColumn::kNone, CheckColumn::kNeedsRepair},
    {FileOutcome::kDamaged, "damaged", kProblem, kNever, MessageId::kCheckDamaged, false,
     RepairColumn::kNone, CheckColumn::kDamaged},
    {FileOutcome::kMissing, "missing", kProblem, MessageId::kPathMissing, MessageId::kPathMissing,
     false, RepairColumn::kUnrecoverable, CheckColumn::kCannotOpen},
    // Nothing was recovered now and nothing is left to do: message 112 has
    // no column of its own for it, so it counts with the files that needed
    // no repair.
    {FileOutcome::kAlreadyRecovered, "already-recovered", kGood, MessageId::kAlreadyRecovered, kNever,
     false, RepairColumn::kUncorrupted, CheckColumn::kNone},
}};

// RowOf indexes the table by the enum's value.
constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < kOutcomeRows.size(); ++i) {
    // Swapping the rows of kSound and kUnrecoverable would put outcome 2 at index 1 and stop the
    // build.
    if (static_cast<std::size_t>(kOutcomeRows[i].outcome) != i) return false;
  }
  return true;
}
static_assert(InEnumOrder(), "the rows follow the order of FileOutcome");
// kAlreadyRecovered has the value 10, so 10 + 1 matches the 11 rows; it has to stay the last
// enumerator for this to cover the whole enum.
static_assert(static_cast<std::size_t>(FileOutcome::kAlreadyRecovered) + 1 == kOutcomeRows.size(),
              "one row for every FileOutcome");

}  // namespace

std::span<const OutcomeRow> OutcomeRows() noexcept { return kOutcomeRows; }

const OutcomeRow& RowOf(FileOutcome outcome) noexcept {
  // A negative value becomes a very large index here, so the single upper bound test covers it
  // too.
  const auto index = static_cast<std::size_t>(outcome);
  // A value outside the enum (a cast gone wrong) reads as not looked at.
  return index < kOutcomeRows.size()
             ? kOutcomeRows[index]
             : kOutcomeRows[static_cast<std::size_t>(FileOutcome::kNotRaw)];
}

std::string_view OutcomeWord(FileOutcome outcome) noexcept { return RowOf(outcome).word; }

Severity SeverityOf(FileOutcome outcome) noexcept { return RowOf(outcome).severity; }

std::string LoggedCodeText(std::uint32_t code) {
  std::array<char, 16> buffer{};
  const int n = std::snprintf(buffer.data(), buffer.size(), "%lx",
                              static_cast<unsigned long>(code));
  // snprintf returns the length without the final zero, or a negative number on failure, which
  // gives an empty text. A 32-bit code needs at most eight hex digits, so 16 characters are
  // enough.
  return std::string(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string ErrorLineText(std::uint32_t code) {
  return "Recovery error. (" + LoggedCodeText(code) + ")";
}

RebuildOutcome RebuildOutcomeOf(const RebuildResult& result) noexcept {
  // Keeps the logged code and lets destinationFailed alone choose the outcome: kNoLayout with the
  // flag set gives kWriteFailed, without it kUnrecoverable, both with kNoLayoutCode.
  const auto side = [&](std::uint32_t loggedCode) -> RebuildOutcome {
    return {result.destinationFailed ? FileOutcome::kWriteFailed : FileOutcome::kUnrecoverable,
            loggedCode};
  };
  switch (result.code) {
    case ResultCode::kSuccess:
      return {FileOutcome::kRecovered, 0};
    case ResultCode::kNoLayout:
      return side(kNoLayoutCode);
    case ResultCode::kUnsoundRepair:
      return side(kUnsoundRepairCode);
    case ResultCode::kOpenFailed:
      // The output could not be created or named: always the destination.
      return {FileOutcome::kWriteFailed, kOpenFailedCode};
    default:
      return side(CodeNumber(result.code));
  }
}

void CountUnreadableFolder(BatchOutcome& batch) noexcept {
  ++batch.unreadableFolders;
  // Taking the larger value keeps a kDriveFailure already recorded, while a batch at kGood rises
  // to kProblem.
  batch.worst = std::max(batch.worst, Severity::kProblem);
}

void CountOutcome(BatchOutcome& batch, FileOutcome outcome) noexcept {
  const OutcomeRow& row = RowOf(outcome);
  // The worst severity rises even for outcomes without a column: kWriteFailed in a repair sets
  // kDriveFailure and adds to no tally.
  batch.worst = std::max(batch.worst, row.severity);
  // The same outcome can land in different columns: kMissing adds to cannotOpen in a check and to
  // unrecoverable in a repair.
  if (batch.checkOnly) {
    CheckTally& tally = batch.check;
    switch (row.checkColumn) {
      case CheckColumn::kNone: break;
      case CheckColumn::kSound: ++tally.sound; break;
      case CheckColumn::kNeedsRepair: ++tally.needsRepair; break;
      case CheckColumn::kDamaged: ++tally.damaged; break;
      case CheckColumn::kCannotOpen: ++tally.cannotOpen; break;
      case CheckColumn::kNotRaw: ++tally.notRaw; break;
    }
    return;
  }
  BatchTally& tally = batch.tally;
  switch (row.repairColumn) {
    case RepairColumn::kNone: break;
    case RepairColumn::kRecovered: ++tally.recovered; break;
    case RepairColumn::kUnrecoverable: ++tally.unrecoverable; break;
    case RepairColumn::kUncorrupted: ++tally.uncorrupted; break;
  }
}

}  // namespace mendora
