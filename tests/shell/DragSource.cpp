// A drag source for the X11 drag test: a window that, on a mouse press,
// starts a drag of the files named on its command line offering Copy and
// Move (Move proposed), and prints what the drop target answered ("copy",
// "move" or "none") before it quits. A Shift held during the drag makes Qt
// propose a Move as well.

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

const char* Name(Qt::DropAction action) {
  return action == Qt::CopyAction ? "copy" : action == Qt::MoveAction ? "move" : "none";
}

class Source : public QWidget {
 public:
  explicit Source(QList<QUrl> urls) : urls_(std::move(urls)) {}

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setUrls(urls_);
    drag->setMimeData(mime);
    connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
      std::printf("answer %s\n", Name(action));
      std::fflush(stdout);
    });
    const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    std::printf("result %s\n", Name(result));
    std::fflush(stdout);
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QList<QUrl> urls;
  for (int i = 1; i < argc; ++i) urls << QUrl::fromLocalFile(QFile::decodeName(argv[i]));
  Source source(urls);
  source.setWindowTitle(QStringLiteral("drag source"));
  source.show();
  std::printf("ready\n");
  std::fflush(stdout);
  return QApplication::exec();
}
