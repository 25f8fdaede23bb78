// Compares a screenshot of the player's collapsed window, taken at a device
// pixel ratio, with the artwork drawn for that ratio: the face, and every
// control on it in the image it shows at rest (buttons normal, the repeat box
// and sequential order lit, the other orders dark), pixel for pixel; the
// three displays, whose text changes, are left out.
//
//   skin_scale_check <screenshot.png> <ratio> <largest mean difference>
//
// Prints the number of differing pixels and the mean difference per colour
// channel, and the same for the ratio-1 skin scaled up (what a window that
// only pixel-doubles would show), which must be far off. Exit status 0 when
// the mean difference is at most the given one and the scaled-up skin's is
// larger than four times it.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "artwork.h"
#include "skin_layout.h"

namespace {

using namespace skin_layout;

QRect Device(const Rect& r, double ratio) {
  const Rect d = DeviceRect(r.x, r.y, r.w, r.h, ratio);
  return {d.x, d.y, d.w, d.h};
}

// The window at rest as the skin of that ratio draws it.
QImage Expected(QImage skin, double ratio) {
  // Composed in device pixels.
  skin.setDevicePixelRatio(1);
  QImage window = skin.copy(Device({0, 0, kFaceWidth, kFaceHeight}, ratio));
  QPainter p(&window);
  const struct {
    Place place;
    int image;
  } controls[] = {
      {kPlay, 0},       {kStop, 0},           {kPause, 0},        {kFastForward, 0},
      {kRewind, 0},     {kNextSong, 0},       {kPreviousSong, 0}, {kExpandCollapse, 0},
      {kMinimise, 0},   {kClose, 0},          {kRepeatList, 0},   {kPlaySequential, 0},
      {kPlayRandom, 1}, {kPlayRandomPick, 1},
  };
  for (const auto& c : controls) {
    const Place& at = c.place;
    const QRect source = Device({at.sx, at.sy + c.image * (at.h + 1), at.w, at.h}, ratio);
    p.drawImage(Device({at.x, at.y, at.w, at.h}, ratio).topLeft(), skin.copy(source));
  }
  return window;
}

struct Difference {
  long pixels = 0;
  double mean = 0;  // per colour channel, over the compared pixels
};

Difference Compare(const QImage& a, const QImage& b, double ratio) {
  const QRect left_out[] = {Device({52, 82, 245, 45}, ratio), Device({58, 138, 123, 27}, ratio),
                            Device({58, 165, 232, 14}, ratio)};
  Difference d;
  long compared = 0;
  double total = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      bool skipped = false;
      for (const QRect& r : left_out) skipped = skipped || r.contains(x, y);
      if (skipped) continue;
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int diff = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                       std::abs(qBlue(p) - qBlue(q));
      ++compared;
      total += diff / 3.0;
      if (diff != 0) ++d.pixels;
    }
  d.mean = compared > 0 ? total / compared : 0;
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: skin_scale_check <screenshot.png> <ratio> <largest mean>\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const double ratio = std::atof(argv[2]), largest = std::atof(argv[3]);
  const QImage shot = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
  const QImage expected = Expected(DrawSkin(ratio).convertToFormat(QImage::Format_RGB32), ratio);
  if (shot.size() != expected.size()) {
    std::printf("the screenshot is %dx%d, the window at ratio %g is %dx%d\n", shot.width(),
                shot.height(), ratio, expected.width(), expected.height());
    return 1;
  }
  const Difference drawn = Compare(shot, expected, ratio);
  const QImage doubled =
      Expected(DrawSkin(1).convertToFormat(QImage::Format_RGB32), 1)
          .scaled(expected.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  const Difference scaled = Compare(doubled, expected, ratio);
  std::printf(
      "ratio %g: %ld pixels differ, mean difference %.3f; the ratio-1 skin scaled up: "
      "%ld pixels, %.3f\n",
      ratio, drawn.pixels, drawn.mean, scaled.pixels, scaled.mean);
  const bool sharp = drawn.mean <= largest && scaled.mean > 4 * largest;
  // What was expected lies beside the screenshot when they differ.
  if (!sharp) expected.save(QString::fromLocal8Bit(argv[1]) + ".expected.png");
  return sharp ? 0 : 1;
}
