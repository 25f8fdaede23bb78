#include "test_support.h"

#include <QImage>

#include "app_error.h"

namespace songs_test {

std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const AppError& error) {
    return error.Message();
  }
  return "<no error>";
}

ScriptedMessageBoxes::ScriptedMessageBoxes(platform::MsgBoxAnswer answer) {
  previous_ = platform::SetMessageBoxHandler([this, answer](const platform::MsgBoxRequest& r) {
    requests_.push_back(r);
    return answer;
  });
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
  platform::SetMessageBoxHandler(previous_);
}

QPixmap MakeTypeIconStrip() {
  QImage strip(7 * 16, 16, QImage::Format_RGB32);
  strip.fill(QColor(255, 0, 255));
  for (int i = 0; i < 7; ++i) {
    const QColor colour = QColor::fromHsv(i * 50, 255, 200);
    for (int y = 2; y < 14; ++y) {
      for (int x = 2; x < 14; ++x) strip.setPixelColor(i * 16 + x, y, colour);
    }
  }
  return QPixmap::fromImage(strip);
}

}  // namespace songs_test
