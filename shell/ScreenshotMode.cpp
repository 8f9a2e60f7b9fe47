#include "shell/ScreenshotMode.h"

#include <QApplication>
#include <QMetaObject>
#include <QPixmap>
#include <cstdio>

#include "shell/CAboutDlg.h"
#include "shell/CMendoraDlg.h"

namespace mendora {
namespace {

constexpr const char* kVariable = "MENDORA_SCREENSHOT";

void Save(QWidget& widget, const QString& file) {
  QApplication::processEvents();
  if (!widget.grab().save(file, "PNG")) {
    std::fprintf(stderr, "mendora: cannot save %s\n", file.toLocal8Bit().constData());
  }
}

void TakeScreenshots(CMendoraDlg& window, const QString& prefix) {
  Save(window, prefix + QStringLiteral("window.png"));
  CAboutDlg about(window.windowIcon(), window.TextLanguage(), &window);
  about.show();
  Save(about, prefix + QStringLiteral("about.png"));
  about.close();
  window.done(QDialog::Accepted);
}

}  // namespace

QString ScreenshotPrefix() { return qEnvironmentVariable(kVariable); }

void ArrangeScreenshots(CMendoraDlg& window, const QString& prefix) {
  window.SetBoxHandler([](QMessageBox::Icon, const QString&, const QString&) {});
  if (window.BatchPending()) {
    QObject::connect(&window, &CMendoraDlg::BatchesFinished, &window,
                     [&window, prefix] { TakeScreenshots(window, prefix); },
                     Qt::QueuedConnection);
  } else {
    QMetaObject::invokeMethod(&window, [&window, prefix] { TakeScreenshots(window, prefix); },
                              Qt::QueuedConnection);
  }
}

}  // namespace mendora
