// The banner: short messages, one line at a time. A text is re-flowed into
// lines that fit the window (a line cut inside a sentence ends in "..." and
// the next begins with "..."), and the lines are stepped through on a timer;
// after the last line the banner is empty. A click shows the next line at
// once.
#ifndef CONTROLS_BANNER_MESSAGE_WINDOW_H
#define CONTROLS_BANNER_MESSAGE_WINDOW_H

#include <QBasicTimer>
#include <QString>
#include <functional>

#include "display_window.h"

class BannerMessageWindow : public DisplayWindow {
 public:
  // Shows text at once (not highlighted, auto-timing, 2500 ms).
  BannerMessageWindow(QWidget* parent, int x, int y, int w, int h, const QString& text);
  ~BannerMessageWindow() override;

  // Re-flows text (when not empty) into Text and shows its first line for
  // delayMs, or with autoTiming for 100 ms per character of the line. With
  // highlight the text is magenta instead of cyan. An empty text clears the
  // banner.
  void ShowMessage(const QString& text, bool highlight, bool autoTiming, int delayMs);

  // Moves to the next line (a timer tick or a click); clears the banner and
  // stops the timer after the last line.
  void Step();

  // The line shown; empty when none.
  QString CurrentLineText() const;
  bool HasLine() const { return CurrentLine >= 0; }
  // The period of the line timer now in force, in ms; 0 when not stepping.
  int LineInterval() const { return Stepping ? interval_ : 0; }

  // Splits text into lines that fit width, with measure giving the width of
  // a string in pixels. A width too narrow for one character and "..." gives
  // one character per line, without continuation marks.
  static QString Reflow(const QString& text, int width,
                        const std::function<int(const QString&)>& measure);

  QString ClassName() const override { return "ZOLV Orfeola Banner Message"; }
  std::unique_ptr<QFont> CreateDisplayFont() const override;

  QString Text;           // the re-flowed message, lines separated by "\n"
  int CurrentLine = -1;   // index in Text of the line shown, -1 when none
  bool Stepping = false;  // the line timer runs
  bool Highlight = false;
  bool AutoTiming = true;

 protected:
  void PaintContent(QPainter& painter, QImage& buffer) override;
  void timerEvent(QTimerEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int LineLength(int start) const;
  void StartTimer(int ms);

  QBasicTimer timer_;  // timer 4
  int interval_ = 0;
};

#endif  // CONTROLS_BANNER_MESSAGE_WINDOW_H
