#include "shell/Application.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <cstdio>
#include <string>
#include <system_error>

#include "io/PathRules.h"
#include "io/StandardStreams.h"
#include "resources/Version.h"
#include "shell/AboutDialog.h"
#include "shell/MainWindow.h"

namespace mendora {
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString OrganizationName() { return QStringLiteral("Tarnwick Corporation"); }

QString ApplicationTitle() { return FromUtf8(std::string(kProductTitle)); }

QString FromPath(const std::filesystem::path& path) {
#ifdef _WIN32
  return QString::fromStdWString(path.native());
#else
  return QString::fromStdString(path.native());
#endif
}

QString PathForPeople(const std::filesystem::path& path) { return FromUtf8(PathText(path)); }

std::filesystem::path ToPath(const QString& name) {
#ifdef _WIN32
  return std::filesystem::path(name.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(name).toStdString());
#endif
}

std::filesystem::path AbsoluteArgument(const std::filesystem::path& argument) {
  std::error_code error;
  const std::filesystem::path workingDirectory = std::filesystem::current_path(error);
  // Without a working directory the path goes on as given; the core then
  // reports it like any file it cannot open.
  return error ? argument : MakeAbsolute(argument.native(), workingDirectory);
}

SplitArguments SplitAtDoubleDash(const QStringList& arguments) {
  SplitArguments split;
  const qsizetype dashes = arguments.indexOf(QStringLiteral("--"), 1);
  if (dashes < 0) {
    split.head = arguments;
  } else {
    split.head = arguments.mid(0, dashes);
    split.tail = arguments.mid(dashes + 1);
  }
  return split;
}

CommandLine ParseCommandLine(const QStringList& head, const QStringList& tail, Language language,
                             bool strict) {
  CommandLine line;
  line.versionText =
      FromUtf8(std::string(kProductTitle) + " " + QueryVersionString("ProductVersion"));

  QCommandLineParser parser;
  parser.setApplicationDescription(FromUtf8(MessageText(language, MessageId::kDescription)));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("FILE"),
                               FromUtf8(MessageText(language, MessageId::kFilesArgument)),
                               QStringLiteral("[FILE...]"));
  QStringList arguments = head.isEmpty() ? QStringList{QStringLiteral("mendora")} : head;
  const bool parsed = parser.parse(arguments);
  line.helpText = parser.helpText();
  // --help is answered before there is an application object, and without
  // one Qt cannot name the program in its usage line.
  line.helpText.replace(QStringLiteral("<executable_name>"), QFileInfo(arguments.first()).fileName());
  if (!parsed) {
    if (strict) line.error = parser.errorText();
    return line;
  }
  line.help = parser.isSet(help);
  line.version = parser.isSet(version);
  QStringList names = parser.positionalArguments();
  names += tail;
  for (const QString& name : names) {
    line.files.push_back(AbsoluteArgument(ToPath(name)));
  }
  return line;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(ApplicationTitle());
  setApplicationVersion(FromUtf8(QueryVersionString("ProductVersion")));
  setOrganizationName(OrganizationName());
  // Lets the desktop match the window with mendora.desktop and its icon.
  setDesktopFileName(QStringLiteral("mendora"));
  setWindowIcon(ApplicationIcon());
  // Qt's own texts (Copy, Select All, the buttons of boxes and dialogs) in
  // the window's language.
  if (LanguageFromEnvironment() == Language::kJapanese &&
      qtTranslator_.load(QStringLiteral("qtbase_ja"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    installTranslator(&qtTranslator_);
  }
}

Application::~Application() = default;

int Application::Run(const std::vector<std::filesystem::path>& files) {
  MainWindow window;
  window.show();
  window.raise();
  window.activateWindow();
  window.CheckFirst(files);
  return exec();
}

int RunProgram(int argc, char** argv) {
  // A repair that meets a limit on file sizes fails that file; it does not
  // end the window and every result in it.
  IgnoreWriteLimitSignals();
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QFile::decodeName(argv[i]);
  const SplitArguments split = SplitAtDoubleDash(arguments);
  const Language language = LanguageFromEnvironment();

  // --help and --version are answered before any window system is opened.
  const CommandLine early = ParseCommandLine(split.head, split.tail, language, false);
  if (early.help) {
    std::fputs(early.helpText.toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (early.version) {
    std::printf("%s\n", early.versionText.toLocal8Bit().constData());
    return 0;
  }

  // QApplication sees only what stands before "--".
  int qtArgc = static_cast<int>(split.head.size());
  std::vector<char*> qtArgv(argv, argv + qtArgc);
  qtArgv.push_back(nullptr);
  Application app(qtArgc, qtArgv.data());
  QStringList head;
  for (int i = 0; i < qtArgc; ++i) head << QFile::decodeName(qtArgv[static_cast<std::size_t>(i)]);
  const CommandLine line = ParseCommandLine(head, split.tail, language, true);
  if (!line.error.isEmpty()) {
    std::fprintf(stderr, "mendora: %s\n", line.error.toLocal8Bit().constData());
    return 2;
  }
  return app.Run(line.files);
}

}  // namespace mendora
