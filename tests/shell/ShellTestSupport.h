#pragma once
// Helpers for driving the window as a user would: drags carrying file URLs,
// boxes caught instead of shown, waiting for batches on the worker thread,
// the command-line program run on the same files for comparison.

#include <QMessageBox>
#include <QMimeData>
#include <QString>
#include <QUrl>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "batch/Batch.h"
#include "tests/batch/BatchTestSupport.h"
#include "shell/MainWindow.h"

class QWidget;

namespace mendora::test {

// MIME data of a drag from a file manager: file URLs, plus any others given.
[[nodiscard]] QMimeData* FileDrag(const std::vector<std::filesystem::path>& paths,
                                  const QList<QUrl>& others = {});

struct DragResult {
  bool enterAccepted = false;
  bool dropAccepted = false;
  Qt::DropAction proposed = Qt::IgnoreAction;      // what the drop proposed
  Qt::DropAction enterAction = Qt::IgnoreAction;   // the answers, after delivery
  Qt::DropAction moveAction = Qt::IgnoreAction;
  Qt::DropAction dropAction = Qt::IgnoreAction;
};

// Sends a drag enter, a drag move and a drop carrying `mime` to `target` at
// `position`, as the window system delivers them. With Shift held the drag
// proposes a move; every event starts out answered as a move, so a target
// that does not set the action itself leaves it at that.
DragResult Drag(QWidget* target, const QMimeData& mime, QPoint position = QPoint(4, 4),
                Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// A drop on the window itself, on its drop zone, on its text area (delivered
// to the viewport, as a real one is).
DragResult DropOnWindow(MainWindow& window, const QMimeData& mime,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier);
DragResult DropOnDropZone(MainWindow& window, const QMimeData& mime,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier);
DragResult DropOnOutputArea(MainWindow& window, const QMimeData& mime,
                            Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Handles events until no batch runs or waits; false when that does not
// happen within a minute.
[[nodiscard]] bool WaitIdle(MainWindow& window);

// The text of batch `group` of the list (the last when -1) as mendora-cli
// prints it, final line end included.
[[nodiscard]] std::string BatchText(const MainWindow& window, int group = -1);
// The file rows of every group of the list.
[[nodiscard]] int FileRowCount(const MainWindow& window);
// The outcome column of row `row` of group `group`.
[[nodiscard]] std::string OutcomeOf(const MainWindow& window, int group, int row);

struct Box {
  QMessageBox::Icon icon;
  QString text;
  QString caption;
};

// Catches the window's boxes and questions; `answer` says how questions are
// answered (true: Yes); `onBox` (optional) runs inside each.
class BoxRecorder {
 public:
  explicit BoxRecorder(MainWindow& window, std::function<void(const Box&)> onBox = {});
  [[nodiscard]] const std::vector<Box>& Boxes() const { return boxes_; }
  bool answer = true;

 private:
  std::vector<Box> boxes_;
};

// An environment for tests: counter file inside `folder` (never the user's).
[[nodiscard]] BatchEnvironment TestEnvironment(const std::filesystem::path& folder,
                                               Language language = Language::kEnglish,
                                               Rebuilder* rebuilder = nullptr);

// Standard output of mendora-cli run on `paths`, its configuration folder
// pointed into `configFolder`.
[[nodiscard]] std::string RunCli(const std::vector<std::filesystem::path>& paths,
                                 const std::filesystem::path& configFolder,
                                 Language language = Language::kEnglish);

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);  // value null: unset
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

[[nodiscard]] std::string ToUtf8(const QString& text);

}  // namespace mendora::test
