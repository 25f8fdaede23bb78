#include "ticker_tape_window.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>
#include <algorithm>
#include <cstdlib>

#include "ticker_x11_surface.h"

namespace {
const QColor kYellow(255, 255, 0);
constexpr int kBlindSize = 7;
}  // namespace

TickerTapeWindow::TickerTapeWindow(QWidget* parent, int x, int y, int w, int h, const QString& text)
    : DisplayWindow(parent, x, y, w, h), Text(text), random_([] { return std::rand(); }) {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    // A window of its own, painted by nobody but the ticker.
    wantX_ = true;
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
  }
  SetUpFont();
  MakeTextImage();
  SetText(text);
  window()->installEventFilter(this);
  UpdateTimer();
}

TickerTapeWindow::~TickerTapeWindow() {
  timer_.stop();
}

bool TickerTapeWindow::DrawsWithX() const {
  return x11_ != nullptr;
}

bool TickerTapeWindow::ScrollsOffThread() const {
  return x11_ != nullptr && x11_->Scrolling();
}

bool TickerTapeWindow::StepsTimedByServer() const {
  return x11_ != nullptr && x11_->StepsTimedByServer();
}

void TickerTapeWindow::SyncWithServer() {
  if (x11_) x11_->Sync();
}

bool TickerTapeWindow::Ticking() const {
  return timer_.isActive() || ScrollsOffThread();
}

void TickerTapeWindow::StepOffThread(bool allowed) {
  stepOffThread_ = allowed;
  UpdateTimer();
}

void TickerTapeWindow::TakeScrollBack() {
  if (x11_) Offset = x11_->StopScrolling(Offset);
}

int TickerTapeWindow::ScrollStep(int offset, int textWidth, int width) {
  if (offset > -textWidth) return std::max(offset - 2, -textWidth);
  return width + 1;
}

bool TickerTapeWindow::CanMove() const {
  if (Text.isEmpty()) return false;
  return MainWindowWatched() || (Entering && Offset != 0);
}

void TickerTapeWindow::UpdateTimer() {
  const bool canMove = CanMove();
  // The steady scroll of a text the server holds, once it has been measured.
  const bool onThread = canMove && stepOffThread_ && !Entering && x11_ && textOnServer_ &&
                        TextWidth > 0 && MainWindowWatched();
  if (!onThread) TakeScrollBack();
  if (!canMove || onThread)
    timer_.stop();
  else if (!timer_.isActive())
    timer_.start(kTickMs, this);
  if (onThread)
    x11_->StartScrolling(
        Offset, textLeft_,
        [textWidth = TextWidth, w = width()](int offset) {
          return ScrollStep(offset, textWidth, w);
        },
        kTickMs);
}

bool TickerTapeWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window()) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowStateChange)
      UpdateTimer();
  }
  return DisplayWindow::eventFilter(watched, event);
}

std::unique_ptr<QFont> TickerTapeWindow::CreateDisplayFont() const {
  return MakeDisplayFont("Times New Roman", 40, 700);
}

void TickerTapeWindow::SetText(const QString& text) {
  if (text == Text) return;
  TakeScrollBack();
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
  UpdateTimer();
  update();
}

void TickerTapeWindow::MakeTextImage() {
  const QFontMetrics metrics(Font ? *Font : font());
  textAdvance_ = metrics.horizontalAdvance(Text);
  textOnServer_ = false;
  if (Text.isEmpty()) {
    textImage_ = QImage();
    textLeft_ = 0;
    if (x11_) textOnServer_ = x11_->SetText(textImage_);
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
  painter.end();
  if (x11_) textOnServer_ = x11_->SetText(textImage_);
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
  TakeScrollBack();
  const bool watched = MainWindowWatched();
  if (!Entering) {
    if (!watched) return;
    const int before = Offset;
    Offset = ScrollStep(Offset, TextWidth, width());
    // Only the pixels under the text before and after the step change. They
    // are drawn at once: a step is small, and drawing it now saves the event
    // loop a wake-up for a deferred repaint.
    const QRect changed = (TextRectAt(before) | TextRectAt(Offset)) & rect();
    if (!changed.isEmpty() && !DrawWithX()) repaint(changed);
  } else if (watched || Offset != 0) {
    StepEffect();
    update();
  }
  UpdateTimer();
}

bool TickerTapeWindow::DrawWithX() {
  if (!wantX_) return false;
  if (!x11_) {
    if (devicePixelRatioF() == 1.0) x11_ = TickerX11Surface::Make(winId(), size());
    if (!x11_) {
      // Not an X window that the surface can draw: Qt paints it.
      wantX_ = false;
      setAttribute(Qt::WA_PaintOnScreen, false);
      update();
      return false;
    }
    textOnServer_ = x11_->SetText(textImage_);
  }
  if (Entering || !textOnServer_) {
    x11_->ShowFrame(Rendered());
  } else {
    TextWidth = textAdvance_;
    x11_->ShowText(TextRectAt(Offset).left());
  }
  return true;
}

QPaintEngine* TickerTapeWindow::paintEngine() const {
  return wantX_ ? nullptr : DisplayWindow::paintEngine();
}

void TickerTapeWindow::resizeEvent(QResizeEvent* event) {
  // The surface is made again for the new size at the next paint.
  TakeScrollBack();
  x11_.reset();
  DisplayWindow::resizeEvent(event);
  UpdateTimer();
}

void TickerTapeWindow::paintEvent(QPaintEvent* event) {
  if (wantX_) {
    // This paint has no painter: when the surface cannot be made, the
    // repaint it asks for comes through Qt. A surface made now takes the
    // scroll over.
    if (DrawWithX()) UpdateTimer();
    return;
  }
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
