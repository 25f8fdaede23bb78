// A drag source for the real-window checks, as a file manager is one: a
// small window at the top left of the screen that, when pressed, drags the
// files named on its command line (as file URLs). It ends two seconds after
// the drag: status 0 when the drop was taken, 1 when it was refused.
//
//   drag_probe <file>...
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

class DragSource : public QWidget {
 public:
  explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
    setWindowTitle("drag probe");
    setGeometry(0, 0, 80, 80);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setUrls(urls_);
    drag->setMimeData(mime);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    // The target reads the dropped data from this program after the drop,
    // as it does from a file manager: stay a moment to answer it.
    QTimer::singleShot(2000, [action] { QCoreApplication::exit(action == Qt::IgnoreAction); });
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QList<QUrl> urls;
  for (const QString& path : app.arguments().mid(1)) urls << QUrl::fromLocalFile(path);
  DragSource source(urls);
  source.show();
  return app.exec();
}
