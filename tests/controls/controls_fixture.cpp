#include "controls_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "command.h"

QPixmap CoordinateSkin() {
  QImage image(720, 360, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgb(x % 256, y % 256, x / 256 + 16 * (y / 256)));
  return QPixmap::fromImage(image);
}

QPoint SourceOf(QRgb pixel) {
  return {qRed(pixel) + 256 * (qBlue(pixel) % 16), qGreen(pixel) + 256 * (qBlue(pixel) / 16)};
}

bool IsCropOf(const QImage& image, const QPixmap& skin, const QRect& source) {
  return image.convertToFormat(QImage::Format_RGB32) ==
         skin.toImage().copy(source).convertToFormat(QImage::Format_RGB32);
}

CommandRecorder::CommandRecorder() {
  resize(400, 300);
}

const std::vector<int>& CommandRecorder::Ids() {
  QCoreApplication::sendPostedEvents();
  return ids_;
}

bool CommandRecorder::event(QEvent* event) {
  if (const auto command = AsCommand(event)) {
    ids_.push_back(command->id);
    return true;
  }
  return QWidget::event(event);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The widgets are tested offscreen, also when the tests are only listed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
