// The time display: a state glyph copied from the skin and the elapsed time
// of the current song in green. A paused time blinks with a one-second period.
#ifndef CONTROLS_TIMER_WINDOW_H
#define CONTROLS_TIMER_WINDOW_H

#include <QBasicTimer>
#include <QString>
#include <functional>

#include "display_window.h"

class QPixmap;

class TimerWindow : public DisplayWindow {
 public:
  enum : int { Playing = 0, Stopped = 1, Paused = 2, Rewinding = 3, FastForwarding = 4 };

  // glyphs is the bitmap that holds the state glyphs (the skin), deleted with
  // the window only when ownsGlyphs. A window created paused blinks.
  TimerWindow(QWidget* parent, int x, int y, int w, int h, const QPixmap* glyphs, bool ownsGlyphs,
              int timeMs, int state);
  ~TimerWindow() override;

  // Each stores, and repaints once when what the display shows changed (the
  // glyph, the time in whole seconds, or the blink phase). Leaving the
  // paused state stops the blink timer; entering it starts the timer
  // (1000 ms) with the time shown.
  void SetTime(int ms);
  void SetState(int state);
  void SetStateAndTime(int state, int ms);

  // "%d:%02d" (minutes, seconds) under an hour, else "%d:%02d:%02d".
  static QString FormatTime(int ms);
  // The glyph rectangle in the skin for a state; unknown states show Stopped.
  static QRect GlyphSource(int state);

  QString ClassName() const override { return "ZOLV Orfeola Timer/Status"; }
  std::unique_ptr<QFont> CreateDisplayFont() const override;

  int TimeMs = 0;
  int State = Stopped;
  const QPixmap* Glyphs;
  bool OwnsGlyphs;
  bool BlinkOn = true;
  // Called with the number of wheel notches turned over the display (up
  // positive), when set.
  std::function<void(int)> onWheel;

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void PaintContent(QPainter& painter, QImage& buffer) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void ApplyState(int state);
  // What the display shows: glyph, time text and whether the time is hidden.
  struct Shown {
    QRect glyph;
    int seconds;
    bool hidden;
    bool operator==(const Shown&) const = default;
  };
  Shown Showing() const;
  void RepaintIfChanged(const Shown& before);

  QBasicTimer blinkTimer_;  // timer 2
  int wheelRest_ = 0;       // wheel turn not yet a whole notch
};

#endif  // CONTROLS_TIMER_WINDOW_H
