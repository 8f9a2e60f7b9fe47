// mendora-screenshots: pictures of the window for the documentation, taken
// by a program of their own so that the shipped window has no picture mode.
//
//   mendora-screenshots PREFIX FILE...
//
// It saves PREFIX + "window.png" (the empty window), PREFIX + "running.png"
// (the batch over FILE... held inside its second rebuild, with its progress
// showing), PREFIX + "finished.png" (the batch ended, its first repaired
// row selected, once every row's picture has come) and PREFIX +
// "about.png" (the About box), then quits. The pictures are rendered by Qt
// itself (QWidget::grab): the client area, without the window manager's
// frame.


#include <QApplication>
#include <QFile>
#include <QMetaObject>
#include <QPixmap>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "batch/Batch.h"
#include "shell/AboutDialog.h"
#include "shell/Application.h"
#include "shell/MainWindow.h"
#include "shell/PictureCache.h"
#include "shell/ResultModel.h"

namespace mendora {
namespace {

void Save(QWidget& widget, const QString& file) {
  QApplication::processEvents();
  if (!widget.grab().save(file, "PNG")) {
    std::fprintf(stderr, "mendora-screenshots: cannot save %s\n", file.toLocal8Bit().constData());
  }
}

// The real rebuild, held at its second call until the window has been
// pictured with the batch under way.
class HoldingRebuilder : public Rebuilder {
 public:
  HoldingRebuilder(MainWindow& window, QString file) : window_(window), file_(std::move(file)) {}

  RebuildResult Rebuild(RecoveryLevel level, const OutputName& output,
                     RepairSource source, RebuildProgress* progress) override {
    if (++calls_ == 2) {
      std::promise<void> taken;
      std::future<void> done = taken.get_future();
      QMetaObject::invokeMethod(&window_, [this, &taken] {
        Save(window_, file_);
        taken.set_value();
      }, Qt::QueuedConnection);
      done.wait();
    }
    return LibraryRebuilder().Rebuild(level, output, source, progress);
  }

 private:
  MainWindow& window_;
  QString file_;
  int calls_ = 0;
};


// Selects the first row with a repaired copy, then calls `done` once every
// row's picture and the details pane's have come (or after ten seconds).
void ShowPictures(MainWindow& window, std::function<void()> done) {
  const ResultModel& model = *window.Model();
  for (int g = 0; g < model.GroupCount(); ++g) {
    const auto& rows = model.Group(g).rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (rows[r].output.empty()) continue;
      window.Results()->selectionModel()->setCurrentIndex(
          window.Filter()->mapFromSource(model.RowIndex(g, static_cast<int>(r))),
          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      g = model.GroupCount();
      break;
    }
  }
  const auto arrived = [&window, &model] {
    if (window.Pictures()->DetailsState() == PictureCache::Details::kWaiting) return false;
    for (int g = 0; g < model.GroupCount(); ++g) {
      for (const ResultRow& row : model.Group(g).rows) {
        const std::optional<RowPicture> picture = PictureFor(row);
        if (picture && !window.Pictures()->Arrived(*picture)) return false;
      }
    }
    return true;
  };
  auto* poll = new QTimer(&window);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  QObject::connect(poll, &QTimer::timeout, &window, [poll, arrived, deadline, done] {
    if (!arrived() && std::chrono::steady_clock::now() < deadline) return;
    poll->stop();
    poll->deleteLater();
    done();
  });
  poll->start(50);
}

int RunScreenshots(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mendora-screenshots PREFIX FILE...\n");
    return 2;
  }
  Application app(argc, argv);
  const QString prefix = QFile::decodeName(argv[1]);
  std::vector<std::filesystem::path> files;
  for (int i = 2; i < argc; ++i) files.push_back(AbsoluteArgument(argv[i]));

  BatchEnvironment environment = MainWindow::DefaultEnvironment();
  // The rebuilder needs the window and the window the rebuilder: the window
  // is made first with a place for it.
  std::unique_ptr<HoldingRebuilder> rebuilder;
  struct Forward : Rebuilder {
    Rebuilder* to = nullptr;
    RebuildResult Rebuild(RecoveryLevel level, const OutputName& output,
                       RepairSource source, RebuildProgress* progress) override {
      return to->Rebuild(level, output, source, progress);
    }
  } forward;
  environment.rebuilder = &forward;
  MainWindow window(environment);
  rebuilder = std::make_unique<HoldingRebuilder>(window, prefix + QStringLiteral("running.png"));
  forward.to = rebuilder.get();
  window.SetBoxHandler([](QMessageBox::Icon, const QString&, const QString&) { return true; });

  window.show();
  Save(window, prefix + QStringLiteral("window.png"));
  QObject::connect(&window, &MainWindow::BatchesFinished, &window, [&window, prefix] {
    ShowPictures(window, [&window, prefix] {
      Save(window, prefix + QStringLiteral("finished.png"));
      AboutDialog about(window.windowIcon(), window.TextLanguage(), &window);
      about.show();
      Save(about, prefix + QStringLiteral("about.png"));
      about.close();
      QApplication::quit();
    });
  }, Qt::QueuedConnection);
  window.QueueDrop(files);
  return QApplication::exec();
}

}  // namespace
}  // namespace mendora

int main(int argc, char** argv) { return mendora::RunScreenshots(argc, argv); }
