#include "shell/PictureCache.h"

#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <utility>

#include "shell/Application.h"

namespace mendora {
namespace {

// The full picture of the details pane: the size of a thumbnail.
constexpr PictureBox kDetailsBox{160, 120};
// The plain icon in the details pane.
const QSize kPlainDetailsSize(48, 48);

QImage ImageOf(const Picture& picture) {
  const QImage view(picture.rgb.data(), static_cast<int>(picture.width),
                    static_cast<int>(picture.height), static_cast<qsizetype>(picture.width) * 3,
                    QImage::Format_RGB888);
  return view.copy();  // the pixels go with the result
}

}  // namespace

PictureCache::PictureCache(QSize iconSize, const QIcon& plain, QObject* parent)
    : QObject(parent), iconSize_(iconSize) {
  blank_ = QPixmap(iconSize_);
  blank_.fill(Qt::transparent);
  plain_ = Framed(plain);
  plainDetails_ = plain.pixmap(kPlainDetailsSize);
  // Results are posted to this object; Qt drops what is still on its way
  // when it goes.
  loader_ = std::make_unique<PictureLoader>(
      [this](PictureResult result) { Receive(std::move(result)); },
      [this](std::function<void()> call) {
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
      });
}

PictureCache::~PictureCache() {
  // The worker ends first: it posts to this object.
  loader_.reset();
}

QPixmap PictureCache::Framed(const QIcon& icon) const {
  const int side = std::min(iconSize_.width(), iconSize_.height());
  return Framed(icon.pixmap(QSize(side, side)).toImage());
}

QPixmap PictureCache::Framed(const QImage& image) const {
  QPixmap framed(iconSize_);
  framed.fill(Qt::transparent);
  QPainter painter(&framed);
  painter.drawImage((iconSize_.width() - image.width()) / 2,
                    (iconSize_.height() - image.height()) / 2, image);
  painter.end();
  return framed;
}

QString PictureCache::Key(const RowPicture& picture) {
  return QString::number(static_cast<int>(picture.kind)) + QLatin1Char(':') + FromPath(picture.path);
}

void PictureCache::Want(const RowPicture& picture) {
  const QString key = Key(picture);
  if (icons_.contains(key)) return;
  icons_.insert(key, Entry{false, blank_});
  const PictureBox box{static_cast<std::uint32_t>(iconSize_.width()),
                       static_cast<std::uint32_t>(iconSize_.height())};
  loader_->Request({0, picture.path, picture.kind, box});
}

void PictureCache::KeepOnly(const std::vector<RowPicture>& kept) {
  QHash<QString, Entry> icons;
  for (const RowPicture& picture : kept) {
    const QString key = Key(picture);
    const auto it = icons_.constFind(key);
    if (it != icons_.constEnd()) icons.insert(key, *it);
  }
  icons_.swap(icons);
}

QPixmap PictureCache::Icon(const RowPicture& picture) const {
  const auto it = icons_.constFind(Key(picture));
  return it == icons_.constEnd() ? blank_ : it->icon;
}

bool PictureCache::Arrived(const RowPicture& picture) const {
  const auto it = icons_.constFind(Key(picture));
  return it != icons_.constEnd() && it->arrived;
}

void PictureCache::WantDetails(const RowPicture& picture) {
  const QString key = Key(picture);
  if (detailsState_ != Details::kNone && key == detailsKey_) return;
  detailsKey_ = key;
  detailsState_ = Details::kWaiting;
  detailsImage_ = QImage();
  loader_->Request({++detailsId_, picture.path, picture.kind, kDetailsBox}, true);
}

void PictureCache::Receive(PictureResult result) {
  const PictureRequest& request = result.request;
  if (request.id != 0) {
    if (request.id != detailsId_) return;  // the pane has moved on
    detailsState_ = result.picture ? Details::kPicture : Details::kNoPicture;
    if (result.picture) detailsImage_ = ImageOf(*result.picture);
    emit DetailsArrived();
    return;
  }
  const QString key = Key({request.path, request.kind});
  const auto it = icons_.find(key);
  if (it == icons_.end()) return;
  it->arrived = true;
  it->icon = result.picture ? Framed(ImageOf(*result.picture)) : plain_;
  emit IconArrived(request.path);
}

}  // namespace mendora
