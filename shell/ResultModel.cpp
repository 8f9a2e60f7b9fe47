/*
 * Holds batch results as a two-level tree, with headings on top and file rows below, behind a
 * proxy that sorts and filters them. AddGroup opens a group, AddFile and AddNote fill it through
 * AddRow, and EndGroup closes it, after which ClearEnded may remove it. The index of a file row
 * carries its group's serial number, which PlaceOf turns back into a group and row for data(),
 * parent() and rowCount(). groups_ and serials_ run in parallel and must change together; counts_
 * follows the rows by kind.
 */
#include "shell/ResultModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <algorithm>
#include <iterator>
#include <utility>

#include "batch/OutcomeTable.h"
#include "io/PathRules.h"
#include "shell/Application.h"

namespace mendora {
namespace {

const QColor kFailureColor(0xb0, 0x00, 0x20);

// There is no default label, so compiler warnings can point out a kind added without a word; a
// value outside the enumeration reads as failed.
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

QString Text(Language language, MessageId id) { return FromUtf8(MessageText(language, id)); }

}  // namespace

// kProblem and kDriveFailure fold into one kind, so such rows share word, icon and colour and
// differ only in outcome and text.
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
  return RowKind::kFailed;
}

ResultModel::ResultModel(Language language, QObject* parent)
    : QAbstractItemModel(parent), language_(language) {}

ResultModel::~ResultModel() = default;

void ResultModel::SetKindIcons(const std::array<QIcon, kRowKinds>& icons) { icons_ = icons; }

// Compares whole components, not characters: /a/b/x and /a/bc/y share /a. Each path counts by its
// parent folder. The result is empty for an empty list or when nothing is shared.
std::filesystem::path ResultModel::CommonFolder(const std::vector<std::filesystem::path>& paths) {
  std::filesystem::path common;
  // A flag, not a test for an empty `common`: once two paths share nothing, a later path must not
  // start the comparison afresh.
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

namespace {

// `inner` lies under `outer` (and is not `outer` itself).
bool IsUnder(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  // Walks both paths in step. /a/b/ ends in an empty component, where the loop stops, so
  // /a/b/c.txt lies under it just as under /a/b. For /a/b against itself both run out together and
  // the last test gives false.
  auto a = outer.begin();
  auto b = inner.begin();
  for (; a != outer.end() && b != inner.end(); ++a, ++b) {
    if (a->empty()) break;  // a trailing separator
    if (*a != *b) return false;
  }
  if (a != outer.end() && !a->empty()) return false;
  return b != inner.end();
}

}  // namespace

// A dropped path counts as a folder when one of `files` lies under it; the disk is not asked. /a/b
// with the file /a/b/c.txt becomes /a/b/. and so yields /a/b, as the dropped file alone would. A
// folder with no file listed counts by its parent.
std::filesystem::path ResultModel::DropFolder(const std::vector<std::filesystem::path>& paths,
                                              const std::vector<std::filesystem::path>& files) {
  std::vector<std::filesystem::path> places;
  for (const std::filesystem::path& path : paths) {
    const bool folder = std::any_of(files.begin(), files.end(), [&](const std::filesystem::path& file) {
      return IsUnder(file, path);
    });
    // A stand-in child, so that the common folder of the parents is the folder.
    places.push_back(folder ? path / "." : path);
  }
  return CommonFolder(places);
}

// With base /a, /a/b/c/x.txt gives b/c and /a/x.txt gives an empty path. The first loop has no
// body because it only moves both iterators past the shared components.
std::filesystem::path ResultModel::RelativeFolder(const std::filesystem::path& path,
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

// The returned number is the group's current row; it shifts when ClearEnded removes a group above
// it. The folder comes from the paths alone until SetFolder replaces it.
int ResultModel::AddGroup(std::uint64_t job, bool check,
                          const std::vector<std::filesystem::path>& paths,
                          const std::filesystem::path& outputFolder, const QDateTime& started) {
  const int row = GroupCount();
  beginInsertRows(QModelIndex(), row, row);
  ResultGroup group;
  group.job = job;
  group.check = check;
  group.folder = CommonFolder(paths);
  group.outputFolder = outputFolder;
  group.started = started;
  group.state = MessageText(language_, MessageId::kRunning);
  groups_.push_back(std::move(group));
  // Grows with groups_ before endInsertRows, so views never see one without the other. Serials are
  // not reused, so an old index cannot come to mean a newer group; 0 must stay unused, as it marks
  // headings.
  serials_.push_back(nextSerial_++);
  endInsertRows();
  return row;
}

void ResultModel::SetFolder(int group, const std::filesystem::path& folder) {
  if (group < 0 || group >= GroupCount()) return;
  ResultGroup& g = groups_[static_cast<std::size_t>(group)];
  g.folder = folder;
  emit dataChanged(GroupIndex(group, 0), GroupIndex(group, kColumns - 1));
  // The files' folder column is relative to the group's folder, so it changes too. An empty group
  // has no last row to end the range.
  if (!g.rows.empty()) {
    emit dataChanged(RowIndex(group, 0, 0),
                     RowIndex(group, static_cast<int>(g.rows.size()) - 1, kColumns - 1));
  }
}

// Files and notes both enter here, which keeps counts_ in step with the rows. CountsChanged
// follows endInsertRows, so a listener finds the model complete.
void ResultModel::AddRow(int group, ResultRow row) {
  if (group < 0 || group >= GroupCount()) return;
  auto& rows = groups_[static_cast<std::size_t>(group)].rows;
  const int at = static_cast<int>(rows.size());
  beginInsertRows(GroupIndex(group), at, at);
  ++counts_[static_cast<std::size_t>(row.kind)];
  rows.push_back(std::move(row));
  endInsertRows();
  emit CountsChanged();
}

void ResultModel::AddFile(int group, const FileReport& report) {
  ResultRow row;
  row.path = report.path;
  row.outcome = report.outcome;
  row.kind = KindOf(report.outcome);
  row.text = report.text;
  for (const std::string& finding : report.findingTexts) row.text += " " + finding;
  row.lines = report.lines;
  row.reason = report.reason;
  row.loggedCode = report.loggedCode;
  row.output = report.output;
  AddRow(group, std::move(row));
}

// Here `path` is the folder itself, not a file in it; the `note` flag tells CopiesFolder and the
// name column so. The row counts as skipped.
void ResultModel::AddNote(int group, const FolderNote& note) {
  ResultRow row;
  row.note = true;
  row.path = note.folder;
  row.kind = RowKind::kSkipped;
  row.text = note.text;
  row.lines = note.text + "\n";
  AddRow(group, std::move(row));
}

// Neither this nor SetText emits dataChanged, since no role returns the group's text; whoever
// shows it has to read it again through Group().
void ResultModel::AppendText(int group, const std::string& text) {
  if (group < 0 || group >= GroupCount()) return;
  groups_[static_cast<std::size_t>(group)].text += text;
}

void ResultModel::SetText(int group, const std::string& text) {
  if (group < 0 || group >= GroupCount()) return;
  groups_[static_cast<std::size_t>(group)].text = text;
}

void ResultModel::SetRunLog(int group, const std::filesystem::path& runLog) {
  if (group < 0 || group >= GroupCount()) return;
  groups_[static_cast<std::size_t>(group)].runLog = runLog;
  emit dataChanged(GroupIndex(group, kCopy), GroupIndex(group, kCopy));
}

// Until `ended` is set, ClearEnded passes the group over, so rows can still be added to it.
void ResultModel::EndGroup(int group, const std::string& state) {
  if (group < 0 || group >= GroupCount()) return;
  ResultGroup& g = groups_[static_cast<std::size_t>(group)];
  g.state = state;
  g.ended = true;
  emit dataChanged(GroupIndex(group, 0), GroupIndex(group, kColumns - 1));
}

void ResultModel::ClearEnded() {
  // Runs backwards so that an erase does not shift groups still to be visited. With groups 0 to 2
  // and 1 still running, 2 goes, then 0, and the running group moves to row 0; its serial stays,
  // so its files' indexes still resolve.
  for (int group = GroupCount() - 1; group >= 0; --group) {
    const ResultGroup& g = groups_[static_cast<std::size_t>(group)];
    if (!g.ended) continue;
    beginRemoveRows(QModelIndex(), group, group);
    for (const ResultRow& row : g.rows) --counts_[static_cast<std::size_t>(row.kind)];
    groups_.erase(groups_.begin() + group);
    serials_.erase(serials_.begin() + group);
    endRemoveRows();
  }
  emit CountsChanged();
}

// Needs a valid number, unlike the setters, which ignore a bad one. The reference leads into
// groups_ and must not be kept across ClearEnded.
const ResultGroup& ResultModel::Group(int group) const {
  return groups_.at(static_cast<std::size_t>(group));
}

// Id 0 marks a heading, whose row is the group number. Any other id is a serial and is searched
// for, because group rows move when earlier groups are cleared. Indexes of the proxy belong to
// another model and must be mapped to this one first.
ResultModel::Place ResultModel::PlaceOf(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return {};
  if (index.internalId() == 0) return {index.row(), -1};
  const auto it = std::find(serials_.begin(), serials_.end(), index.internalId());
  if (it == serials_.end()) return {};
  return {static_cast<int>(std::distance(serials_.begin(), it)), index.row()};
}

QModelIndex ResultModel::GroupIndex(int group, int column) const {
  if (group < 0 || group >= GroupCount()) return {};
  return createIndex(group, column, quintptr{0});
}

QModelIndex ResultModel::RowIndex(int group, int row, int column) const {
  if (group < 0 || group >= GroupCount()) return {};
  if (row < 0 || row >= static_cast<int>(groups_[static_cast<std::size_t>(group)].rows.size())) {
    return {};
  }
  return createIndex(row, column, serials_[static_cast<std::size_t>(group)]);
}

const ResultRow* ResultModel::RowAt(Place place) const {
  if (place.group < 0 || place.group >= GroupCount() || place.row < 0) return nullptr;
  const auto& rows = groups_[static_cast<std::size_t>(place.group)].rows;
  if (place.row >= static_cast<int>(rows.size())) return nullptr;
  return &rows[static_cast<std::size_t>(place.row)];
}

// A row's own copy decides first, or for a heading the first copy in its group; then the group's
// output folder, then the file's own folder. A note ends at the group's folder, since the parent
// of its path would be one level too high.
std::filesystem::path ResultModel::CopiesFolder(Place place) const {
  if (place.group < 0 || place.group >= GroupCount()) return {};
  const ResultGroup& group = groups_[static_cast<std::size_t>(place.group)];
  const ResultRow* row = RowAt(place);
  if (row != nullptr && !row->output.empty()) return row->output.parent_path();
  if (row == nullptr) {
    // A group: where its first copy went.
    for (const ResultRow& r : group.rows) {
      if (!r.output.empty()) return r.output.parent_path();
    }
  }
  if (!group.outputFolder.empty()) return group.outputFolder;
  if (row != nullptr && !row->note) return row->path.parent_path();
  return group.folder;
}

QModelIndex ResultModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column >= kColumns) return {};
  if (!parent.isValid()) return GroupIndex(row, column);
  if (parent.internalId() != 0) return {};  // files have no children
  return RowIndex(parent.row(), row, column);
}

QModelIndex ResultModel::parent(const QModelIndex& child) const {
  const Place place = PlaceOf(child);
  if (place.row < 0) return {};
  return GroupIndex(place.group);
}

int ResultModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return GroupCount();
  const Place place = PlaceOf(parent);
  // Files have no children, and a heading has them only under its first column, as Qt's tree views
  // expect.
  if (place.group < 0 || place.row >= 0 || parent.column() != 0) return 0;
  return static_cast<int>(groups_[static_cast<std::size_t>(place.group)].rows.size());
}

int ResultModel::columnCount(const QModelIndex&) const { return kColumns; }

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kStatus:
      return Text(language_, MessageId::kColumnStatus);
    case kName:
      return Text(language_, MessageId::kColumnFile);
    case kFolder:
      return Text(language_, MessageId::kColumnFolder);
    case kOutcome:
      return Text(language_, MessageId::kColumnOutcome);
    case kCopy:
      return Text(language_, MessageId::kColumnCopy);
    default:
      return {};
  }
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
  const Place place = PlaceOf(index);
  if (place.group < 0) return {};
  if (place.row < 0) return GroupData(place.group, index.column(), role);
  return RowData(place.group, place.row, index.column(), role);
}

QVariant ResultModel::GroupData(int group, int column, int role) const {
  const ResultGroup& g = groups_[static_cast<std::size_t>(group)];
  switch (role) {
    case Qt::DisplayRole:
      switch (column) {
        case kStatus:
          return g.started.toString(QStringLiteral("HH:mm:ss"));
        case kName:
          return PathForPeople(g.folder);
        case kOutcome:
          return FromUtf8(g.state);
        case kCopy:
          return PathForPeople(g.runLog.filename());
        default:
          return {};
      }
    case Qt::ToolTipRole:
      return column == kCopy ? FromPath(g.runLog) : FromPath(g.folder);
    case Qt::FontRole: {
      QFont font;
      font.setBold(true);
      return font;
    }
    // Not a RowKind, so a reader of this role can tell a heading from a file.
    case kKindRole:
      return -1;
    case kSortRole:
      return group;
    case kPathRole:
      return FromPath(g.folder);
    default:
      return {};
  }
}

QVariant ResultModel::RowData(int group, int row, int column, int role) const {
  const ResultGroup& g = groups_[static_cast<std::size_t>(group)];
  const ResultRow& r = g.rows[static_cast<std::size_t>(row)];
  const bool failed = r.kind == RowKind::kFailed;
  switch (role) {
    case Qt::DisplayRole:
      switch (column) {
        case kStatus:
          return Text(language_, KindWord(r.kind));
        case kName:
          // A folder such as / or /a/ has an empty file name, so a note on it shows the whole
          // path.
          return PathForPeople(r.note && r.path.filename().empty() ? r.path : r.path.filename());
        case kFolder:
          return PathForPeople(RelativeFolder(r.path, g.folder));
        case kOutcome:
          return FromUtf8(r.text);
        case kCopy:
          return PathForPeople(r.output.filename());
        default:
          return {};
      }
    case Qt::DecorationRole:
      if (column == kStatus) return icons_[static_cast<std::size_t>(r.kind)];
      return {};
    case Qt::ToolTipRole: {
      QString tip = PathForPeople(r.path);
      if (!r.reason.empty()) tip += QLatin1Char('\n') + FromUtf8(r.reason);
      if (!r.output.empty()) tip += QLatin1Char('\n') + PathForPeople(r.output);
      return tip;
    }
    case Qt::FontRole:
      if (failed) {
        QFont font;
        font.setBold(true);
        return font;
      }
      return {};
    case Qt::ForegroundRole:
      if (failed) return QBrush(kFailureColor);
      return {};
    case kKindRole:
      return static_cast<int>(r.kind);
    // Status sorts as one number, kind first: kind 2 with outcome 7 gives 207, below kind 3 with
    // outcome 0 at 300. Outcome numbers must stay under 100 or kinds would mix. Paths are compared
    // as they are, not as PathForPeople words them.
    case kSortRole:
      switch (column) {
        case kStatus:
          // The worst first when sorted down; the outcome apart within a kind.
          return static_cast<int>(r.kind) * 100 + static_cast<int>(r.outcome);
        case kName:
          return FromPath(r.path.filename());
        case kFolder:
          return FromPath(RelativeFolder(r.path, g.folder));
        case kOutcome:
          return FromUtf8(r.text);
        case kCopy:
          return FromPath(r.output.filename());
        default:
          return {};
      }
    case kPathRole:
      return FromPath(r.path);
    default:
      return {};
  }
}

// ---- ResultFilter -------------------------------------------------------------

ResultFilter::ResultFilter(QObject* parent) : QSortFilterProxyModel(parent) {
  // Sorting by this role instead of the shown text puts the status in order of kind, not of its
  // translated word.
  setSortRole(ResultModel::kSortRole);
  setSortCaseSensitivity(Qt::CaseInsensitive);
  setDynamicSortFilter(true);
  // A group whose every file is hidden still shows its heading.
  setRecursiveFilteringEnabled(false);
}

void ResultFilter::SetProblemsOnly(bool only) {
  if (only == problemsOnly_) return;
  problemsOnly_ = only;
  invalidateRowsFilter();
}

// Headings pass whatever the setting; a file is judged by the kind read from column 0 of the
// source model.
bool ResultFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (!problemsOnly_ || !sourceParent.isValid()) return true;
  const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
  const int kind = index.data(ResultModel::kKindRole).toInt();
  return kind >= 0 && IsProblem(static_cast<RowKind>(kind));
}

bool ResultFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  // Groups stay in the order they came, whichever way the files are sorted
  // (the proxy swaps the arguments for a descending sort).
  if (!left.parent().isValid() && !right.parent().isValid()) {
    // With groups 0 and 1 sorted down, the proxy asks lessThan(1, 0); 1 > 0 holds, so group 0
    // still comes first.
    const bool before = left.row() < right.row();
    return sortOrder() == Qt::AscendingOrder ? before : left.row() > right.row();
  }
  // File rows compare by their kSortRole values, numbers by size and texts without regard to case.
  return QSortFilterProxyModel::lessThan(left, right);
}

}  // namespace mendora
