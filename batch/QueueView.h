#pragma once
// What a window shows of its queue (batch/BatchQueue.h), as values: the
// jobs it submitted, saw start and dropped, the running job, the file in
// hand, the bar over the batch, the repair a check offers and the texts
// of the status line when a batch ends. The window hands it the queue's
// events (it is a QueueObserver) and its own acts (a job submitted, jobs
// dropped, a stop asked), and then draws what it answers; the rows are
// the ResultBook's (batch/ResultBook.h).
//
// No window, thread or file access: the Qt window and the Win32 one each
// keep one and only their widgets.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "batch/BatchQueue.h"
#include "resources/Messages.h"

namespace mendora {

// A summary's lines (message 112 or 124) as one line: each line's runs of
// blanks and tabs as one blank, empty lines left out, the lines parted by a
// blank in English (whose lines end with a period) and by "、" in Japanese.
[[nodiscard]] std::string OneLineSummary(Language language, std::string_view summary);

class QueueView final : public QueueObserver {
 public:
  explicit QueueView(Language language) : language_(language) {}

  // The window's own acts.
  // A job was submitted to the queue (a non-empty list).
  void Submitted() { ++submitted_; }
  // `jobs` waiting jobs were dropped from the queue (BatchQueue::CancelQueued).
  void Cancelled(std::size_t jobs) { cancelled_ += jobs; }
  // The queue took a stop request for the running job: the in-hand line
  // says "Stopping after NAME..." from now on.
  void StopRequested();

  // The jobs submitted that have neither started nor been dropped.
  [[nodiscard]] std::size_t WaitingDrops() const;
  // Text 143 for them; empty when none waits.
  [[nodiscard]] std::string WaitingLine() const;
  // The running job's id; 0 when none runs.
  [[nodiscard]] std::uint64_t RunningJob() const { return runningJob_; }
  // A stop was asked of the running job.
  [[nodiscard]] bool Stopping() const { return stopping_; }
  // The folder the running batch's rows are shown relative to, once its
  // files are known (ResultBook::DropFolder).
  [[nodiscard]] const std::filesystem::path& DropFolder() const { return dropFolder_; }
  // The name of the file in hand (the last one started); empty before the
  // running job's first file and when no job runs.
  [[nodiscard]] const std::filesystem::path& FileInHand() const { return inHandName_; }
  // The in-hand line: "File i of N: NAME" while a file runs, "Stopping
  // after NAME..." once a stop is asked (it stays through the files that
  // still start), empty between jobs.
  [[nodiscard]] const std::string& InHandLine() const { return inHandLine_; }

  // The bar over the running batch, in [0, 1], never lower than before
  // within a batch: by bytes, the files ended and the share of the file in
  // hand its repair has done (its done / total of the file's size); by
  // files ended when the batch has no bytes; 0 when it has neither.
  [[nodiscard]] double BarShare() const;
  // The bar in `steps` steps (0 to `steps`).
  [[nodiscard]] int BarPosition(int steps) const;

  // The files of the last check that need a repair: what "Repair N
  // File(s)" repairs, once its check-then-repair job has ended and offered
  // it. Empty when none is on offer (a new check withdraws it).
  [[nodiscard]] const std::vector<std::filesystem::path>& RepairOffer() const { return offered_; }
  // Text 204 for the offer.
  [[nodiscard]] std::string RepairOfferText() const;
  // The offer, taken: it is no longer on offer.
  [[nodiscard]] std::vector<std::filesystem::path> TakeRepairOffer();
  // Text 140 (or 205 when no file needs a repair) for the check-then-repair
  // job that has just ended and offered its repair, to go before the status
  // line; empty otherwise (cleared when the next job starts).
  [[nodiscard]] const std::string& CheckedLine() const { return checkedLine_; }

  // Once the batch has ended: how it ended and the files it did not reach
  // (the group's state), and the status line: that, the failures, the
  // batch's text when its run log could not be made (`batchText`, the
  // group's text) and the summary on one line.
  [[nodiscard]] const std::string& EndedState() const { return endedState_; }
  [[nodiscard]] std::string EndedStatus(std::string_view batchText) const;
  // The ended batch failed files, could not make its run log or was ended
  // by a failure of the drive: the status line is an alarm.
  [[nodiscard]] bool EndedBadly() const { return endedBadly_; }
  // The run log of the last batch that wrote one; empty before.
  [[nodiscard]] const std::filesystem::path& LastLog() const { return lastLog_; }

  // QueueObserver.
  void JobStarted(const QueuedJob& job) override;
  void BatchStarted(const BatchStart& start) override;
  void FileStarted(std::size_t index, const std::filesystem::path& path,
                   std::uint64_t bytes) override;
  void FileProgress(std::size_t index, std::uint64_t done, std::uint64_t total) override;
  void FileEnded(const FileReport& report) override;
  void BatchEnded(const BatchEnd& end) override;
  void JobEnded(const JobEnd& end) override;

 private:
  // The bar by bytes: the files ended and `doneInFile` of the one in hand.
  void MoveBar(std::uint64_t doneInFile);

  Language language_;
  std::size_t submitted_ = 0;
  std::size_t started_ = 0;
  std::size_t cancelled_ = 0;

  std::uint64_t runningJob_ = 0;
  std::vector<std::filesystem::path> runningPaths_;
  std::filesystem::path dropFolder_;
  bool stopping_ = false;
  std::size_t fileCount_ = 0;
  std::size_t filesEnded_ = 0;
  std::size_t failedRows_ = 0;
  std::filesystem::path inHandName_;
  std::string inHandLine_;

  std::uint64_t totalBytes_ = 0;
  std::uint64_t doneBytes_ = 0;  // bytes of the files ended
  std::uint64_t fileBytes_ = 0;  // bytes of the file in hand
  double byteShare_ = 0;         // the bar by bytes, at its highest
  std::size_t filesShown_ = 0;   // the bar by files: files up to the last ended

  std::vector<std::filesystem::path> needRepair_;
  std::vector<std::filesystem::path> offered_;
  std::string checkedLine_;

  std::string endedState_;
  std::string endedTail_;     // failures, before the batch's text
  std::string endedSummary_;  // "  " and the summary on one line, or empty
  bool endedRunLogFailed_ = false;
  bool endedBadly_ = false;
  std::filesystem::path lastLog_;
};

}  // namespace mendora
