#pragma once
// A window's results as values: one group per batch (a drop, a check, a
// repair after a check), its files as rows, in the order they ended.
// Nothing removes a group but ClearEnded or RemoveGroup. A group names the
// folder the drop's items stand in and the time it started; a row keeps
// what the batch reported for one file (or one folder note). The counts
// per kind add up every row of every group.
//
// No window, thread or file access: each front end shows a book in its own
// list and it is tested on its own.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/BatchObserver.h"
#include "resources/Messages.h"

namespace mendora {

// A row's kind, from its outcome's severity: what the status column shows,
// what a problems filter keeps and what the counts count.
enum class RowKind : int { kGood, kSkipped, kNeedsRepair, kFailed };
inline constexpr std::size_t kRowKinds = 4;

[[nodiscard]] RowKind KindOf(FileOutcome outcome);
// Failed, or in need of a repair.
[[nodiscard]] constexpr bool IsProblem(RowKind kind) {
  return kind == RowKind::kNeedsRepair || kind == RowKind::kFailed;
}
// Outcomes a window offers to repair again: a repair could write a copy.
[[nodiscard]] bool CanRepairAgain(FileOutcome outcome);

struct ResultRow;
// Where a row stands when the list is sorted by its status: by kind (the
// worst last), the outcome apart within a kind.
[[nodiscard]] int StatusOrder(const ResultRow& row);

// What a window's details pane shows of `row`: its two lines, then its path,
// its reason in the batch's language, the run log's error line and its copy,
// each under its label in `language`.
[[nodiscard]] std::string DetailsText(Language language, const ResultRow& row);
// The status word of a kind ("OK", "Needs repair"...).
[[nodiscard]] MessageId KindWord(RowKind kind);

struct ResultRow {
  bool note = false;               // a folder note, not a file
  std::filesystem::path path;      // the file (or the folder of a note)
  FileOutcome outcome = FileOutcome::kNotRaw;
  RowKind kind = RowKind::kSkipped;
  std::string text;                // outcome column: message and findings
  std::string lines;               // the file's lines as the batch prints them
  std::string reason;              // in English, as the batch gives it
  std::string reasonText;          // in the batch's language, as the window shows it
  std::uint32_t loggedCode = 0;
  std::filesystem::path output;    // the repaired copy; empty when none
};

struct ResultGroup {
  std::uint64_t job = 0;
  bool check = false;
  std::filesystem::path folder;        // where the drop's items stand
  std::filesystem::path outputFolder;  // the chosen folder of the copies; empty: beside
  std::chrono::system_clock::time_point started;
  std::filesystem::path runLog;        // empty until the batch has one
  std::string text;                    // the batch's text as mendora-cli prints it
  std::string state;                   // outcome column: running, or how it ended
  bool ended = false;
  std::vector<ResultRow> rows;
};

class ResultBook {
 public:
  explicit ResultBook(Language language) : language_(language) {}

  // A new group at the end, for `paths` of job `job`; returns its index.
  int AddGroup(std::uint64_t job, bool check, const std::vector<std::filesystem::path>& paths,
               const std::filesystem::path& outputFolder,
               std::chrono::system_clock::time_point started);
  // The folder the group's rows are shown relative to (and its heading).
  void SetFolder(int group, const std::filesystem::path& folder);
  // Each returns the new row's index, or -1 when `group` is none; the row's
  // lines go on the group's text too.
  int AddFile(int group, const FileReport& report);
  int AddNote(int group, const FolderNote& note);
  void SetText(int group, const std::string& text);
  void SetRunLog(int group, const std::filesystem::path& runLog);
  void EndGroup(int group, const std::string& state);
  // Ends the group of the batch that ended so: its summary and its last line
  // go on its text, its run log (when it wrote one) is kept, `state` is its
  // heading's.
  void EndBatch(int group, const BatchEnd& end, const std::string& state);
  void RemoveGroup(int group);
  // Removes every group that has ended; one still running stays.
  void ClearEnded();

  [[nodiscard]] int GroupCount() const { return static_cast<int>(groups_.size()); }
  [[nodiscard]] bool HasGroup(int group) const { return group >= 0 && group < GroupCount(); }
  [[nodiscard]] const ResultGroup& Group(int group) const;
  // The index of the group of job `job`; -1 when none.
  [[nodiscard]] int GroupOfJob(std::uint64_t job) const;
  // Rows of each kind over every group.
  [[nodiscard]] const std::array<std::size_t, kRowKinds>& Counts() const { return counts_; }
  // Row `row` of `group`; null when there is none (row < 0: a group).
  [[nodiscard]] const ResultRow* RowAt(int group, int row) const;
  // The folder a file row's copy went to (or would go to), or a group's
  // (row < 0): the copy's folder when there is one, else the chosen folder
  // of the copies, else the original's folder (a group's: its folder).
  [[nodiscard]] std::filesystem::path CopiesFolder(int group, int row) const;

  // The folder of `path` relative to `base` ("" when it is `base`).
  [[nodiscard]] static std::filesystem::path RelativeFolder(const std::filesystem::path& path,
                                                            const std::filesystem::path& base);
  // The folder the items of a drop stand in: the longest common folder of
  // their parents.
  [[nodiscard]] static std::filesystem::path CommonFolder(
      const std::vector<std::filesystem::path>& paths);
  // The folder a drop of `paths` is shown relative to, once its `files` are
  // known: a dropped folder counts as itself (a file of the batch lies under
  // it), a dropped file as its folder; the longest folder common to them.
  [[nodiscard]] static std::filesystem::path DropFolder(
      const std::vector<std::filesystem::path>& paths,
      const std::vector<std::filesystem::path>& files);

 private:
  int AddRow(int group, ResultRow row);
  void AppendText(int group, const std::string& text);
  Language language_;
  std::vector<ResultGroup> groups_;
  std::array<std::size_t, kRowKinds> counts_{};
};

}  // namespace mendora
