#pragma once
// Helpers for driving the window as a user would: drags carrying file URLs,
// boxes caught instead of shown, the command-line program run on the same
// files for comparison.

#include <QMessageBox>
#include <QMimeData>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch/Batch.h"
#include "shell/MainWindow.h"

class QWidget;

namespace mendora::test {

// MIME data of a drag from a file manager: file URLs, plus any others given.
[[nodiscard]] QMimeData* FileDrag(const std::vector<std::filesystem::path>& paths,
                                  const QList<QUrl>& others = {});

struct DragResult {
  bool enterAccepted = false;
  bool dropAccepted = false;
};

// Sends a drag enter, a drag move and a drop carrying `mime` to `target` at
// `position`, as the window system delivers them.
DragResult Drag(QWidget* target, const QMimeData& mime, QPoint position = QPoint(4, 4));

// A drop on the window's free area (below the output area, beside Close).
DragResult DropOnWindow(MainWindow& window, const QMimeData& mime);
// A drop on the output area (delivered to its viewport, as a real one is).
DragResult DropOnOutputArea(MainWindow& window, const QMimeData& mime);

// Lets the event loop run what is posted now: a queued batch runs to its end
// inside this call.
void RunPostedEvents();

struct Box {
  QMessageBox::Icon icon;
  QString text;
  QString caption;
};

// Catches the window's boxes; `onBox` (optional) runs inside each.
class BoxRecorder {
 public:
  explicit BoxRecorder(MainWindow& window, std::function<void(const Box&)> onBox = {});
  [[nodiscard]] const std::vector<Box>& Boxes() const { return boxes_; }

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
