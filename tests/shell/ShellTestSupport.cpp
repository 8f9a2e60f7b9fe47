#include "tests/shell/ShellTestSupport.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLayout>
#include <QPushButton>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "shell/OutputView.h"

namespace mendora::test {

QMimeData* FileDrag(const std::vector<std::filesystem::path>& paths, const QList<QUrl>& others) {
  QList<QUrl> urls;
  for (const auto& path : paths) {
    urls.append(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path.native()))));
  }
  urls.append(others);
  auto* mime = new QMimeData;
  mime->setUrls(urls);
  return mime;
}

DragResult Drag(QWidget* target, const QMimeData& mime, QPoint position) {
  DragResult result;
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  QDragEnterEvent enter(position, actions, &mime, Qt::LeftButton, Qt::NoModifier);
  enter.ignore();
  QCoreApplication::sendEvent(target, &enter);
  result.enterAccepted = enter.isAccepted();
  QDragMoveEvent move(position, actions, &mime, Qt::LeftButton, Qt::NoModifier);
  move.ignore();
  QCoreApplication::sendEvent(target, &move);
  QDropEvent drop(QPointF(position), actions, &mime, Qt::LeftButton, Qt::NoModifier);
  drop.ignore();
  QCoreApplication::sendEvent(target, &drop);
  result.dropAccepted = drop.isAccepted();
  return result;
}

DragResult DropOnWindow(MainWindow& window, const QMimeData& mime) {
  // Left of Close, below the output area: the window's own surface. The
  // layout places the children even while the window is hidden.
  window.layout()->activate();
  const QRect button = window.CloseButton()->geometry();
  const QPoint free(window.OutputArea()->geometry().left() + 2, button.center().y());
  if (window.childAt(free) != nullptr) throw std::logic_error("no free area at the drop point");
  return Drag(&window, mime, free);
}

DragResult DropOnOutputArea(MainWindow& window, const QMimeData& mime) {
  return Drag(window.OutputArea()->viewport(), mime, QPoint(10, 10));
}

void RunPostedEvents() { QCoreApplication::processEvents(); }

BoxRecorder::BoxRecorder(MainWindow& window, std::function<void(const Box&)> onBox) {
  window.SetBoxHandler([this, onBox = std::move(onBox)](QMessageBox::Icon icon, const QString& text,
                                                        const QString& caption) {
    boxes_.push_back(Box{icon, text, caption});
    if (onBox) onBox(boxes_.back());
  });
}

BatchEnvironment TestEnvironment(const std::filesystem::path& folder, Language language,
                                 Rebuilder* rebuilder) {
  BatchEnvironment environment;
  environment.language = language;
  environment.rebuilder = rebuilder;
  environment.counterFile = folder / "QLV.conf";
  return environment;
}

std::string RunCli(const std::vector<std::filesystem::path>& paths,
                   const std::filesystem::path& configFolder, Language language) {
  std::string command = "XDG_CONFIG_HOME='" + configFolder.string() + "' LC_ALL= LC_MESSAGES= LANG=" +
                        (language == Language::kJapanese ? "ja_JP.UTF-8" : "C") + " '" +
                        MENDORA_CLI_PATH + "'";
  for (const auto& path : paths) command += " '" + path.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run mendora-cli");
  std::string out;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    out.append(buffer.data(), n);
  }
  pclose(pipe);
  return out;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace mendora::test
