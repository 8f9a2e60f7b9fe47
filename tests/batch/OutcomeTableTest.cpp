#include <set>
#include <string>

#include <gtest/gtest.h>

#include "batch/BatchOutcome.h"
#include "batch/OutcomeTable.h"

namespace mendora {
namespace {

// Scripts tell outcomes apart by their word: every outcome has one, and no
// two share it.
TEST(OutcomeRowsTest, EveryOutcomeHasItsOwnWord) {
  std::set<std::string_view> words;
  for (const OutcomeRow& row : OutcomeRows()) {
    SCOPED_TRACE(static_cast<int>(row.outcome));
    EXPECT_EQ(OutcomeWord(row.outcome), row.word);
    EXPECT_FALSE(row.word.empty());
    EXPECT_TRUE(words.insert(row.word).second) << row.word << " twice";
  }
}

// Within a repair, and within a check, a message names one outcome, and
// every outcome has a message in at least one of them.
TEST(OutcomeRowsTest, AMessageNamesOneOutcomePerKindOfBatch) {
  std::set<MessageId> repair;
  std::set<MessageId> check;
  for (const OutcomeRow& row : OutcomeRows()) {
    SCOPED_TRACE(row.word);
    EXPECT_TRUE(row.repairMessage || row.checkMessage) << "an outcome nothing gives";
    if (row.repairMessage) {
      EXPECT_TRUE(repair.insert(*row.repairMessage).second);
    } else {
      EXPECT_FALSE(row.errorLine) << "a check writes no log, so it has no error line";
    }
    if (row.checkMessage) {
      EXPECT_TRUE(check.insert(*row.checkMessage).second);
    }
  }
}

// The batch ends after a file whose message is 110: that must be the one
// outcome of the drive failure's severity, the one severity that exits 3.
TEST(OutcomeRowsTest, OnlyMessage110IsADriveFailure) {
  for (const OutcomeRow& row : OutcomeRows()) {
    SCOPED_TRACE(row.word);
    EXPECT_EQ(row.repairMessage == MessageId::kDriveError,
              row.severity == Severity::kDriveFailure);
  }
}

// The summary and the exit status must agree: a file the summary counts
// among the failures (unrecoverable; needs a repair, damaged or cannot be
// opened) is one whose severity makes the exit status non-zero, and the
// reverse, in either kind of batch. An outcome that kind never gives is not
// counted in it.
TEST(OutcomeRowsTest, SummaryCountsAgreeWithSeverities) {
  for (const OutcomeRow& row : OutcomeRows()) {
    SCOPED_TRACE(row.word);
    const bool failing = row.severity >= Severity::kNeedsRepair;
    // Message 110 is not counted: the batch ends with it.
    if (row.repairMessage && row.severity != Severity::kDriveFailure) {
      EXPECT_EQ(row.repairColumn != RepairColumn::kNone, row.severity != Severity::kSkipped)
          << "counted unless skipped";
      EXPECT_EQ(row.repairColumn == RepairColumn::kUnrecoverable, failing);
    } else {
      EXPECT_EQ(row.repairColumn, RepairColumn::kNone);
    }
    if (row.checkMessage) {
      EXPECT_NE(row.checkColumn, CheckColumn::kNone) << "a check counts every file";
      EXPECT_EQ(row.checkColumn != CheckColumn::kSound && row.checkColumn != CheckColumn::kNotRaw,
                failing);
    } else {
      EXPECT_EQ(row.checkColumn, CheckColumn::kNone);
    }
  }
}

// CountOutcome counts in the tally of the batch's kind only, and keeps the
// most severe outcome whatever the order of the files.
TEST(OutcomeRowsTest, CountOutcomeKeepsTheTallyOfItsKindAndTheWorst) {
  BatchOutcome repair;
  for (const FileOutcome outcome :
       {FileOutcome::kUnrecoverable, FileOutcome::kRecovered, FileOutcome::kCannotOpen,
        FileOutcome::kSound, FileOutcome::kNotRaw, FileOutcome::kRecovered}) {
    CountOutcome(repair, outcome);
  }
  EXPECT_EQ(repair.tally.recovered, 2u);
  EXPECT_EQ(repair.tally.unrecoverable, 2u);
  EXPECT_EQ(repair.tally.uncorrupted, 1u);
  EXPECT_EQ(repair.check.sound + repair.check.cannotOpen + repair.check.notRaw, 0u);
  EXPECT_EQ(repair.worst, Severity::kProblem);

  BatchOutcome check;
  check.checkOnly = true;
  for (const FileOutcome outcome :
       {FileOutcome::kNeedsLevel2, FileOutcome::kSound, FileOutcome::kNotRaw,
        FileOutcome::kNeedsLevel1, FileOutcome::kDamaged, FileOutcome::kCannotOpen}) {
    CountOutcome(check, outcome);
  }
  EXPECT_EQ(check.check.sound, 1u);
  EXPECT_EQ(check.check.needsRepair, 2u);
  EXPECT_EQ(check.check.damaged, 1u);
  EXPECT_EQ(check.check.cannotOpen, 1u);
  EXPECT_EQ(check.check.notRaw, 1u);
  EXPECT_EQ(check.tally.uncorrupted + check.tally.unrecoverable, 0u);
  EXPECT_EQ(check.worst, Severity::kProblem);

  BatchOutcome skipped;
  CountOutcome(skipped, FileOutcome::kNotRaw);
  EXPECT_EQ(skipped.worst, Severity::kSkipped);
}

}  // namespace
}  // namespace mendora
