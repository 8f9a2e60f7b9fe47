/*
 * Keeps the results in groups, each with its rows and a running text, and counts the rows of each
 * kind over all groups. A group is opened by AddGroup, filled through AddFile and AddNote, which
 * both end in AddRow, and closed by EndBatch or EndGroup; only then does ClearEnded remove it.
 * Groups are addressed by index, and an index that HasGroup refuses changes nothing and yields -1,
 * null or an empty path, except in Group, which throws. The folder helpers compare paths part by
 * part without touching the disk.
 */
#include "batch/ResultBook.h"

#include <algorithm>
#include <utility>

#include "batch/OutcomeTable.h"
#include "io/PathRules.h"

namespace mendora {
namespace {

// `inner` lies under `outer` (and is not `outer` itself).
bool IsUnder(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  // Whole parts are compared, not characters, so "/a/bc" does not count as lying under "/a/b".
  auto a = outer.begin();
  auto b = inner.begin();
  for (; a != outer.end() && b != inner.end(); ++a, ++b) {
    if (a->empty()) break;  // a trailing separator
    if (*a != *b) return false;
  }
  // `outer` has parts left that `inner` lacks, so it is the deeper path or another one.
  if (a != outer.end() && !a->empty()) return false;
  return b != inner.end();
}

}  // namespace

RowKind KindOf(FileOutcome outcome) {
  switch (SeverityOf(outcome)) {
    case Severity::kGood:
      return RowKind::kGood;
    case Severity::kSkipped:
      return RowKind::kSkipped;
    case Severity::kNeedsRepair:
      return RowKind::kNeedsRepair;
    case Severity::kProblem:
    case Severity::kDriveFailure:
      return RowKind::kFailed;
  }
  // Reached only by a value outside the enumeration; it counts as failed rather than as good.
  return RowKind::kFailed;
}

bool CanRepairAgain(FileOutcome outcome) {
  switch (outcome) {
    case FileOutcome::kRecovered:
    case FileOutcome::kAlreadyRecovered:
    case FileOutcome::kNeedsLevel1:
    case FileOutcome::kNeedsLevel2:
    case FileOutcome::kWriteFailed:
      return true;
    // An outcome not listed above offers no second repair until it is added here.
    default:
      return false;
  }
}

// Sorts by kind first and by outcome within a kind, which holds as long as outcome values stay
// below 100: kind 2 with outcome 7 gives 207, before every row of kind 3.
int StatusOrder(const ResultRow& row) {
  return static_cast<int>(row.kind) * 100 + static_cast<int>(row.outcome);
}

std::string DetailsText(Language language, const ResultRow& row) {
  const auto label = [language](MessageId id, const std::string& value) {
    return MessageText(language, id) + ": " + value + "\n";
  };
  std::string text = row.lines + "\n" + label(MessageId::kDetailPath, PathText(row.path));
  if (!row.reasonText.empty()) text += label(MessageId::kDetailReason, row.reasonText);
  if (row.loggedCode != 0) text += label(MessageId::kDetailLogLine, ErrorLineText(row.loggedCode));
  if (!row.output.empty()) text += label(MessageId::kColumnCopy, PathText(row.output));
  return text;
}

MessageId KindWord(RowKind kind) {
  switch (kind) {
    case RowKind::kGood:
      return MessageId::kKindGood;
    case RowKind::kSkipped:
      return MessageId::kKindSkipped;
    case RowKind::kNeedsRepair:
      return MessageId::kKindNeedsRepair;
    case RowKind::kFailed:
      return MessageId::kKindFailed;
  }
  return MessageId::kKindFailed;
}

// The longest run of leading parts that the parents of all paths share: "/p/a/x.zef" and
// "/p/b/y.zef" give "/p". One path gives its own parent; an empty list, or paths with nothing in
// common, give an empty path.
std::filesystem::path ResultBook::CommonFolder(const std::vector<std::filesystem::path>& paths) {
  std::filesystem::path common;
  // A flag of its own, since an empty `common` is also a valid result that later paths must not
  // replace.
  bool first = true;
  for (const std::filesystem::path& path : paths) {
    const std::filesystem::path folder = path.parent_path();
    if (first) {
      common = folder;
      first = false;
      continue;
    }
    std::filesystem::path shared;
    auto a = common.begin();
    auto b = folder.begin();
    for (; a != common.end() && b != folder.end() && *a == *b; ++a, ++b) shared /= *a;
    common = shared;
  }
  return common;
}

std::filesystem::path ResultBook::DropFolder(const std::vector<std::filesystem::path>& paths,
                                             const std::vector<std::filesystem::path>& files) {
  std::vector<std::filesystem::path> places;
  for (const std::filesystem::path& path : paths) {
    // A dropped path counts as a folder when one of the batch's files lies under it, so a folder
    // in which no file was found is treated like a file.
    const bool folder = std::any_of(files.begin(), files.end(), [&](const std::filesystem::path& file) {
      return IsUnder(file, path);
    });
    // A stand-in child, so that the common folder of the parents is the folder.
    places.push_back(folder ? path / "." : path);
  }
  return CommonFolder(places);
}

// With the base "/p", "/p/a/x.zef" gives "a", "/p/x.zef" gives an empty path and "/q/x.zef" gives
// "/q".
std::filesystem::path ResultBook::RelativeFolder(const std::filesystem::path& path,
                                                 const std::filesystem::path& base) {
  const std::filesystem::path folder = path.parent_path();
  auto a = base.begin();
  auto b = folder.begin();
  for (; a != base.end() && b != folder.end() && *a == *b; ++a, ++b) {
  }
  if (a != base.end()) return folder;  // not under `base`: the whole folder
  std::filesystem::path relative;
  for (; b != folder.end(); ++b) relative /= *b;
  return relative;
}

int ResultBook::AddGroup(std::uint64_t job, bool check,
                         const std::vector<std::filesystem::path>& paths,
                         const std::filesystem::path& outputFolder,
                         std::chrono::system_clock::time_point started) {
  ResultGroup group;
  group.job = job;
  group.check = check;
  // A first value from the dropped paths alone; SetFolder can replace it once the files are known.
  group.folder = CommonFolder(paths);
  group.outputFolder = outputFolder;
  group.started = started;
  group.state = MessageText(language_, MessageId::kRunning);
  groups_.push_back(std::move(group));
  return GroupCount() - 1;
}

void ResultBook::SetFolder(int group, const std::filesystem::path& folder) {
  if (!HasGroup(group)) return;
  groups_[static_cast<std::size_t>(group)].folder = folder;
}

// Returns the row's index within its group, or -1 when there is no such group. The count and the
// text are taken from `row` before it is moved into the list, after which its strings can no
// longer be relied on.
int ResultBook::AddRow(int group, ResultRow row) {
  if (!HasGroup(group)) return -1;
  ResultGroup& g = groups_[static_cast<std::size_t>(group)];
  ++counts_[static_cast<std::size_t>(row.kind)];
  g.text += row.lines;
  auto& rows = g.rows;
  rows.push_back(std::move(row));
  return static_cast<int>(rows.size()) - 1;
}

int ResultBook::AddFile(int group, const FileReport& report) {
  ResultRow row;
  row.path = report.path;
  row.outcome = report.outcome;
  row.kind = KindOf(report.outcome);
  row.text = report.text;
  // The findings follow the outcome's text on the same line, each after a blank.
  for (const std::string& finding : report.findingTexts) row.text += " " + finding;
  row.lines = report.lines;
  row.reason = report.reason;
  row.reasonText = report.reasonText;
  row.loggedCode = report.loggedCode;
  row.output = report.output;
  return AddRow(group, std::move(row));
}

int ResultBook::AddNote(int group, const FolderNote& note) {
  ResultRow row;
  row.note = true;
  row.path = note.folder;
  // Notes are counted among the skipped rows; the `note` flag tells them from skipped files.
  row.kind = RowKind::kSkipped;
  row.text = note.text;
  row.lines = note.text + "\n";
  return AddRow(group, std::move(row));
}

void ResultBook::AppendText(int group, const std::string& text) {
  if (!HasGroup(group)) return;
  groups_[static_cast<std::size_t>(group)].text += text;
}

// Replaces the whole text, including the lines that rows added to it; the rows themselves stay.
void ResultBook::SetText(int group, const std::string& text) {
  if (!HasGroup(group)) return;
  groups_[static_cast<std::size_t>(group)].text = text;
}

void ResultBook::SetRunLog(int group, const std::filesystem::path& runLog) {
  if (!HasGroup(group)) return;
  groups_[static_cast<std::size_t>(group)].runLog = runLog;
}

void ResultBook::EndGroup(int group, const std::string& state) {
  if (!HasGroup(group)) return;
  ResultGroup& g = groups_[static_cast<std::size_t>(group)];
  g.state = state;
  g.ended = true;
}

// Closes the text with the summary, if there is one, and the completion text on a new line, then
// marks the group as ended.
void ResultBook::EndBatch(int group, const BatchEnd& end, const std::string& state) {
  if (!HasGroup(group)) return;
  if (!end.summary.empty()) AppendText(group, end.summary);
  AppendText(group, "\n" + end.completionText);
  if (!end.runLog.empty()) SetRunLog(group, end.runLog);
  EndGroup(group, state);
}

// Groups behind the removed one move down by one, so an index kept from before may name another
// group; GroupOfJob finds the present one.
void ResultBook::RemoveGroup(int group) {
  if (!HasGroup(group)) return;
  const ResultGroup& g = groups_[static_cast<std::size_t>(group)];
  // Must come before the erase, since `g` refers to the group being removed.
  for (const ResultRow& row : g.rows) --counts_[static_cast<std::size_t>(row.kind)];
  groups_.erase(groups_.begin() + group);
}

void ResultBook::ClearEnded() {
  // Runs from the last to the first, as each removal shifts the groups behind it: going upwards,
  // with groups 0 and 1 ended, removing 0 would put the other in its place and the loop would step
  // past it.
  for (int group = GroupCount() - 1; group >= 0; --group) {
    if (groups_[static_cast<std::size_t>(group)].ended) RemoveGroup(group);
  }
}

const ResultGroup& ResultBook::Group(int group) const {
  // A negative index turns into a huge unsigned one, so at() throws for it as for one past the
  // end.
  return groups_.at(static_cast<std::size_t>(group));
}

int ResultBook::GroupOfJob(std::uint64_t job) const {
  // Searches from the newest group, so that one is found if several carry the same job id.
  for (int group = GroupCount() - 1; group >= 0; --group) {
    if (groups_[static_cast<std::size_t>(group)].job == job) return group;
  }
  return -1;
}

// The pointer leads into the group's own rows: use it before the book changes, and do not keep it.
const ResultRow* ResultBook::RowAt(int group, int row) const {
  if (!HasGroup(group) || row < 0) return nullptr;
  const auto& rows = groups_[static_cast<std::size_t>(group)].rows;
  if (row >= static_cast<int>(rows.size())) return nullptr;
  return &rows[static_cast<std::size_t>(row)];
}

// The first that applies: the row's own copy, the group's chosen output folder, the folder of the
// row's file, the group's folder. A `row` that RowAt does not find, such as -1, asks for the group
// as a whole.
std::filesystem::path ResultBook::CopiesFolder(int group, int row) const {
  if (!HasGroup(group)) return {};
  const ResultGroup& g = groups_[static_cast<std::size_t>(group)];
  const ResultRow* r = RowAt(group, row);
  if (r != nullptr && !r->output.empty()) return r->output.parent_path();
  if (r == nullptr) {
    // A group: where its first copy went.
    for (const ResultRow& each : g.rows) {
      if (!each.output.empty()) return each.output.parent_path();
    }
  }
  if (!g.outputFolder.empty()) return g.outputFolder;
  // A note's path is itself a folder, so its parent would be one level too high; notes fall
  // through to the group's folder.
  if (r != nullptr && !r->note) return r->path.parent_path();
  return g.folder;
}

}  // namespace mendora
