// The ticker tape: the current song's title in large yellow letters. A new
// title comes in with one of five entrance effects, chosen at random, and
// then scrolls to the left; once it has left the window it comes in again
// from the right. While the application's main window is minimised or hidden
// the text stands still, except to finish an entrance that has begun.
//
// The text is drawn once per title into an image. On an X display the
// ticker is a window of its own that draws with X requests (see
// ticker_x11_surface.h): a scroll step is one small request and nothing is
// painted through the widget stack, and the steady scroll runs on the
// surface's own thread, so that the event loop does not wake for it; Offset
// is taken back from that thread whenever the scroll stops (a new text, the
// main window minimised or hidden, a resize, a tick by hand). Elsewhere a tick repaints only the
// pixels it changes (while scrolling, the strip the text covers before and
// after the step, painted at once). Either way nothing is drawn while the
// text is outside the window, and the timer runs only while the text can
// move: not while the main window is minimised or hidden (unless an
// entrance has begun), nor without text.
#ifndef CONTROLS_TICKER_TAPE_WINDOW_H
#define CONTROLS_TICKER_TAPE_WINDOW_H

#include <QBasicTimer>
#include <QString>
#include <functional>

#include "display_window.h"

class TickerX11Surface;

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

  // Whether the animation runs, on the timer or on the X surface's thread
  // (for tests).
  bool Ticking() const;
  // Whether the steady scroll may run off the user-interface thread (true by
  // default); tests that step the ticker by hand turn it off.
  void StepOffThread(bool allowed);
  // Whether the scroll runs on the X surface's thread now (for tests).
  bool ScrollsOffThread() const;
  // Whether the X server times the scroll's steps now (for tests).
  bool StepsTimedByServer() const;
  // Waits until the X server has drawn what the ticker sent it (for tests
  // that read the window back through another connection).
  void SyncWithServer();
  // Whether the ticker draws with X requests of its own (for tests).
  bool DrawsWithX() const;

  int Effect = HorizontalBlinds;
  int Offset = 0;         // effect step, then the x of the scrolling text
  bool Entering = false;  // an entrance effect runs
  QString Text;
  int TextWidth = 0;     // taken from the text image at every paint
  int DissolveStep = 5;  // run length of the dissolve, 5..30

 protected:
  void PaintContent(QPainter& painter, QImage& buffer) override;
  // While the text scrolls, the changed strip is painted straight from the
  // text image into the window's own off-screen buffer (the widget backing
  // store), with no per-frame image of the whole window.
  void paintEvent(QPaintEvent* event) override;
  QPaintEngine* paintEngine() const override;
  void resizeEvent(QResizeEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  // Watches the main window being shown, hidden, minimised or restored.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The x of the scrolling text after one tick from offset.
  static int ScrollStep(int offset, int textWidth, int width);
  bool MainWindowWatched() const;
  // Ends a scroll on the X surface's thread, taking its Offset back.
  void TakeScrollBack();
  // Whether a tick can change anything: the timer runs only then.
  bool CanMove() const;
  void UpdateTimer();
  // Shows the current state through the X surface (made on first use);
  // false when there is none, and Qt paints instead from then on.
  bool DrawWithX();
  bool EffectFinished() const;
  void StepEffect();
  void MakeTextImage();
  // Where the text image lies when the text's origin is at x.
  QRect TextRectAt(int x) const;

  QImage textImage_;     // Text in yellow on black, as DrawText draws it
  int textLeft_ = 0;     // the image's left edge from the text origin (glyphs may overhang)
  int textAdvance_ = 0;  // the width of Text with the window's font

  QBasicTimer timer_;
  std::function<int()> random_;
  bool wantX_ = false;  // draw with X requests, once the window exists
  std::unique_ptr<TickerX11Surface> x11_;
  bool textOnServer_ = false;  // the X server holds the text image
  bool stepOffThread_ = true;  // the steady scroll may run on the surface's thread
};

#endif  // CONTROLS_TICKER_TAPE_WINDOW_H
