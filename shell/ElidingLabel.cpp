/*
 * Keeps the whole text apart from the shown one and cuts it anew from the whole on every resize,
 * so a widened label regains its text.
 */
#include "shell/ElidingLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace mendora {

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent) {
  setWordWrap(false);
  // Ignored makes layouts disregard the width hint, so a long text cannot claim room.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidingLabel::SetFullText(const QString& text) {
  full_ = text;
  Elide();
  updateGeometry();
}

QSize ElidingLabel::minimumSizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(QStringLiteral("MMMM")), metrics.height()};
}

QSize ElidingLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(full_), metrics.height()};
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

void ElidingLabel::Elide() {
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, width());
  setText(shown);
  setToolTip(shown == full_ ? QString() : full_);
}

}  // namespace mendora
