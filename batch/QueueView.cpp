/*
 * Turns the queue's events into the numbers and lines a window draws. JobStarted clears the counts
 * of the last job, BatchStarted sets the totals, and the file events then move the bar and count
 * failures and files that need a repair. BatchEnded freezes those counts into the parts of the
 * status line, which stay until the next batch ends, and JobEnded turns the collected files into
 * an offer. The steps build on each other, so events must arrive in that order.
 */
#include "batch/QueueView.h"

#include <algorithm>
#include <utility>

#include "batch/BatchRun.h"
#include "batch/ResultBook.h"
#include "io/PathRules.h"

namespace mendora {
namespace {

// The parts of the status line are parted by two blanks.
constexpr std::string_view kPartGap = "  ";

// '\n' is left out because it parts the lines; '\r' is in, so a line that ends in "\r\n" leaves no
// trace of it.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// A blank is only noted when met and written before the next visible character, so blanks at
// either end of a line vanish. In English "  Good:\t 3 \n\nBad: 1" gives "Good: 3 Bad: 1".
std::string OneLineSummary(Language language, std::string_view summary) {
  const std::string_view gap = language == Language::kJapanese ? "、" : " ";
  std::string text;
  while (!summary.empty()) {
    const std::size_t end = summary.find('\n');
    const std::string_view line = summary.substr(0, end);
    summary = end == std::string_view::npos ? std::string_view() : summary.substr(end + 1);
    std::string simple;
    bool blank = false;
    for (const char c : line) {
      if (IsBlank(c)) {
        blank = !simple.empty();
        continue;
      }
      if (blank) simple += ' ';
      blank = false;
      simple += c;
    }
    if (simple.empty()) continue;
    if (!text.empty()) text += gap;
    text += simple;
  }
  return text;
}

void QueueView::StopRequested() {
  stopping_ = true;
  if (!inHandName_.empty()) inHandLine_ = StoppingAfterText(language_, PathText(inHandName_));
}

// The counts are unsigned: should a start be counted before its submission, the plain difference
// would wrap to a huge number, so it stops at 0. With 3 submitted, 1 started and 1 dropped, 1
// waits.
std::size_t QueueView::WaitingDrops() const {
  const std::size_t gone = started_ + cancelled_;
  return submitted_ > gone ? submitted_ - gone : 0;
}

std::string QueueView::WaitingLine() const {
  const std::size_t waiting = WaitingDrops();
  return waiting > 0 ? WaitingText(language_, waiting) : std::string();
}

double QueueView::BarShare() const {
  if (totalBytes_ > 0) return byteShare_;
  if (fileCount_ > 0) return static_cast<double>(filesShown_) / static_cast<double>(fileCount_);
  return 0;
}

int QueueView::BarPosition(int steps) const {
  if (steps <= 0) return 0;
  // Rounds down, so the last step is reached only at a full share.
  if (totalBytes_ > 0) return static_cast<int>(byteShare_ * steps);
  if (fileCount_ > 0) {
    // Multiplies before dividing, as the whole-number quotient would be 0 until the last file: 2
    // of 3 files in 100 steps give 66.
    return static_cast<int>(filesShown_ * static_cast<std::size_t>(steps) / fileCount_);
  }
  return 0;
}

std::string QueueView::RepairOfferText() const { return RepairFilesText(language_, offered_.size()); }

std::vector<std::filesystem::path> QueueView::TakeRepairOffer() {
  std::vector<std::filesystem::path> paths = std::move(offered_);
  // A moved-from vector may hold anything; clearing it makes sure that the offer is gone.
  offered_.clear();
  return paths;
}

std::string QueueView::EndedStatus(std::string_view batchText) const {
  std::string status = endedState_ + endedTail_;
  if (endedRunLogFailed_ && !batchText.empty()) {
    status += kPartGap;
    status += batchText;
  }
  // The summary already begins with its own gap, or is empty.
  return status + endedSummary_;
}

void QueueView::JobStarted(const QueuedJob& job) {
  ++started_;
  runningJob_ = job.id;
  runningPaths_ = job.paths;
  dropFolder_.clear();
  stopping_ = false;
  fileCount_ = filesEnded_ = failedRows_ = 0;
  totalBytes_ = doneBytes_ = fileBytes_ = 0;
  byteShare_ = 0;
  filesShown_ = 0;
  inHandName_.clear();
  inHandLine_.clear();
  checkedLine_.clear();
  if (job.mode != JobMode::kRepair) {
    // A new check withdraws the offer of the last one.
    needRepair_.clear();
    offered_.clear();
  }
}

void QueueView::BatchStarted(const BatchStart& start) {
  fileCount_ = start.files.size();
  totalBytes_ = start.totalBytes;
  doneBytes_ = 0;
  // Needs the paths that JobStarted kept: the batch's start brings only the files found.
  dropFolder_ = ResultBook::DropFolder(runningPaths_, start.files);
}

void QueueView::FileStarted(std::size_t index, const std::filesystem::path& path,
                            std::uint64_t bytes) {
  fileBytes_ = bytes;
  inHandName_ = path.filename();
  // Once a stop is asked the line keeps saying so.
  if (stopping_) return;
  inHandLine_ = FileInHandText(language_, index + 1, fileCount_, PathText(inHandName_));
}

void QueueView::MoveBar(std::uint64_t doneInFile) {
  if (totalBytes_ == 0) return;
  const double done = static_cast<double>(doneBytes_) + static_cast<double>(doneInFile);
  // The maximum keeps the bar from stepping back when a file ends with fewer bytes than its
  // progress had shown; the minimum keeps it at 1 or below.
  byteShare_ = std::max(byteShare_, std::min(done / static_cast<double>(totalBytes_), 1.0));
}

void QueueView::FileProgress(std::size_t /*index*/, std::uint64_t done, std::uint64_t total) {
  if (total == 0) return;
  // `total` counts every stage of the repair (two or three times the
  // file's size); the bar counts the file's size.
  const double share = std::min(static_cast<double>(done) / static_cast<double>(total), 1.0);
  // With 1000 bytes in the batch, 400 of them ended, and a 200-byte file at 300 of 600, the share
  // 0.5 counts as 100 bytes and the bar stands at 0.5.
  MoveBar(static_cast<std::uint64_t>(share * static_cast<double>(fileBytes_)));
}

void QueueView::FileEnded(const FileReport& report) {
  doneBytes_ += report.bytes;
  fileBytes_ = 0;
  ++filesEnded_;
  // The file's bytes are in doneBytes_ by now, so nothing is added for a file in hand.
  MoveBar(0);
  filesShown_ = std::max(filesShown_, report.index + 1);
  const RowKind kind = KindOf(report.outcome);
  if (kind == RowKind::kFailed) ++failedRows_;
  if (kind == RowKind::kNeedsRepair) needRepair_.push_back(report.path);
}

void QueueView::BatchEnded(const BatchEnd& end) {
  const BatchOutcome& outcome = end.outcome;
  endedState_ = end.completionText;
  // Files the batch never reported as ended, as after a stop.
  const std::size_t notProcessed = fileCount_ > filesEnded_ ? fileCount_ - filesEnded_ : 0;
  if (notProcessed > 0) {
    endedState_ += kPartGap;
    endedState_ += NotProcessedText(language_, notProcessed);
  }
  endedTail_.clear();
  // A check leaves this part out, yet its failed rows still make endedBadly_ true below.
  if (failedRows_ > 0 && !outcome.checkOnly) {
    endedTail_ += kPartGap;
    endedTail_ += FailuresFoundText(language_, static_cast<unsigned>(failedRows_));
  }
  endedRunLogFailed_ = outcome.runLogFailed;
  endedSummary_.clear();
  if (end.summarized) {
    endedSummary_ += kPartGap;
    endedSummary_ += OneLineSummary(language_, outcome.checkOnly
                                                   ? CheckSummaryText(language_, outcome.check)
                                                   : SummaryText(language_, outcome.tally));
  }
  endedBadly_ = failedRows_ > 0 || outcome.runLogFailed || outcome.endedByDriveFailure;
  // A batch without a log leaves the earlier one on hand.
  if (!end.runLog.empty()) lastLog_ = end.runLog;
}

void QueueView::JobEnded(const JobEnd& end) {
  inHandName_.clear();
  inHandLine_.clear();
  runningJob_ = 0;
  stopping_ = false;
  checkedLine_.clear();
  if (end.job.mode == JobMode::kCheckThenRepair && end.repairOffered) {
    // A copy, taken only now: until the job has ended, the files found stay in needRepair_ and
    // nothing is on offer.
    offered_ = needRepair_;
    checkedLine_ = offered_.empty() ? CheckedNoneText(language_, fileCount_)
                                    : CheckedText(language_, fileCount_);
  }
}

}  // namespace mendora
