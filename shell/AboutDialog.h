#pragma once
// The About box: product title, version and copyright line read from the
// version block, and the notices of the libraries the program is built with.
// A new box is made for each showing, so the version values are read afresh
// every time.

#include <QDialog>
#include <QIcon>
#include <QString>

#include "resources/Messages.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace mendora {

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  AboutDialog(const QIcon& icon, Language language, QWidget* parent = nullptr);
  ~AboutDialog() override;

  [[nodiscard]] const QString& TitleText() const { return title_; }
  [[nodiscard]] const QString& VersionText() const { return version_; }
  [[nodiscard]] const QString& CopyrightText() const { return copyright_; }
  [[nodiscard]] const QString& NoticesText() const { return notices_; }

 private:
  void BuildLayout(Language language);

  QIcon icon_;
  QString title_;
  QString copyright_;
  QString version_;
  QString notices_;
};

// The notices compiled into the program, exactly as stored; empty when the
// resource is missing.
[[nodiscard]] QString LoadNotices();

// The application icon in all its sizes.
[[nodiscard]] QIcon ApplicationIcon();

}  // namespace mendora
