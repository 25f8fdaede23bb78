#include "ticker_tape_window.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>
#include <algorithm>
#include <cstdlib>

namespace {
const QColor kYellow(255, 255, 0);
constexpr int kBlindSize = 7;
}  // namespace

TickerTapeWindow::TickerTapeWindow(QWidget* parent, int x, int y, int w, int h, const QString& text)
    : DisplayWindow(parent, x, y, w, h), Text(text), random_([] { return std::rand(); }) {
  SetUpFont();
  MakeTextImage();
  SetText(text);
  timer_.start(kTickMs, this);
}

TickerTapeWindow::~TickerTapeWindow() {
  timer_.stop();
}

std::unique_ptr<QFont> TickerTapeWindow::CreateDisplayFont() const {
  return MakeDisplayFont("Times New Roman", 40, 700);
}

void TickerTapeWindow::SetText(const QString& text) {
  if (text == Text) return;
  Text = text;
  MakeTextImage();
  Offset = 0;
  Entering = true;
  const int r = random_() % 12;
  if (r < 2)
    Effect = HorizontalBlinds;
  else if (r < 4)
    Effect = VerticalBlinds;
  else if (r < 6)
    Effect = Rise;
  else if (r < 8)
    Effect = Wipe;
  else {
    Effect = Dissolve;
    DissolveStep = random_() % 26 + 5;
  }
  update();
}

void TickerTapeWindow::MakeTextImage() {
  const QFontMetrics metrics(Font ? *Font : font());
  textAdvance_ = metrics.horizontalAdvance(Text);
  if (Text.isEmpty()) {
    textImage_ = QImage();
    textLeft_ = 0;
    return;
  }
  const QRect ink = metrics.boundingRect(Text);
  textLeft_ = std::min(0, ink.left());
  const int right = std::max(textAdvance_, ink.right() + 1);
  textImage_ =
      QImage(right - textLeft_, std::max(height(), metrics.height()), QImage::Format_RGB32);
  textImage_.fill(Qt::black);
  QPainter painter(&textImage_);
  painter.setRenderHint(QPainter::TextAntialiasing);
  DrawText(painter, -textLeft_, 0, Text, kYellow);
}

QRect TickerTapeWindow::TextRectAt(int x) const {
  return QRect(x + textLeft_, 0, textImage_.width(), textImage_.height());
}

bool TickerTapeWindow::MainWindowWatched() const {
  const QWidget* top = window();
  return top->isVisible() && !top->isMinimized();
}

bool TickerTapeWindow::EffectFinished() const {
  switch (Effect) {
    case HorizontalBlinds:
    case VerticalBlinds:
      return Offset > kBlindSize - 1;
    case Rise:
      return Offset >= height() - 1;
    case Wipe:
      return Offset >= width() || Offset >= TextWidth;
    default:
      return Offset >= DissolveStep;
  }
}

void TickerTapeWindow::StepEffect() {
  if (EffectFinished()) {
    Entering = false;
    Offset = 0;
    return;
  }
  switch (Effect) {
    case HorizontalBlinds:
    case VerticalBlinds:
      Offset = std::min(Offset + 1, kBlindSize);
      break;
    case Rise:
      Offset = std::min(Offset + 2, height() - 1);
      break;
    case Wipe:
      Offset += 10;
      if (Offset > TextWidth) Offset = TextWidth;
      if (Offset > width()) Offset = width();
      break;
    default:
      Offset = std::min(Offset + 1, DissolveStep);
      break;
  }
}

void TickerTapeWindow::Tick() {
  // Nothing moves before the first paint has measured the text.
  if (Text.isEmpty() || TextWidth <= 0) return;
  const bool watched = MainWindowWatched();
  if (!Entering) {
    if (!watched) return;
    const int before = Offset;
    if (Offset > -TextWidth)
      Offset = std::max(Offset - 2, -TextWidth);
    else
      Offset = width() + 1;
    // Only the pixels under the text before and after the step change. They
    // are painted at once from the text image: a step is small, and painting
    // it now saves the event loop a wake-up for a deferred repaint.
    const QRect changed = (TextRectAt(before) | TextRectAt(Offset)) & rect();
    if (!changed.isEmpty()) repaint(changed);
  } else if (watched || Offset != 0) {
    StepEffect();
    update();
  }
}

void TickerTapeWindow::paintEvent(QPaintEvent* event) {
  if (Entering) {
    DisplayWindow::paintEvent(event);
    return;
  }
  TextWidth = textAdvance_;
  QPainter painter(this);
  painter.fillRect(event->rect(), Qt::black);
  if (!textImage_.isNull()) painter.drawImage(TextRectAt(Offset).topLeft(), textImage_);
}

void TickerTapeWindow::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timer_.timerId())
    Tick();
  else
    DisplayWindow::timerEvent(event);
}

void TickerTapeWindow::PaintContent(QPainter& painter, QImage& buffer) {
  TextWidth = textAdvance_;
  const int w = width(), h = height();
  const auto drawText = [&](int x, int y) {
    if (!textImage_.isNull()) painter.drawImage(TextRectAt(x).topLeft() + QPoint(0, y), textImage_);
  };
  if (!Entering) {
    drawText(Offset, 0);
    return;
  }
  switch (Effect) {
    case HorizontalBlinds:
      drawText(0, 0);
      for (int band = 0; band < h / kBlindSize + 1; ++band)
        painter.fillRect(0, band * kBlindSize, w, kBlindSize - Offset, Qt::black);
      break;
    case VerticalBlinds:
      drawText(0, 0);
      for (int column = 0; column < w / kBlindSize + 1; ++column)
        painter.fillRect(column * kBlindSize, 0, kBlindSize - Offset, h, Qt::black);
      break;
    case Rise:
      drawText(0, h - Offset);
      break;
    case Wipe:
      drawText(0, 0);
      painter.fillRect(Offset, 0, w - Offset, h, Qt::black);
      break;
    default: {
      drawText(0, 0);
      // The client area as one row-major run of pixels cut into pieces of
      // DissolveStep: the first Offset pixels of each piece show.
      painter.end();
      const int step = std::max(1, DissolveStep);
      for (int y = 0; y < buffer.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(buffer.scanLine(y));
        for (int x = 0; x < buffer.width(); ++x)
          if ((y * buffer.width() + x) % step >= Offset) line[x] = qRgb(0, 0, 0);
      }
      break;
    }
  }
}
