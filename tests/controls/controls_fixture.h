// Shared pieces of the control tests: a coordinate skin whose every pixel
// tells where it came from, a parent window that records the commands its
// children post, and a main() that runs the tests inside a QApplication.
#ifndef TESTS_CONTROLS_FIXTURE_H
#define TESTS_CONTROLS_FIXTURE_H

#include <QPoint>
#include <QString>
#include <ostream>

// Lets test failures print Qt values.
inline std::ostream& operator<<(std::ostream& os, const QString& s) {
  return os << s.toStdString();
}
inline std::ostream& operator<<(std::ostream& os, const QPoint& p) {
  return os << "(" << p.x() << ", " << p.y() << ")";
}

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <vector>

// A 720 x 360 bitmap whose pixel (x, y) has red x mod 256, green y mod 256 and
// blue x / 256 + 16 * (y / 256), so any copy can be traced to its source.
QPixmap CoordinateSkin();

// The source position that a pixel of CoordinateSkin was copied from.
QPoint SourceOf(QRgb pixel);

// True when image is exactly the rectangle source of skin.
bool IsCropOf(const QImage& image, const QPixmap& skin, const QRect& source);

// A parent window that records the commands posted to it.
class CommandRecorder : public QWidget {
 public:
  CommandRecorder();
  // Delivers the posted commands and returns every id received so far.
  const std::vector<int>& Ids();
  void Clear() { ids_.clear(); }

 protected:
  bool event(QEvent* event) override;

 private:
  std::vector<int> ids_;
};

#endif  // TESTS_CONTROLS_FIXTURE_H
