#pragma once
// How a batch ended: its tally and why it ended, for the front ends that
// show the end and map it to an exit status.

#include <cstdint>

#include "batch/OutcomeTable.h"

namespace mendora {

// The tally of a repair batch (message 112); OutcomeTable.cpp says which
// outcome counts in which column.
struct BatchTally {
  std::uint32_t recovered = 0;      // kRecovered
  std::uint32_t unrecoverable = 0;  // kUnrecoverable, kCannotOpen
  std::uint32_t uncorrupted = 0;    // kSound, kAlreadyRecovered
};

// The tally of a check (mendora-cli --check, message 124), which repairs
// nothing.
struct CheckTally {
  std::uint32_t sound = 0;        // sound order, nothing else wrong
  std::uint32_t needsRepair = 0;  // a level-1 or level-2 repair is needed
  std::uint32_t damaged = 0;      // a finding (truncated, JPEG broken), or no IFD1 to repair from
  std::uint32_t cannotOpen = 0;   // not a fitting TIFF file, or unreadable
  std::uint32_t notRaw = 0;       // not a .zef/.zem name: not looked at
};

struct BatchOutcome {
  BatchTally tally;
  bool runLogFailed = false;         // the run log could not be created: nothing processed
  bool endedByDriveFailure = false;  // a file's copy could not be written (message 110): it ended the batch
  bool platformFailure = false;      // a platform failure (e.g. a failed log write) ended it
  bool stopRequested = false;        // a stop request (window, signal) ended it: message 113
  bool checkOnly = false;            // a check: `check` holds the tally, nothing was written
  CheckTally check;
  // Folders (given, or met in the walk) that could not be read; each is a
  // problem (Severity::kProblem in `worst`), though no file's tally counts it.
  std::uint32_t unreadableFolders = 0;
  Severity worst = Severity::kGood;  // the most severe outcome of the files that ended,
                                     // and kProblem for a folder that could not be read
};

// Counts a file's outcome in the tally of the batch's kind (`check` for a
// check) and in `worst`.
void CountOutcome(BatchOutcome& batch, FileOutcome outcome) noexcept;
// Counts a folder that could not be read.
void CountUnreadableFolder(BatchOutcome& batch) noexcept;

}  // namespace mendora
