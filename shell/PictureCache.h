#pragma once
// The pictures of the window's rows (batch/PictureLoader.h's PictureFor):
// a small icon for the list, kept by path for as long as the window lives,
// and the full 160 x 120 picture of the one row the details pane shows. The
// core's PictureLoader decodes them on its own thread and posts each result
// here, to the window's thread, where the pixels become a QImage and an
// icon. A picture that has none (nothing in the file decodes) shows a plain
// icon; one still on its way, a blank of the same size, so that the names
// stay aligned. The list's icons are pixmaps of one size, each picture
// centred on a transparent ground: a view draws a pixmap at its own size,
// so the list's other icons keep theirs.

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "batch/PictureLoader.h"

namespace mendora {

class PictureCache final : public QObject {
  Q_OBJECT

 public:
  // Icons of `iconSize` (the list's), `plain` for a picture that has none.
  PictureCache(QSize iconSize, const QIcon& plain, QObject* parent = nullptr);
  ~PictureCache() override;

  // Asks for the icon of `picture`, once (again does nothing).
  void Want(const RowPicture& picture);
  // The icon of `picture` as it stands: the picture, the plain icon, or the
  // blank one while it is asked for or was never asked for.
  [[nodiscard]] QPixmap Icon(const RowPicture& picture) const;
  // Forgets every icon but those of `kept` (the rows still listed); a
  // forgotten one still on its way is dropped when it comes.
  void KeepOnly(const std::vector<RowPicture>& kept);
  // The icon's picture has come (or turned out to be none).
  [[nodiscard]] bool Arrived(const RowPicture& picture) const;
  [[nodiscard]] const QPixmap& Blank() const { return blank_; }
  [[nodiscard]] const QPixmap& Plain() const { return plain_; }
  // `icon` centred on a blank of the list's icon size.
  [[nodiscard]] QPixmap Framed(const QIcon& icon) const;
  // The plain icon at the details pane's size.
  [[nodiscard]] const QPixmap& PlainDetails() const { return plainDetails_; }

  // Asks for the full picture of `picture` for the details pane, ahead of
  // the icons; nothing when it is the one asked for last.
  void WantDetails(const RowPicture& picture);
  enum class Details { kNone, kWaiting, kPicture, kNoPicture };
  // What has come of the last WantDetails (kNone before one).
  [[nodiscard]] Details DetailsState() const { return detailsState_; }
  [[nodiscard]] const QImage& DetailsImage() const { return detailsImage_; }

 signals:
  // The icon of `path` has come (a picture or none).
  void IconArrived(const std::filesystem::path& path);
  // The last WantDetails has its answer.
  void DetailsArrived();

 private:
  void Receive(PictureResult result);
  [[nodiscard]] static QString Key(const RowPicture& picture);

  [[nodiscard]] QPixmap Framed(const QImage& image) const;

  struct Entry {
    bool arrived = false;
    QPixmap icon;
  };
  QSize iconSize_;
  QPixmap blank_;
  QPixmap plain_;
  QPixmap plainDetails_;
  QHash<QString, Entry> icons_;
  // The details pane's picture: requests are numbered from 1 (0: an icon).
  std::uint64_t detailsId_ = 0;
  QString detailsKey_;
  Details detailsState_ = Details::kNone;
  QImage detailsImage_;
  // Last: its worker ends before anything it posts to goes.
  std::unique_ptr<PictureLoader> loader_;
};

}  // namespace mendora
