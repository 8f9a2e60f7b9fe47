#pragma once
// The application: reads the command line, loads Qt's own translations for
// a Japanese desktop, shows the main window and runs it until it closes.
// Files named on the command line (`mendora FILE...`, as a file manager's
// "Open with" passes them) are checked and listed with their diagnosis;
// nothing is written until the user presses "Repair".

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <filesystem>
#include <string>
#include <vector>

#include "resources/Messages.h"

namespace mendora {

// The command line, read before QApplication exists so that nothing after
// "--" can be taken for one of Qt's own options (a file named "-style").
struct CommandLine {
  bool help = false;
  bool version = false;
  QString error;                             // an unknown option; empty when none
  std::vector<std::filesystem::path> files;  // made absolute (AbsoluteArgument)
  QString helpText;
  QString versionText;                       // "Mendora 1.0.00.07060"
};

// Splits `arguments` (the program name first) at the first "--": what comes
// before goes to QApplication, what follows are file names only.
struct SplitArguments {
  QStringList head;  // the program name and everything before "--"
  QStringList tail;  // everything after "--"
};
[[nodiscard]] SplitArguments SplitAtDoubleDash(const QStringList& arguments);

// Parses `head` (the program name first; Qt's options already removed when
// `strict`) and `tail`. Without `strict` an unknown option is not an error:
// it may be one of Qt's, which QApplication takes later.
[[nodiscard]] CommandLine ParseCommandLine(const QStringList& head, const QStringList& tail,
                                           Language language, bool strict);

class Application : public QApplication {
  Q_OBJECT

 public:
  Application(int& argc, char** argv);
  ~Application() override;

  // Shows the window, checks `files` in it and runs the event loop; the
  // result is the program's exit status.
  [[nodiscard]] int Run(const std::vector<std::filesystem::path>& files);

 private:
  QTranslator qtTranslator_;
};

// Makes `argument` absolute against the working directory; symbolic links
// are kept as named, as a desktop drop delivers them.
[[nodiscard]] std::filesystem::path AbsoluteArgument(const std::filesystem::path& argument);

// The organisation and application names of the program: Qt's application
// names, under which the window's settings are kept (QSettings).
[[nodiscard]] QString OrganizationName();
[[nodiscard]] QString ApplicationTitle();

// The core's UTF-8 text as a QString.
[[nodiscard]] QString FromUtf8(const std::string& text);

// A path as Qt shows it, and a name Qt gives as a path: through the file
// name encoding on Linux (UTF-8 for the shown text), as UTF-16 on Windows.
[[nodiscard]] QString FromPath(const std::filesystem::path& path);
[[nodiscard]] std::filesystem::path ToPath(const QString& name);

// A path as the window's rows and tips show it: PathText, so that a name
// that is not Unicode reads as in the lines and the run log. For a path that
// goes back to the system (a dialog's folder, a setting), FromPath.
[[nodiscard]] QString PathForPeople(const std::filesystem::path& path);

// The program: `argv` read, the window run. main() hands over to it.
[[nodiscard]] int RunProgram(int argc, char** argv);

}  // namespace mendora
