#include "shell/Application.h"

#include <system_error>

#include "shell/AboutDialog.h"
#include "shell/MainWindow.h"
#include "shell/ScreenshotMode.h"

namespace mendora {

std::filesystem::path AbsoluteArgument(const std::filesystem::path& argument) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(argument, error);
  // Without a working directory the path goes on as given; the batch then
  // reports it like any file it cannot open.
  return error ? argument : absolute;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Mendora"));
  setOrganizationName(QStringLiteral("Tarnwick Corporation"));
  // Lets the desktop match the window with mendora.desktop and its icon.
  setDesktopFileName(QStringLiteral("mendora"));
  setWindowIcon(ApplicationIcon());
  // QApplication has removed the options it understands from argv by now.
  for (int i = 1; i < argc; ++i) startPaths_.push_back(AbsoluteArgument(argv[i]));
}

Application::~Application() = default;

int Application::Run() {
  MainWindow window;
  window.show();
  window.raise();
  window.activateWindow();
  if (!startPaths_.empty()) window.QueueDrop(startPaths_);
  if (const QString prefix = ScreenshotPrefix(); !prefix.isEmpty()) {
    ArrangeScreenshots(window, prefix);
  }
  window.exec();
  return 0;
}

}  // namespace mendora
