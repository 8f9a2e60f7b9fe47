// What a window shows of its queue, from the queue's events as values: the
// bar through every stage of a repair, by files when the batch has no
// bytes, never backwards; the drops that wait; the in-hand line and a stop;
// the repair a check offers; the status line when a batch ends; a
// summary on one line in both languages.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/BatchRun.h"
#include "batch/QueueView.h"
#include "batch/ResultBook.h"

namespace mendora {
namespace {

// Drives a QueueView by hand with the events of a queue and reads back what a window would show
// after them, with no batch running. A job goes from Submitted and JobStarted through BatchStarted
// and the events of its files to BatchEnded and JobEnded; a test leaves out the events its subject
// does not need. Where a test has a table, a fresh view serves each case, so no state leaks
// between rows. Most expected lines are built with the program's own text functions, which pins
// the text chosen and its counts rather than its wording. The bar is read on a scale of kSteps,
// where a share of 0.125 is position 125.
constexpr int kSteps = 1000;

// The default path serves tests that look only at the job's id or mode. The list is taken by
// value, so a caller's own vector stays usable after the move.
QueuedJob Job(std::uint64_t id, JobMode mode, std::vector<std::filesystem::path> paths = {"/c/a.zef"}) {
  QueuedJob job;
  job.id = id;
  job.mode = mode;
  job.paths = std::move(paths);
  return job;
}

// Sets only the fields these tests vary; the rest of the report keeps its defaults. The index is
// the file's place in the list given to BatchStarted, counted from 0.
FileReport Report(std::size_t index, std::uint64_t bytes, FileOutcome outcome,
                  const std::filesystem::path& path = "/c/a.zef") {
  FileReport report;
  report.index = index;
  report.path = path;
  report.bytes = bytes;
  report.outcome = outcome;
  return report;
}

// One event of a batch and where the bar stands after it.
struct Step {
  // The kind decides which view call the step becomes, and so how a and b are read.
  enum Kind { kStarted, kProgress, kEnded } kind;
  std::size_t index;
  std::uint64_t a;  // kStarted, kEnded: the file's bytes; kProgress: done
  std::uint64_t b;  // kProgress: total
  double share;
  // The share on the scale of kSteps, rounded down: 2.0 / 3 is expected at 666, not 667.
  int position;
};

// The steps build on one another: each expected share includes what the earlier steps of the case
// have moved.
struct BarCase {
  const char* name;
  // Only the number of entries is used, to make that many paths. The bytes the view hears come
  // from the steps, so a size changed here must be changed there too.
  std::vector<std::uint64_t> sizes;
  // What the share is measured against. It need not equal the sum of the sizes: one case gives 50
  // for a file of 100 bytes, to show that the bar stops at its end.
  std::uint64_t totalBytes;
  std::vector<Step> steps;
};

// Progress counts as a fraction of the file's own bytes, whatever total the copy reports. In the
// first case 150 of 300 is half of a 100-byte file, so 50 of 400 bytes, or 0.125. Later 300 of 600
// is half of the 300-byte file: 100 + 150 of 400, or 0.625.
TEST(QueueViewTest, TheBarFollowsTheBatchByBytesOrByFiles) {
  using S = Step;
  // An ended file counts with the bytes of its report, not those it started with. In the fourth
  // case the first file ends with 50, though 75 were already shown, so the bar holds at 0.375. The
  // second file's 500 of 200 counts as its full 100 bytes: 50 + 100 of 200 is 0.75.
  const BarCase cases[] = {
      // A staged copy moves three times its size (copy, pass onto the card,
      // write-out), an unstaged one twice.
      {"a staged copy, then one beside its original",
       {100, 300},
       400,
       {{S::kStarted, 0, 100, 0, 0.0, 0},
        {S::kProgress, 0, 0, 300, 0.0, 0},
        {S::kProgress, 0, 150, 300, 0.125, 125},
        {S::kProgress, 0, 300, 300, 0.25, 250},
        {S::kEnded, 0, 100, 0, 0.25, 250},
        {S::kStarted, 1, 300, 0, 0.25, 250},
        {S::kProgress, 1, 300, 600, 0.625, 625},
        {S::kProgress, 1, 600, 600, 1.0, 1000},
        {S::kEnded, 1, 300, 0, 1.0, 1000}}},
      {"a file of 0 bytes first",
       {0, 200},
       200,
       {{S::kStarted, 0, 0, 0, 0.0, 0},
        {S::kProgress, 0, 0, 0, 0.0, 0},
        {S::kProgress, 0, 5, 10, 0.0, 0},
        {S::kEnded, 0, 0, 0, 0.0, 0},
        {S::kStarted, 1, 200, 0, 0.0, 0},
        {S::kProgress, 1, 200, 400, 0.5, 500},
        {S::kEnded, 1, 200, 0, 1.0, 1000}}},
      // No bytes: the bar moves by the files ended, not inside a file.
      {"a batch without bytes",
       {0, 0, 0},
       0,
       {{S::kStarted, 0, 0, 0, 0.0, 0},
        {S::kProgress, 0, 5, 10, 0.0, 0},
        {S::kEnded, 0, 0, 0, 1.0 / 3, 333},
        {S::kStarted, 1, 0, 0, 1.0 / 3, 333},
        {S::kEnded, 1, 0, 0, 2.0 / 3, 666},
        {S::kStarted, 2, 0, 0, 2.0 / 3, 666},
        {S::kEnded, 2, 0, 0, 1.0, 1000}}},
      // Whatever comes, the bar never goes back and never past its end.
      {"done that goes down, a file ended short, done past its total",
       {100, 100},
       200,
       {{S::kStarted, 0, 100, 0, 0.0, 0},
        {S::kProgress, 0, 150, 200, 0.375, 375},
        {S::kProgress, 0, 50, 200, 0.375, 375},
        {S::kEnded, 0, 50, 0, 0.375, 375},
        {S::kStarted, 1, 100, 0, 0.375, 375},
        {S::kProgress, 1, 500, 200, 0.75, 750},
        {S::kEnded, 1, 100, 0, 0.75, 750}}},
      {"more bytes moved than the batch has",
       {100},
       50,
       {{S::kStarted, 0, 100, 0, 0.0, 0},
        {S::kProgress, 0, 100, 200, 1.0, 1000},
        {S::kEnded, 0, 100, 0, 1.0, 1000}}},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.name);
    QueueView view(Language::kEnglish);
    std::vector<std::filesystem::path> files;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) files.emplace_back("/c/f" + std::to_string(i) + ".zef");
    view.JobStarted(Job(1, JobMode::kRepair, files));
    EXPECT_EQ(view.BarPosition(kSteps), 0);
    // The batch's total is first known here, so the bar must stand at 0 both before and after this
    // call.
    view.BatchStarted({files, c.totalBytes, "/c/log.txt"});
    EXPECT_EQ(view.BarPosition(kSteps), 0);
    double before = 0;
    for (std::size_t n = 0; n < c.steps.size(); ++n) {
      const Step& s = c.steps[n];
      SCOPED_TRACE("step " + std::to_string(n));
      switch (s.kind) {
        case Step::kStarted:
          view.FileStarted(s.index, files[s.index], s.a);
          break;
        case Step::kProgress:
          view.FileProgress(s.index, s.a, s.b);
          break;
        case Step::kEnded:
          // For an ended file, a is the size in the report, which may differ from the size given
          // at its start.
          view.FileEnded(Report(s.index, s.a, FileOutcome::kRecovered, files[s.index]));
          break;
      }
      // Compared with a tolerance of a few units in the last place, because thirds have no exact
      // binary form.
      EXPECT_DOUBLE_EQ(view.BarShare(), s.share);
      EXPECT_EQ(view.BarPosition(kSteps), s.position);
      // Checked apart from the table, so a row whose expected shares went backwards would fail as
      // well.
      EXPECT_GE(view.BarShare(), before);
      EXPECT_LE(view.BarShare(), 1.0);
      before = view.BarShare();
    }
    // The next job's bar starts from nothing.
    view.JobStarted(Job(2, JobMode::kRepair));
    // Exact equality is right here: the share must be reset, not worked out from the finished
    // batch.
    EXPECT_EQ(view.BarShare(), 0.0);
    EXPECT_EQ(view.BarPosition(kSteps), 0);
  }
}

// The expected count is submitted less started less cancelled, never below zero: 4 - 2 - 1 leaves
// 1, while 2 - 1 - 5 gives 0. The count is unsigned, so a plain subtraction would wrap to a huge
// number.
struct WaitingCase {
  const char* name;
  int submitted;
  int started;
  std::size_t cancelled;
  std::size_t waiting;
};

TEST(QueueViewTest, DropsWaitUntilTheyStartOrAreDropped) {
  const WaitingCase cases[] = {
      {"nothing submitted", 0, 0, 0, 0},
      {"one running", 1, 1, 0, 0},
      {"one running, two waiting", 3, 1, 0, 2},
      {"the two waiting dropped", 3, 1, 2, 0},
      {"one of three dropped, two started", 4, 2, 1, 1},
      // The queue may report more dropped than the window knows waiting.
      {"more dropped than waited", 2, 1, 5, 0},
  };
  for (const Language language : {Language::kEnglish, Language::kJapanese}) {
    for (const WaitingCase& c : cases) {
      SCOPED_TRACE(c.name);
      QueueView view(language);
      for (int i = 0; i < c.submitted; ++i) view.Submitted();
      // Each start takes one drop off the waiting count. No job is ended in between, as the count
      // does not depend on it.
      for (int i = 0; i < c.started; ++i) view.JobStarted(Job(static_cast<std::uint64_t>(i + 1), JobMode::kRepair));
      view.Cancelled(c.cancelled);
      EXPECT_EQ(view.WaitingDrops(), c.waiting);
      // With nothing waiting the line is empty, rather than a text that says zero.
      EXPECT_EQ(view.WaitingLine(), c.waiting > 0 ? WaitingText(language, c.waiting) : "");
    }
  }
}

// One view runs two jobs in a row, so the second also shows that the stop of the first has been
// forgotten.
TEST(QueueViewTest, TheInHandLineNamesTheFileAndThenTheStop) {
  for (const Language language : {Language::kEnglish, Language::kJapanese}) {
    QueueView view(language);
    const std::vector<std::filesystem::path> files = {"/c/a.zef", "/c/b.zef", "/c/c.zef"};
    view.Submitted();
    view.JobStarted(Job(7, JobMode::kRepair, files));
    // The running job is known by its id, and 0 stands for none, as the check after JobEnded
    // shows. A job used here therefore needs an id other than 0.
    EXPECT_EQ(view.RunningJob(), 7u);
    EXPECT_TRUE(view.FileInHand().empty());
    EXPECT_EQ(view.InHandLine(), "");
    view.BatchStarted({files, 30, {}});
    view.FileStarted(0, files[0], 10);
    // Only the file name is shown, without its folder.
    EXPECT_EQ(view.FileInHand(), std::filesystem::path("a.zef"));
    // The index counts from 0 but the line counts from 1, so index 0 of three files reads as 1 of
    // 3.
    EXPECT_EQ(view.InHandLine(), FileInHandText(language, 1, 3, "a.zef"));
    view.FileEnded(Report(0, 10, FileOutcome::kRecovered, files[0]));
    view.FileStarted(1, files[1], 10);
    EXPECT_EQ(view.InHandLine(), FileInHandText(language, 2, 3, "b.zef"));
    EXPECT_FALSE(view.Stopping());
    view.StopRequested();
    EXPECT_TRUE(view.Stopping());
    EXPECT_EQ(view.InHandLine(), StoppingAfterText(language, "b.zef"));
    // The line keeps saying so while the file in hand ends.
    view.FileEnded(Report(1, 10, FileOutcome::kRecovered, files[1]));
    view.FileStarted(2, files[2], 10);
    // The file in hand moves on to c.zef, but the line still names b.zef: its text is settled when
    // the stop is requested, not by later files.
    EXPECT_EQ(view.FileInHand(), std::filesystem::path("c.zef"));
    EXPECT_EQ(view.InHandLine(), StoppingAfterText(language, "b.zef"));
    BatchOutcome outcome;
    outcome.stopRequested = true;
    view.BatchEnded({outcome, {}, MessageId::kStopped, "Stopped.", "/c/log.txt", false});
    view.JobEnded({Job(7, JobMode::kRepair, files), outcome, false, true});
    // The end of the job clears everything about the file in hand and the stop together; a
    // leftover would show up under the next job.
    EXPECT_EQ(view.RunningJob(), 0u);
    EXPECT_FALSE(view.Stopping());
    EXPECT_EQ(view.InHandLine(), "");
    EXPECT_TRUE(view.FileInHand().empty());

    // A stop before the first file: nothing to name, and no file line after.
    view.Submitted();
    view.JobStarted(Job(8, JobMode::kRepair, files));
    view.StopRequested();
    EXPECT_EQ(view.InHandLine(), "");
    view.BatchStarted({files, 30, {}});
    view.FileStarted(0, files[0], 10);
    // The file that starts after such a stop must not bring back the ordinary line, which would
    // hide that a stop was requested.
    EXPECT_EQ(view.InHandLine(), "");
  }
}

// The offer depends on both the outcomes and the queue's own flag: the stopped check has a file in
// need of a repair, yet offers none because the flag is false.
struct OfferCase {
  const char* name;
  JobMode mode;
  std::vector<FileOutcome> outcomes;
  bool repairOffered;  // as the queue says
  std::size_t offered;
  // Whether a line about the checked files is expected. It is separate from the offer: a check
  // that finds nothing to repair still says so.
  bool checkedLine;
};

TEST(QueueViewTest, ACheckOffersTheFilesThatNeedARepair) {
  const OfferCase cases[] = {
      {"two of three need a repair", JobMode::kCheckThenRepair,
       {FileOutcome::kNeedsLevel1, FileOutcome::kSound, FileOutcome::kNeedsLevel2}, true, 2, true},
      {"none needs one", JobMode::kCheckThenRepair, {FileOutcome::kSound, FileOutcome::kNotRaw}, true, 0,
       true},
      {"the check was stopped", JobMode::kCheckThenRepair, {FileOutcome::kNeedsLevel1}, false, 0, false},
      {"a check alone offers nothing", JobMode::kCheck, {FileOutcome::kNeedsLevel1}, false, 0, false},
  };
  for (const Language language : {Language::kEnglish, Language::kJapanese}) {
    for (const OfferCase& c : cases) {
      SCOPED_TRACE(c.name);
      QueueView view(language);
      std::vector<std::filesystem::path> files;
      for (std::size_t i = 0; i < c.outcomes.size(); ++i) files.emplace_back("/c/f" + std::to_string(i) + ".zef");
      const QueuedJob job = Job(1, c.mode, files);
      view.Submitted();
      view.JobStarted(job);
      view.BatchStarted({files, 0, {}});
      std::vector<std::filesystem::path> needing;
      for (std::size_t i = 0; i < files.size(); ++i) {
        view.FileStarted(i, files[i], 0);
        view.FileEnded(Report(i, 0, c.outcomes[i], files[i]));
        // The expected offer is gathered by row kind, so both repair levels count, and in the
        // order of the batch.
        if (KindOf(c.outcomes[i]) == RowKind::kNeedsRepair) needing.push_back(files[i]);
      }
      BatchOutcome outcome;
      outcome.checkOnly = true;
      view.BatchEnded({outcome, {}, MessageId::kCheckCompleted, "Checked.", {}, true});
      // Nothing is offered before the job has ended.
      EXPECT_TRUE(view.RepairOffer().empty());
      view.JobEnded({job, outcome, c.repairOffered, true});
      EXPECT_EQ(view.RepairOffer().size(), c.offered);
      if (c.offered > 0) {
        EXPECT_EQ(view.RepairOffer(), needing);
        EXPECT_EQ(view.RepairOfferText(), RepairFilesText(language, c.offered));
      }
      if (!c.checkedLine) {
        EXPECT_EQ(view.CheckedLine(), "");
      } else if (c.offered > 0) {
        // The line gives the number of files checked, not the number offered: in the first case 3
        // are checked and 2 offered.
        EXPECT_EQ(view.CheckedLine(), CheckedText(language, files.size()));
      } else {
        EXPECT_EQ(view.CheckedLine(), CheckedNoneText(language, files.size()));
      }
      if (c.offered == 0) continue;

      // A repair starting leaves the offer; a new check withdraws it.
      view.Submitted();
      view.JobStarted(Job(2, JobMode::kRepair));
      EXPECT_EQ(view.RepairOffer(), needing);
      // The line about the check goes as soon as another job starts, even though the offer stays.
      EXPECT_EQ(view.CheckedLine(), "");
      view.Submitted();
      view.JobStarted(Job(3, JobMode::kCheckThenRepair));
      EXPECT_TRUE(view.RepairOffer().empty());
    }
  }
}

// Taking hands over the list and empties it, so a second take gets nothing and the same files are
// not submitted twice.
TEST(QueueViewTest, TakingTheOfferLeavesNoneOnOffer) {
  QueueView view(Language::kEnglish);
  const std::vector<std::filesystem::path> files = {"/c/a.zef"};
  const QueuedJob job = Job(1, JobMode::kCheckThenRepair, files);
  view.Submitted();
  view.JobStarted(job);
  view.BatchStarted({files, 0, {}});
  // The offer is built from the reports of ended files alone; no FileStarted is needed for it.
  view.FileEnded(Report(0, 0, FileOutcome::kNeedsLevel2, files[0]));
  BatchOutcome outcome;
  outcome.checkOnly = true;
  view.JobEnded({job, outcome, true, true});
  EXPECT_EQ(view.TakeRepairOffer(), files);
  EXPECT_TRUE(view.RepairOffer().empty());
  EXPECT_TRUE(view.TakeRepairOffer().empty());
}

// The flags are set independently of the outcomes, so each part of the status line can be tested
// on its own.
struct EndCase {
  const char* name;
  JobMode mode;
  std::vector<FileOutcome> ended;  // of the files given, in order; the rest not reached
  std::size_t files;
  bool runLogFailed, driveFailure, summarized;
  const char* runLog;
};

// The expected line is built up in a fixed order, its parts joined by two spaces: how the batch
// ended with the files not reached, the failures, the run log's failure, then the summary.
TEST(QueueViewTest, TheStatusLineSaysHowTheBatchEnded) {
  const EndCase cases[] = {
      {"all repaired", JobMode::kRepair, {FileOutcome::kRecovered, FileOutcome::kSound}, 2, false, false,
       true, "/c/log1.txt"},
      {"a failure", JobMode::kRepair, {FileOutcome::kUnrecoverable, FileOutcome::kRecovered}, 2, false,
       false, true, "/c/log2.txt"},
      {"stopped after one of three", JobMode::kRepair, {FileOutcome::kRecovered}, 3, false, false, true,
       "/c/log3.txt"},
      {"ended by the drive", JobMode::kRepair, {FileOutcome::kWriteFailed}, 2, false, true, false,
       "/c/log4.txt"},
      {"no run log", JobMode::kRepair, {}, 2, true, false, false, ""},
      {"a check's failures are only counted", JobMode::kCheck, {FileOutcome::kCannotOpen}, 1, false,
       false, true, ""},
  };
  for (const Language language : {Language::kEnglish, Language::kJapanese}) {
    for (const EndCase& c : cases) {
      SCOPED_TRACE(c.name);
      QueueView view(language);
      std::vector<std::filesystem::path> files;
      for (std::size_t i = 0; i < c.files; ++i) files.emplace_back("/c/f" + std::to_string(i) + ".zef");
      view.Submitted();
      view.JobStarted(Job(1, c.mode, files));
      view.BatchStarted({files, 0, {}});
      std::size_t failed = 0;
      BatchOutcome outcome;
      outcome.checkOnly = c.mode != JobMode::kRepair;
      outcome.runLogFailed = c.runLogFailed;
      outcome.endedByDriveFailure = c.driveFailure;
      // These counts deliberately do not match the files of the cases: the summary has to come
      // from the batch's outcome, not from a count of the reports.
      outcome.tally = {3, 1, 4};
      outcome.check.sound = 2;
      for (std::size_t i = 0; i < c.ended.size(); ++i) {
        view.FileStarted(i, files[i], 0);
        view.FileEnded(Report(i, 0, c.ended[i], files[i]));
        if (KindOf(c.ended[i]) == RowKind::kFailed) ++failed;
      }
      const std::string completion = "How it ended.";
      view.BatchEnded({outcome, {}, MessageId::kCompleted, completion, c.runLog, c.summarized});

      std::string state = completion;
      // Files without a report count as not processed: one ended of three leaves 2, and a batch
      // without a run log leaves both of its files.
      if (c.ended.size() < c.files) state += "  " + NotProcessedText(language, c.files - c.ended.size());
      EXPECT_EQ(view.EndedState(), state);
      std::string status = state;
      // A check gets no sentence about failures, as its summary already counts them, but it still
      // ends badly below.
      if (failed > 0 && !outcome.checkOnly) {
        status += "  " + FailuresFoundText(language, static_cast<unsigned>(failed));
      }
      const std::string batchText = "The run log cannot be created.\n\nHow it ended.";
      // The caller's text is used only when the run log failed; otherwise the view must ignore it.
      if (c.runLogFailed) status += "  " + batchText;
      if (c.summarized) {
        status += "  " + OneLineSummary(language, outcome.checkOnly ? CheckSummaryText(language, outcome.check)
                                                                    : SummaryText(language, outcome.tally));
      }
      EXPECT_EQ(view.EndedStatus(batchText), status);
      // Any one of the three is enough. Files left over after a stop are not among them, so a
      // stopped batch whose files went well does not end badly.
      EXPECT_EQ(view.EndedBadly(), failed > 0 || c.runLogFailed || c.driveFailure);
      EXPECT_EQ(view.LastLog(), std::filesystem::path(c.runLog));
    }
  }
}

// A check gives an empty log path, and that must not replace the path of the last log written.
TEST(QueueViewTest, TheLastLogStaysUntilABatchWritesAnother) {
  QueueView view(Language::kEnglish);
  BatchOutcome outcome;
  view.BatchEnded({outcome, {}, MessageId::kCompleted, "", "/c/first.txt", true});
  outcome.checkOnly = true;
  view.BatchEnded({outcome, {}, MessageId::kCheckCompleted, "", {}, true});
  EXPECT_EQ(view.LastLog(), std::filesystem::path("/c/first.txt"));
}

TEST(QueueViewTest, TheDropFolderIsKnownOnceTheBatchHasItsFiles) {
  QueueView view(Language::kEnglish);
  view.JobStarted(Job(1, JobMode::kRepair, {"/media/card"}));
  // Until the batch has its files, the view cannot tell a dropped folder from a dropped file, so
  // it names no folder.
  EXPECT_TRUE(view.DropFolder().empty());
  const std::vector<std::filesystem::path> files = {"/media/card/DCIM/a.zef"};
  view.BatchStarted({files, 1, {}});
  // The folder is the one dropped, not the DCIM folder that holds the file. The generic form keeps
  // forward slashes on every platform, so one literal serves them all.
  EXPECT_EQ(view.DropFolder().generic_string(), "/media/card");
}

struct LineCase {
  const char* name;
  Language language;
  std::string summary, expected;
};

// Here the wording is written out in full. Lines are trimmed, blank ones dropped, and runs of
// blanks inside a line become one space. English joins the lines with a space, Japanese with its
// own comma: the lines "a b" and "c" become "a b、c".
TEST(QueueViewTest, ASummaryGoesOnOneLine) {
  // The counts 1, 22 and 333 differ in value and length, so two swapped counts cannot pass
  // unnoticed.
  const LineCase cases[] = {
      {"the repair's, English", Language::kEnglish, SummaryText(Language::kEnglish, 1, 22, 333),
       "Recovered files : 1. Unrecoverable files : 22. Uncorrupted files : 333."},
      {"the repair's, Japanese", Language::kJapanese, SummaryText(Language::kJapanese, 1, 22, 333),
       "修復に成功したファイルの数 1、修復できなかったファイルの数 22、"
       "修復の必要がなかったファイルの数 333"},
      {"the check's, English", Language::kEnglish, CheckSummaryText(Language::kEnglish, 4, 0, 1),
       "Sound files : 4. Files that need a repair : 0. Damaged or unreadable files : 1."},
      {"the check's, Japanese", Language::kJapanese, CheckSummaryText(Language::kJapanese, 4, 0, 1),
       "正常なファイルの数 4、修復が必要なファイルの数 0、破損・読み取り不可のファイルの数 1"},
      {"the batch's own summary, after its rule", Language::kEnglish, "\n-- \nA.\nB.", "-- A. B."},
      {"blank lines and blanks at either end", Language::kJapanese, "\n  a \t b  \n \t\r\n\nc\n",
       "a b、c"},
      {"nothing", Language::kEnglish, "", ""},
      {"only blanks", Language::kJapanese, " \n\t\n", ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Text with no line left must give an empty string, without a stray separator, as the last two
    // cases check.
    EXPECT_EQ(OneLineSummary(c.language, c.summary), c.expected);
  }
}

}  // namespace
}  // namespace mendora
