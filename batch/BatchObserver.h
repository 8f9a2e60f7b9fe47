#pragma once
// What a batch reports as it runs. The core never shows anything: it tells
// an observer that the batch started (its files, their bytes, its run log),
// that a file started, how far its repair has come and how it ended (with
// its outcome, its two lines of text and the reason), that a folder gave
// nothing, and how the batch ended (its tally and run log). Every event
// carries its data as values, so a front end builds its own texts from them.
// The window turns that into its list, bar, status line and boxes;
// mendora-cli into lines, a progress line or JSON objects.
//
// The events of one batch, in order:
//   RunLogFailed                        the run log cannot be created: nothing
//                                       else but BatchEnded follows
//   BatchStarted                        once, when the first file is about to
//                                       run (or the list holds no file at all)
//   FolderNoted | FileStarted FileProgress* FileEnded
//                                       per entry of the list, in its order;
//                                       FileProgress only while a repair
//                                       runs, at most about ten a second and
//                                       the one that ends its work
//   BatchFailed                         a platform failure ended the batch
//   BatchEnded                          always, last; also for an empty drop
// Every event is sent on the thread that runs the batch (see BatchQueue.h
// for handing them to another thread).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "batch/BatchOutcome.h"
#include "batch/OutcomeTable.h"  // FileOutcome
#include "io/SystemFailure.h"
#include "probe/FileCheck.h"
#include "resources/Messages.h"

namespace mendora {

struct FileReport {
  std::size_t index = 0;        // position among the batch's files, from 0
  std::filesystem::path path;   // as the batch took it
  std::uint64_t bytes = 0;      // its size when the list was made (0: not a regular file)
  FileOutcome outcome = FileOutcome::kNotRaw;
  MessageId message = MessageId::kNotZefZem;
  std::string text;             // the message text
  std::string lines;            // "name\n  : text\n", as the window shows them
  std::uint32_t loggedCode = 0; // the code of the log's error line; 0 when none
  std::string reason;           // why, in plain English words; empty for a repair or a sound file
  std::string reasonText;       // the reason in the batch's language (ReasonInLanguage)
  // The system call that failed the file (it could not be opened or read:
  // no rights, a path too long, an I/O error); kNone otherwise. The reason
  // then says the same; SystemFailureText words it in the batch's language.
  SystemError failure;
  std::filesystem::path output; // the repaired copy; empty unless recovered
  double seconds = 0;           // time the file took
  std::vector<CheckFinding> findings;     // --check only
  std::vector<std::string> findingTexts;  // the findings in the batch's language
};

enum class NoteKind : int {
  kNoRawFiles,        // 114: a folder given in the list holds no .zef/.zem file
  // 115: a folder (given, or under one) cannot be read: counted
  // (BatchOutcome::unreadableFolders) and, in a repair batch, logged.
  kUnreadableFolder,
};

struct FolderNote {
  NoteKind kind;
  std::filesystem::path folder;
  MessageId message;
  std::string text;  // one line, without its line end
  // kUnreadableFolder: why, in plain English words ("permission denied"),
  // as the text says it in the batch's language; empty for kNoRawFiles.
  std::string reason;
};

struct BatchStart {
  // The files the batch will run over (folders expanded); folder notes are
  // not among them.
  const std::vector<std::filesystem::path>& files;
  std::uint64_t totalBytes = 0;  // their sizes added up
  // The run log the batch writes, already created; empty for a check and for
  // a list without a file, which write none.
  std::filesystem::path runLog;
};

struct BatchEnd {
  // The tally (`outcome.tally`, or `outcome.check` for a check) and why the
  // batch ended.
  const BatchOutcome& outcome;
  // "\n-- \n" and the summary (message 112, or 124 for a check), without a
  // final line end; empty when the batch did not reach its summary.
  std::string summary;
  // 109; 149 when message 110 ended it or the run log could not be made; 113
  // after a stop request or a platform failure; 125 or 126 for a check.
  MessageId completion;
  std::string completionText;
  // The run log the batch wrote (also after a stop or a platform failure);
  // empty when it wrote none: a check, no file in the list, the log could
  // not be created.
  std::filesystem::path runLog;
  // The batch reached its summary, so the tally covers every file it meant
  // to count; false for no run log, a platform failure, an empty drop.
  bool summarized = false;
};

class BatchObserver {
 public:
  virtual ~BatchObserver() = default;

  virtual void BatchStarted(const BatchStart& /*start*/) {}
  virtual void FolderNoted(const FolderNote& /*note*/) {}
  virtual void FileStarted(std::size_t /*index*/, const std::filesystem::path& /*path*/,
                           std::uint64_t /*bytes*/) {}
  // The repair of file `index` has moved `done` of the `total` bytes it
  // moves in all its stages (rebuild/RebuildProgress.h): its copy, the pass
  // onto the card of a copy put together in the temporary folder, the
  // write-out to the disk, each counted as the file's size, so `total` is
  // two or three times that and the same for every event of the file.
  // `done` never goes down and equals `total` in the file's last event once
  // the copy is written, on the disk and read back as sound (a failed repair
  // stops short). A front end shows done / total of the file's share of the
  // batch's bytes (BatchStart::totalBytes adds up the files' sizes), so a
  // bar over the batch never runs backwards or past its end. The first
  // event of a file comes at once, the next at least kFileProgressInterval
  // (batch/BatchRun.h) after the one before, but for the last, which comes
  // whenever done reaches total. Never after the file's FileEnded.
  virtual void FileProgress(std::size_t /*index*/, std::uint64_t /*done*/,
                            std::uint64_t /*total*/) {}
  virtual void FileEnded(const FileReport& /*report*/) {}
  // Message 110 (`text`): the run log cannot be created; nothing is processed.
  virtual void RunLogFailed(const std::string& /*text*/) {}
  // A platform failure (a failed log write, out of memory) ends the batch;
  // `text` is its message for an error box.
  virtual void BatchFailed(const std::string& /*text*/) {}
  virtual void BatchEnded(const BatchEnd& /*end*/) {}
};

}  // namespace mendora
