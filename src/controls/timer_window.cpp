#include "timer_window.h"

#include <QPainter>
#include <QPixmap>
#include <QTimerEvent>
#include <QWheelEvent>

#include "skin_layout.h"
#include "skinned_control.h"

namespace {
constexpr int kBlinkMs = 1000;
const QColor kGreen(0, 255, 0);
}  // namespace

TimerWindow::TimerWindow(QWidget* parent, int x, int y, int w, int h, const QPixmap* glyphs,
                         bool ownsGlyphs, int timeMs, int state)
    : DisplayWindow(parent, x, y, w, h), Glyphs(glyphs), OwnsGlyphs(ownsGlyphs) {
  SetUpFont();
  TimeMs = timeMs;
  ApplyState(state);
}

TimerWindow::~TimerWindow() {
  blinkTimer_.stop();
  if (OwnsGlyphs) delete Glyphs;
}

std::unique_ptr<QFont> TimerWindow::CreateDisplayFont() const {
  return MakeDisplayFont("Arial", 26, 700);
}

void TimerWindow::ApplyState(int state) {
  if (State == Paused) blinkTimer_.stop();
  State = state;
  if (State == Paused) {
    blinkTimer_.start(kBlinkMs, this);
    BlinkOn = true;
  }
}

TimerWindow::Shown TimerWindow::Showing() const {
  return {GlyphSource(State), TimeMs / 1000, State == Paused && !BlinkOn};
}

void TimerWindow::RepaintIfChanged(const Shown& before) {
  if (!(Showing() == before)) update();
}

void TimerWindow::SetTime(int ms) {
  const Shown before = Showing();
  TimeMs = ms;
  RepaintIfChanged(before);
}

void TimerWindow::SetState(int state) {
  const Shown before = Showing();
  ApplyState(state);
  RepaintIfChanged(before);
}

void TimerWindow::SetStateAndTime(int state, int ms) {
  const Shown before = Showing();
  ApplyState(state);
  TimeMs = ms;
  RepaintIfChanged(before);
}

QString TimerWindow::FormatTime(int ms) {
  const int s = ms / 1000;
  const int hours = s / 3600, minutes = (s % 3600) / 60, seconds = s % 60;
  if (hours == 0) return QString::asprintf("%d:%02d", minutes, seconds);
  return QString::asprintf("%d:%02d:%02d", hours, minutes, seconds);
}

QRect TimerWindow::GlyphSource(int state) {
  const skin_layout::Rect& r =
      skin_layout::kStateGlyphs[state >= Playing && state <= FastForwarding ? state : Stopped];
  return {r.x, r.y, r.w, r.h};
}

void TimerWindow::PaintContent(QPainter& painter, QImage&) {
  const QRect glyph = GlyphSource(State);
  if (Glyphs != nullptr)
    painter.drawPixmap(QRectF(QPointF(0, 0), glyph.size()), *Glyphs,
                       SkinnedControl::SkinSource(*Glyphs, glyph));
  const bool hidden = State == Paused && !BlinkOn;
  DrawText(painter, 35, -3, FormatTime(TimeMs), hidden ? QColor(Qt::black) : kGreen);
}

void TimerWindow::timerEvent(QTimerEvent* event) {
  if (event->timerId() != blinkTimer_.timerId()) {
    DisplayWindow::timerEvent(event);
    return;
  }
  BlinkOn = !BlinkOn;
  update();
}

void TimerWindow::wheelEvent(QWheelEvent* event) {
  // Notches of 120 eighths of a degree; a touchpad's small steps add up.
  wheelRest_ += event->angleDelta().y();
  const int notches = wheelRest_ / 120;
  wheelRest_ -= notches * 120;
  if (notches != 0 && onWheel) onWheel(notches);
  event->accept();
}
