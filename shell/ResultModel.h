#pragma once
// The window's results: one group per batch (a drop, a check, a repair
// after a check), its files as children, in the order they ended. Nothing
// removes a group but Clear. A group row names the folder the drop's items
// stand in and the time it started; its outcome column says whether it runs
// and, once ended, how. A file row has five columns: status (icon and word
// by kind), name, folder (relative to the group's folder), outcome (the
// batch's text for it, with a check's findings) and repaired copy.
//
// ResultFilter sits between the model and the view: it sorts the files of
// each group by any column (the groups keep the order in which they came)
// and with "problems only" hides every file row that is neither failed nor
// in need of a repair.
//
// The model shows a ResultBook (batch/ResultBook.h), which holds the values;
// no window, thread or file access, so it is tested on its own.

#include <QAbstractItemModel>
#include <QDateTime>
#include <QIcon>
#include <QPixmap>
#include <QSortFilterProxyModel>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch/BatchObserver.h"
#include "batch/ResultBook.h"
#include "resources/Messages.h"

namespace mendora {

class ResultModel final : public QAbstractItemModel {
  Q_OBJECT

 public:
  enum Column : int { kStatus, kName, kFolder, kOutcome, kCopy, kColumns };
  enum Role : int {
    kKindRole = Qt::UserRole + 1,  // int(RowKind) of a file row; -1 for a group
    kSortRole,                     // what a column sorts by
    kPathRole,                     // the full path of the file or the group's folder
  };

  explicit ResultModel(Language language, QObject* parent = nullptr);
  ~ResultModel() override;

  // Icons of the status column, by kind (the window's style gives them).
  void SetKindIcons(const std::array<QIcon, kRowKinds>& icons);
  // The name column's icons, drawn at their own size (the status column's
  // are drawn at the view's): a group's, and a file row's picture, asked of
  // `lookup` each time the row is drawn (no icon without one).
  using PictureLookup = std::function<QPixmap(const ResultRow& row)>;
  void SetGroupIcon(const QPixmap& icon);
  void SetPictureLookup(PictureLookup lookup);
  // The picture of the rows whose file or copy is `path` has changed.
  void PictureChanged(const std::filesystem::path& path);

  // A new group at the end, for `paths` of job `job`; returns its row.
  int AddGroup(std::uint64_t job, bool check, const std::vector<std::filesystem::path>& paths,
               const std::filesystem::path& outputFolder, const QDateTime& started);
  // The folder the group's rows are shown relative to (and its heading).
  void SetFolder(int group, const std::filesystem::path& folder);
  void AddFile(int group, const FileReport& report);
  void AddNote(int group, const FolderNote& note);
  void SetText(int group, const std::string& text);
  void SetRunLog(int group, const std::filesystem::path& runLog);
  void EndGroup(int group, const std::string& state);
  void EndBatch(int group, const BatchEnd& end, const std::string& state);
  // Removes every group that has ended; one still running stays.
  void ClearEnded();

  [[nodiscard]] int GroupCount() const { return book_.GroupCount(); }
  [[nodiscard]] const ResultGroup& Group(int group) const { return book_.Group(group); }
  // The group of job `job`; -1 for none.
  [[nodiscard]] int GroupOfJob(std::uint64_t job) const { return book_.GroupOfJob(job); }
  // Rows of each kind over every group.
  [[nodiscard]] const std::array<std::size_t, kRowKinds>& Counts() const { return book_.Counts(); }

  // What an index of this model stands for: a group (row < 0) or a row of it.
  struct Place {
    int group = -1;
    int row = -1;
  };
  [[nodiscard]] Place PlaceOf(const QModelIndex& index) const;
  [[nodiscard]] QModelIndex GroupIndex(int group, int column = 0) const;
  [[nodiscard]] QModelIndex RowIndex(int group, int row, int column = 0) const;
  // The row at `place`; null for a group.
  [[nodiscard]] const ResultRow* RowAt(Place place) const;
  // The folder a file row's copy went to (or would go to), or a group's:
  // the copy's folder when there is one, else the chosen folder of the
  // copies, else the group's folder.
  [[nodiscard]] std::filesystem::path CopiesFolder(Place place) const;

  // QAbstractItemModel
  [[nodiscard]] QModelIndex index(int row, int column, const QModelIndex& parent) const override;
  [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
  [[nodiscard]] int rowCount(const QModelIndex& parent) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                    int role) const override;
  [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  void CountsChanged();

 private:
  [[nodiscard]] QVariant GroupData(int group, int column, int role) const;
  [[nodiscard]] QVariant RowData(int group, int row, int column, int role) const;
  // Adds a row at the end of `group` through `add` (a call on the book).
  template <typename Add>
  void InsertRow(int group, Add add);

  Language language_;
  std::array<QIcon, kRowKinds> icons_;
  QPixmap groupIcon_;
  PictureLookup pictureLookup_;
  ResultBook book_;
  // Per group, the internal id of its children's indexes: a serial of its
  // own, so that an index stays right whatever group is removed before it.
  std::vector<quintptr> serials_;
  quintptr nextSerial_ = 1;
};

class ResultFilter final : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit ResultFilter(QObject* parent = nullptr);

  void SetProblemsOnly(bool only);
  [[nodiscard]] bool ProblemsOnly() const { return problemsOnly_; }

 protected:
  [[nodiscard]] bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  [[nodiscard]] bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  bool problemsOnly_ = false;
};

}  // namespace mendora
