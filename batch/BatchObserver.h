#pragma once
// What a batch reports as it runs. The core never shows anything: it tells
// an observer that the batch started, that a file started and ended (with its
// outcome, its two lines of text and the reason), that a folder gave nothing,
// and how the batch ended. The window turns that into its output area, busy
// cursor and boxes; mendora-cli into lines, a progress line or JSON objects.
//
// The events of one batch, in order:
//   RunLogFailed                        the run log cannot be created: nothing
//                                       else but BatchEnded follows
//   BatchStarted                        once, when the first file is about to
//                                       run (or the list holds no file at all)
//   FolderNoted | FileStarted FileEnded  per entry of the list, in its order
//   BatchFailed                         a platform failure ended the batch
//   BatchEnded                          always, last; also for an empty drop
// Every event is sent on the thread that runs the batch.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "batch/BatchOutcome.h"
#include "batch/OutcomeTable.h"  // FileOutcome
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
  std::string reason;           // why, in plain words; empty for a repair or a sound file
  std::filesystem::path output; // the repaired copy; empty unless recovered
  double seconds = 0;           // time the file took
  std::vector<CheckFinding> findings;     // --check only
  std::vector<std::string> findingTexts;  // the findings in the batch's language
};

enum class NoteKind : int {
  kNoRawFiles,        // 114: a folder given in the list holds no .zef/.zem file
  kUnreadableFolder,  // 115: a folder (given, or under one) cannot be read
};

struct FolderNote {
  NoteKind kind;
  std::filesystem::path folder;
  MessageId message;
  std::string text;  // one line, without its line end
};

struct BatchEnd {
  const BatchOutcome& outcome;
  // "\n-- \n" and the summary (message 112, or 124 for a check), without a
  // final line end; empty when the batch did not reach its summary (no run
  // log, a platform failure, an empty drop).
  std::string summary;
  MessageId completion;  // 109, 113 after a stop request; 125 or 126 for a check
  std::string completionText;
};

class BatchObserver {
 public:
  virtual ~BatchObserver() = default;

  // `files` are the files the batch will run over (folders expanded) with
  // their sizes added up in `totalBytes`; folder notes are not among them.
  virtual void BatchStarted(const std::vector<std::filesystem::path>& /*files*/,
                            std::uint64_t /*totalBytes*/) {}
  virtual void FolderNoted(const FolderNote& /*note*/) {}
  virtual void FileStarted(std::size_t /*index*/, const std::filesystem::path& /*path*/,
                           std::uint64_t /*bytes*/) {}
  virtual void FileEnded(const FileReport& /*report*/) {}
  // Message 110 (`text`): the run log cannot be created; nothing is processed.
  virtual void RunLogFailed(const std::string& /*text*/) {}
  // A platform failure (a failed log write, out of memory) ends the batch;
  // `text` is its message for an error box.
  virtual void BatchFailed(const std::string& /*text*/) {}
  virtual void BatchEnded(const BatchEnd& /*end*/) {}
};

}  // namespace mendora
