// The ticker tape: the current song's title in large yellow letters. A new
// title comes in with one of five entrance effects, chosen at random, and
// then scrolls to the left; once it has left the window it comes in again
// from the right. While the application's main window is minimised or hidden
// the text stands still, except to finish an entrance that has begun.
#ifndef CONTROLS_TICKER_TAPE_WINDOW_H
#define CONTROLS_TICKER_TAPE_WINDOW_H

#include <QBasicTimer>
#include <QString>
#include <functional>

#include "display_window.h"

class TickerTapeWindow : public DisplayWindow {
 public:
  enum : int { HorizontalBlinds = 0, VerticalBlinds = 1, Rise = 2, Wipe = 3, Dissolve = 4 };
  static constexpr int kTickMs = 50;  // timer 1

  // The first text is shown from x 0 without an entrance effect, and scrolls.
  TickerTapeWindow(QWidget* parent, int x, int y, int w, int h, const QString& text);
  ~TickerTapeWindow() override;

  // A text that differs (case-sensitively) from the one shown starts a new
  // entrance effect; the same text again changes nothing.
  void SetText(const QString& text);

  // One tick of the animation timer (public for tests).
  void Tick();

  // The pseudo-random source of the effect choice; std::rand by default.
  void SetRandomSource(std::function<int()> random) { random_ = std::move(random); }

  QString ClassName() const override { return "ZOLV Orfeola TickerTape"; }
  std::unique_ptr<QFont> CreateDisplayFont() const override;

  int Effect = HorizontalBlinds;
  int Offset = 0;         // effect step, then the x of the scrolling text
  bool Entering = false;  // an entrance effect runs
  QString Text;
  int TextWidth = 0;     // measured at every paint
  int DissolveStep = 5;  // run length of the dissolve, 5..30

 protected:
  void PaintContent(QPainter& painter, QImage& buffer) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  bool MainWindowWatched() const;
  bool EffectFinished() const;
  void StepEffect();

  QBasicTimer timer_;
  std::function<int()> random_;
};

#endif  // CONTROLS_TICKER_TAPE_WINDOW_H
