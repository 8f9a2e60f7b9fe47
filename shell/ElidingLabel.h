#pragma once
// A label of one line that never widens its window: a text longer than
// the room it has is cut in the middle ("..."), and the whole text is its
// tooltip. Its minimum width is that of a few characters.

#include <QLabel>
#include <QString>

namespace mendora {

class ElidingLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit ElidingLabel(QWidget* parent = nullptr);

  void SetFullText(const QString& text);
  [[nodiscard]] const QString& FullText() const { return full_; }

  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Elide();

  QString full_;
};

}  // namespace mendora
