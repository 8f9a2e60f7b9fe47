/*
 * Drives a MainWindow the way a user would and reads back what came of it. File URLs are packed
 * into mime data and sent to a widget as enter, move and drop events; a test then waits until no
 * batch is pending and reads the results from the window's ResultModel. The same files can go
 * through the command line program, whose output serves as the yardstick for the window's text.
 * The environment helpers keep such runs inside a folder and a language that the test picks.
 */
#include "tests/shell/ShellTestSupport.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "shell/DropArea.h"
#include "shell/OutputView.h"
#include "shell/ResultModel.h"

namespace mendora::test {

// The caller owns the returned object. Other URLs come after the files, so a drag can mix both.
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

DragResult Drag(QWidget* target, const QMimeData& mime, QPoint position,
                Qt::KeyboardModifiers modifiers) {
  DragResult result;
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  QDragEnterEvent enter(position, actions, &mime, Qt::LeftButton, modifiers);
  // Each event starts out ignored and set to Move, so an accepted event or another action in the
  // result is the target's doing. The move and drop are sent even when the enter was refused,
  // which lets each handler be judged by itself.
  enter.setDropAction(Qt::MoveAction);
  enter.ignore();
  QCoreApplication::sendEvent(target, &enter);
  result.enterAccepted = enter.isAccepted();
  result.enterAction = enter.dropAction();
  QDragMoveEvent move(position, actions, &mime, Qt::LeftButton, modifiers);
  move.setDropAction(Qt::MoveAction);
  move.ignore();
  QCoreApplication::sendEvent(target, &move);
  result.moveAction = move.dropAction();
  QDropEvent drop(QPointF(position), actions, &mime, Qt::LeftButton, modifiers);
  result.proposed = drop.proposedAction();
  drop.setDropAction(Qt::MoveAction);
  drop.ignore();
  QCoreApplication::sendEvent(target, &drop);
  result.dropAccepted = drop.isAccepted();
  result.dropAction = drop.dropAction();
  return result;
}

DragResult DropOnWindow(MainWindow& window, const QMimeData& mime,
                        Qt::KeyboardModifiers modifiers) {
  return Drag(&window, mime, QPoint(2, 2), modifiers);
}

DragResult DropOnDropZone(MainWindow& window, const QMimeData& mime,
                          Qt::KeyboardModifiers modifiers) {
  return Drag(window.DropZone(), mime, QPoint(4, 4), modifiers);
}

DragResult DropOnOutputArea(MainWindow& window, const QMimeData& mime,
                            Qt::KeyboardModifiers modifiers) {
  // The viewport, not the text area around it, is the widget that receives drops in a scroll area.
  return Drag(window.OutputArea()->viewport(), mime, QPoint(10, 10), modifiers);
}

bool WaitIdle(MainWindow& window) {
  // qWaitFor keeps handling events while it polls, so the batch can go on. After 60 seconds it
  // gives up and returns false.
  return QTest::qWaitFor([&window] { return !window.BatchPending(); }, 60000);
}

std::string BatchText(const MainWindow& window, int group) {
  const ResultModel& model = *window.Model();
  // A negative group means the last one: with three groups, -1 becomes 2. With none it stays -1
  // and the result is empty.
  if (group < 0) group = model.GroupCount() - 1;
  if (group < 0) return {};
  return model.Group(group).text + "\n";
}

int FileRowCount(const MainWindow& window) {
  const ResultModel& model = *window.Model();
  int rows = 0;
  for (int group = 0; group < model.GroupCount(); ++group) {
    rows += static_cast<int>(model.Group(group).rows.size());
  }
  return rows;
}

std::string OutcomeOf(const MainWindow& window, int group, int row) {
  const ResultRow* r = window.Model()->RowAt({group, row});
  return r == nullptr ? std::string() : r->text;
}

BoxRecorder::BoxRecorder(MainWindow& window, std::function<void(const Box&)> onBox) {
  // The handler keeps a pointer to the recorder, which has to live as long as the window may show
  // a box. Each box is recorded before onBox runs, and answer is read after it, so onBox can still
  // choose the reply to that very box.
  window.SetBoxHandler([this, onBox = std::move(onBox)](QMessageBox::Icon icon, const QString& text,
                                                        const QString& caption) {
    boxes_.push_back(Box{icon, text, caption});
    if (onBox) onBox(boxes_.back());
    return answer;
  });
}

BatchEnvironment TestEnvironment(const std::filesystem::path& folder, Language language,
                                 Rebuilder* rebuilder) {
  BatchEnvironment environment;
  environment.language = language;
  environment.rebuilder = rebuilder;
  environment.counterPlace = folder / "QLV.conf";
  return environment;
}

std::string RunCli(const std::vector<std::filesystem::path>& paths,
                   const std::filesystem::path& configFolder, Language language) {
  // An empty LC_ALL or LC_MESSAGES counts as unset, which leaves the choice to LANG. The single
  // quotes keep a path with spaces in one piece.
  std::string command = "XDG_CONFIG_HOME='" + configFolder.string() + "' LC_ALL= LC_MESSAGES= LANG=" +
                        (language == Language::kJapanese ? "ja_JP.UTF-8" : "C") + " '" +
                        MENDORA_CLI_PATH + "'";
  for (const auto& path : paths) command += " '" + path.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run mendora-cli");
  std::string out;
  std::array<char, 4096> buffer{};
  // Reads until fread returns 0. A last, partly filled block is added with its true length n.
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    out.append(buffer.data(), n);
  }
  pclose(pipe);
  return out;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // The old value is copied before the variable changes, because getenv's pointer may not outlast
  // that. had_ tells a variable that was empty from one that was not set, so the destructor can
  // restore either.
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
