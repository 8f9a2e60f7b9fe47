// A repair batch in the window, timed from the drop to the window's idle
// state: what a user waits for, with everything the window does beside the
// batch (rows, columns, pictures) running as it does for them.
//
//   mendora-bench-window CARD
//
// Copies the folder CARD into a fresh temporary folder (not timed), drops
// the copy on a window (Qt's offscreen platform unless QT_QPA_PLATFORM says
// otherwise), prints "batch_seconds S" when every batch has run, with
// "pictures_arrived A of N" where the window shows rows' pictures, and
// removes the copy. The counter file is the user's: point XDG_CONFIG_HOME
// elsewhere. To compare two builds, run each build's tool over one card.

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "io/PathRules.h"
#include "shell/Application.h"
#include "shell/MainWindow.h"
#include "shell/ResultModel.h"
#if __has_include("shell/PictureCache.h")
#include "batch/PictureLoader.h"
#include "shell/PictureCache.h"
#define MENDORA_BENCH_PICTURES 1
#endif

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mendora-bench-window CARD\n");
    return 2;
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::error_code error;
  const fs::path work = fs::temp_directory_path() / ("mendora-bench-window-" + std::to_string(getpid()));
  fs::remove_all(work, error);
  fs::create_directories(work, error);
  fs::copy(argv[1], work / "card", fs::copy_options::recursive, error);
  if (error) {
    std::fprintf(stderr, "cannot copy %s: %s\n", argv[1], error.message().c_str());
    return 1;
  }

  mendora::Application app(argc, argv);
  mendora::MainWindow window;
  window.show();
  const auto start = std::chrono::steady_clock::now();
  QObject::connect(&window, &mendora::MainWindow::BatchesFinished, &window, [&] {
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("batch_seconds %.3f\n", seconds.count());
#ifdef MENDORA_BENCH_PICTURES
    int wanted = 0, arrived = 0;
    const mendora::ResultModel& model = *window.Model();
    for (int g = 0; g < model.GroupCount(); ++g) {
      for (const mendora::ResultRow& row : model.Group(g).rows) {
        const auto picture = mendora::PictureFor(row);
        if (!picture) continue;
        ++wanted;
        if (window.Pictures()->Arrived(*picture)) ++arrived;
      }
    }
    std::printf("pictures_arrived %d of %d\n", arrived, wanted);
#endif
    QApplication::quit();
  });
  window.QueueDrop({work / "card"});
  const int status = QApplication::exec();
  fs::remove_all(work, error);
  return status;
}
