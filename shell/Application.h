#pragma once
// The application: creates the main window, shows it and runs it until it
// closes; the program then ends. Files named on the command line
// (`mendora FILE...`, as a file manager's "Open with" passes them) run as one
// batch as soon as the window is up.

#include <QApplication>
#include <filesystem>
#include <vector>

namespace mendora {

class Application : public QApplication {
  Q_OBJECT

 public:
  Application(int& argc, char** argv);
  ~Application() override;

  // Runs the window; the result is the program's exit status.
  [[nodiscard]] int Run();

  // The paths left on the command line once Qt has taken its own options,
  // each made absolute against the working directory without resolving
  // symbolic links.
  [[nodiscard]] const std::vector<std::filesystem::path>& StartPaths() const { return startPaths_; }

 private:
  std::vector<std::filesystem::path> startPaths_;
};

// Makes `argument` absolute against the working directory; symbolic links
// are kept as named, as a desktop drop delivers them.
[[nodiscard]] std::filesystem::path AbsoluteArgument(const std::filesystem::path& argument);

}  // namespace mendora
