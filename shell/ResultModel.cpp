#include "shell/ResultModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

#include "batch/OutcomeTable.h"
#include "io/PathRules.h"
#include "shell/Application.h"

namespace mendora {
namespace {

const QColor kFailureColor(0xb0, 0x00, 0x20);

QString Text(Language language, MessageId id) { return FromUtf8(MessageText(language, id)); }

}  // namespace

ResultModel::ResultModel(Language language, QObject* parent)
    : QAbstractItemModel(parent), language_(language), book_(language) {}

ResultModel::~ResultModel() = default;

void ResultModel::SetKindIcons(const std::array<QIcon, kRowKinds>& icons) { icons_ = icons; }

void ResultModel::SetGroupIcon(const QPixmap& icon) { groupIcon_ = icon; }

void ResultModel::SetPictureLookup(PictureLookup lookup) { pictureLookup_ = std::move(lookup); }

void ResultModel::PictureChanged(const std::filesystem::path& path) {
  for (int group = 0; group < GroupCount(); ++group) {
    const std::vector<ResultRow>& rows = book_.Group(group).rows;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      if (rows[row].output.native() != path.native() && rows[row].path.native() != path.native()) {
        continue;
      }
      const QModelIndex index = RowIndex(group, static_cast<int>(row), kName);
      emit dataChanged(index, index, {Qt::DecorationRole});
    }
  }
}

int ResultModel::AddGroup(std::uint64_t job, bool check,
                          const std::vector<std::filesystem::path>& paths,
                          const std::filesystem::path& outputFolder, const QDateTime& started) {
  const int row = GroupCount();
  beginInsertRows(QModelIndex(), row, row);
  book_.AddGroup(job, check, paths, outputFolder,
                 std::chrono::system_clock::time_point(
                     std::chrono::milliseconds(started.toMSecsSinceEpoch())));
  serials_.push_back(nextSerial_++);
  endInsertRows();
  return row;
}

void ResultModel::SetFolder(int group, const std::filesystem::path& folder) {
  if (group < 0 || group >= GroupCount()) return;
  book_.SetFolder(group, folder);
  const ResultGroup& g = book_.Group(group);
  emit dataChanged(GroupIndex(group, 0), GroupIndex(group, kColumns - 1));
  if (!g.rows.empty()) {
    emit dataChanged(RowIndex(group, 0, 0),
                     RowIndex(group, static_cast<int>(g.rows.size()) - 1, kColumns - 1));
  }
}

template <typename Add>
void ResultModel::InsertRow(int group, Add add) {
  if (group < 0 || group >= GroupCount()) return;
  const int at = static_cast<int>(book_.Group(group).rows.size());
  beginInsertRows(GroupIndex(group), at, at);
  add();
  endInsertRows();
  emit CountsChanged();
}

void ResultModel::AddFile(int group, const FileReport& report) {
  InsertRow(group, [&] { book_.AddFile(group, report); });
}

void ResultModel::AddNote(int group, const FolderNote& note) {
  InsertRow(group, [&] { book_.AddNote(group, note); });
}

void ResultModel::SetText(int group, const std::string& text) { book_.SetText(group, text); }

void ResultModel::SetRunLog(int group, const std::filesystem::path& runLog) {
  if (group < 0 || group >= GroupCount()) return;
  book_.SetRunLog(group, runLog);
  emit dataChanged(GroupIndex(group, kCopy), GroupIndex(group, kCopy));
}

void ResultModel::EndGroup(int group, const std::string& state) {
  if (group < 0 || group >= GroupCount()) return;
  book_.EndGroup(group, state);
  emit dataChanged(GroupIndex(group, 0), GroupIndex(group, kColumns - 1));
}

void ResultModel::EndBatch(int group, const BatchEnd& end, const std::string& state) {
  if (group < 0 || group >= GroupCount()) return;
  book_.EndBatch(group, end, state);
  emit dataChanged(GroupIndex(group, 0), GroupIndex(group, kColumns - 1));
}

void ResultModel::ClearEnded() {
  for (int group = GroupCount() - 1; group >= 0; --group) {
    if (!book_.Group(group).ended) continue;
    beginRemoveRows(QModelIndex(), group, group);
    book_.RemoveGroup(group);
    serials_.erase(serials_.begin() + group);
    endRemoveRows();
  }
  emit CountsChanged();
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
  if (row < 0 || row >= static_cast<int>(book_.Group(group).rows.size())) {
    return {};
  }
  return createIndex(row, column, serials_[static_cast<std::size_t>(group)]);
}

const ResultRow* ResultModel::RowAt(Place place) const {
  return book_.RowAt(place.group, place.row);
}

std::filesystem::path ResultModel::CopiesFolder(Place place) const {
  return book_.CopiesFolder(place.group, place.row);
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
  if (place.group < 0 || place.row >= 0 || parent.column() != 0) return 0;
  return static_cast<int>(book_.Group(place.group).rows.size());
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
  const ResultGroup& g = book_.Group(group);
  switch (role) {
    case Qt::DisplayRole:
      switch (column) {
        case kStatus:
          return QDateTime::fromMSecsSinceEpoch(
                     std::chrono::duration_cast<std::chrono::milliseconds>(
                         g.started.time_since_epoch())
                         .count())
              .toString(QStringLiteral("HH:mm:ss"));
        case kName:
          return PathForPeople(g.folder);
        case kOutcome:
          return FromUtf8(g.state);
        case kCopy:
          return PathForPeople(g.runLog.filename());
        default:
          return {};
      }
    case Qt::DecorationRole:
      if (column == kName && !groupIcon_.isNull()) return groupIcon_;
      return {};
    case Qt::ToolTipRole:
      return column == kCopy ? FromPath(g.runLog) : FromPath(g.folder);
    case Qt::FontRole: {
      QFont font;
      font.setBold(true);
      return font;
    }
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
  const ResultGroup& g = book_.Group(group);
  const ResultRow& r = g.rows[static_cast<std::size_t>(row)];
  const bool failed = r.kind == RowKind::kFailed;
  switch (role) {
    case Qt::DisplayRole:
      switch (column) {
        case kStatus:
          return Text(language_, KindWord(r.kind));
        case kName:
          return PathForPeople(r.note && r.path.filename().empty() ? r.path : r.path.filename());
        case kFolder:
          return PathForPeople(ResultBook::RelativeFolder(r.path, g.folder));
        case kOutcome:
          return FromUtf8(r.text);
        case kCopy:
          return PathForPeople(r.output.filename());
        default:
          return {};
      }
    case Qt::DecorationRole:
      if (column == kStatus) return icons_[static_cast<std::size_t>(r.kind)];
      if (column == kName && pictureLookup_ && !r.note) return pictureLookup_(r);
      return {};
    case Qt::ToolTipRole: {
      QString tip = PathForPeople(r.path);
      if (!r.reasonText.empty()) tip += QLatin1Char('\n') + FromUtf8(r.reasonText);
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
    case kSortRole:
      switch (column) {
        case kStatus:
          // The worst first when sorted down.
          return StatusOrder(r);
        case kName:
          return FromPath(r.path.filename());
        case kFolder:
          return FromPath(ResultBook::RelativeFolder(r.path, g.folder));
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
