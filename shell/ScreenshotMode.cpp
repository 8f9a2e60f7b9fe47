/*
 * Schedules the pictures rather than taking them at once: either way TakeScreenshots is queued to
 * the window's event loop, so nothing is saved until that loop runs.
 */
#include "shell/ScreenshotMode.h"

#include <QApplication>
#include <QMetaObject>
#include <QPixmap>
#include <cstdio>

#include "shell/AboutDialog.h"
#include "shell/MainWindow.h"

namespace mendora {
namespace {

constexpr const char* kVariable = "MENDORA_SCREENSHOT";

void Save(QWidget& widget, const QString& file) {
  // Handles pending show and layout events first, so that the picture has the widget's current
  // state; a failed save is only reported, and the run goes on.
  QApplication::processEvents();
  if (!widget.grab().save(file, "PNG")) {
    std::fprintf(stderr, "mendora: cannot save %s\n", file.toLocal8Bit().constData());
  }
}

void TakeScreenshots(MainWindow& window, const QString& prefix) {
  Save(window, prefix + QStringLiteral("window.png"));
  AboutDialog about(window.windowIcon(), window.TextLanguage(), &window);
  about.show();
  Save(about, prefix + QStringLiteral("about.png"));
  about.close();
  window.done(QDialog::Accepted);
}

}  // namespace

QString ScreenshotPrefix() { return qEnvironmentVariable(kVariable); }

void ArrangeScreenshots(MainWindow& window, const QString& prefix) {
  window.SetBoxHandler([](QMessageBox::Icon, const QString&, const QString&) {});
  if (window.BatchPending()) {
    // Queued, so the window is closed only after the code emitting the signal has returned; prefix
    // is copied because the lambda outlives this call.
    QObject::connect(&window, &MainWindow::BatchesFinished, &window,
                     [&window, prefix] { TakeScreenshots(window, prefix); },
                     Qt::QueuedConnection);
  } else {
    QMetaObject::invokeMethod(&window, [&window, prefix] { TakeScreenshots(window, prefix); },
                              Qt::QueuedConnection);
  }
}

}  // namespace mendora
