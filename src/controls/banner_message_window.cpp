#include "banner_message_window.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

namespace {
const QColor kCyan(0, 255, 255);
const QColor kMagenta(255, 0, 255);
constexpr int kMsPerCharacter = 100;
const QString kEllipsis = QStringLiteral("...");
}  // namespace

BannerMessageWindow::BannerMessageWindow(QWidget* parent, int x, int y, int w, int h,
                                         const QString& text)
    : DisplayWindow(parent, x, y, w, h) {
  SetUpFont();
  ShowMessage(text, false, true, 2500);
}

BannerMessageWindow::~BannerMessageWindow() {
  timer_.stop();
}

std::unique_ptr<QFont> BannerMessageWindow::CreateDisplayFont() const {
  // The face asked for is a bitmap face whose smallest size is 11 pixels: a
  // request for 8 gets that size, so the replacement face is given it too.
  return MakeDisplayFont("MS Sans Serif", 11, 400);
}

QString BannerMessageWindow::Reflow(const QString& text, int width,
                                    const std::function<int(const QString&)>& measure) {
  QString source = text, line, output;
  int i = 0, lastSpace = -1;
  // The end of the word whose whole width was measured and did not fit: its
  // characters are then measured one by one to find the cut.
  int overflowingWordEnd = -1;
  while (!source.isEmpty()) {
    if (i >= source.size()) {
      output += source;
      break;
    }
    const QChar c = source[i];
    line += c;
    if (c == '\n') {
      output += line;
      source.remove(0, i + 1);
      line.clear();
      i = 0;
      lastSpace = -1;
      overflowingWordEnd = -1;
      continue;
    }
    if (c == ' ') lastSpace = i;
    // A line that fits with the rest of its word fits with every part of
    // it, so a word that fits whole is taken with one measure instead of one
    // per character (the line stays source.left(i) before each character).
    if (i >= overflowingWordEnd) {
      int wordEnd = i + 1;
      while (wordEnd < source.size() && source[wordEnd] != ' ' && source[wordEnd] != '\n')
        ++wordEnd;
      if (wordEnd > i + 1) {
        const QString whole = source.left(wordEnd);
        if (measure(whole + kEllipsis) <= width) {
          line = whole;
          i = wordEnd;
          continue;
        }
        overflowingWordEnd = wordEnd;
      }
    }
    if (measure(line + kEllipsis) <= width) {
      ++i;
      continue;
    }
    if (i == 0) {
      // Not even one character and "..." fit: the window is too narrow for
      // re-flowing, so each character gets a line of its own.
      output += source.left(1) + '\n';
      source.remove(0, 1);
      line.clear();
      lastSpace = -1;
      overflowingWordEnd = -1;
      continue;
    }
    QString cut;
    if (lastSpace >= 0) {
      cut = source.left(lastSpace);
      source.remove(0, lastSpace + 1);
    } else {
      cut = source.left(i);
      source.remove(0, i);
    }
    if (cut.endsWith('.') || cut.endsWith('!') || cut.endsWith('?')) {
      output += cut + '\n';
    } else {
      output += cut + kEllipsis + '\n';
      source.prepend(kEllipsis);
    }
    line.clear();
    i = 0;
    lastSpace = -1;
    overflowingWordEnd = -1;
  }
  return output;
}

int BannerMessageWindow::LineLength(int start) const {
  const int end = Text.indexOf('\n', start);
  return (end < 0 ? Text.size() : end) - start;
}

QString BannerMessageWindow::CurrentLineText() const {
  if (CurrentLine < 0) return {};
  return Text.mid(CurrentLine, LineLength(CurrentLine));
}

void BannerMessageWindow::StartTimer(int ms) {
  interval_ = ms;
  timer_.start(ms, this);
  Stepping = true;
}

void BannerMessageWindow::ShowMessage(const QString& text, bool highlight, bool autoTiming,
                                      int delayMs) {
  Highlight = highlight;
  AutoTiming = autoTiming;
  // An empty text clears the banner.
  if (text.isEmpty()) {
    Text.clear();
  } else {
    const QFontMetrics metrics(Font ? *Font : font());
    Text = Reflow(text, width(),
                  [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
  }
  if (Stepping) {
    timer_.stop();
    Stepping = false;
  }
  CurrentLine = Text.isEmpty() ? -1 : 0;
  if (CurrentLine >= 0)
    StartTimer(AutoTiming ? kMsPerCharacter * LineLength(CurrentLine) : delayMs);
  update();
}

void BannerMessageWindow::Step() {
  const int end = CurrentLine < 0 ? -1 : Text.indexOf('\n', CurrentLine);
  // A text that ends with a line break has no line after it.
  CurrentLine = (end < 0 || end + 1 >= Text.size()) ? -1 : end + 1;
  if (CurrentLine < 0) {
    timer_.stop();
    Stepping = false;
  } else if (AutoTiming) {
    StartTimer(kMsPerCharacter * LineLength(CurrentLine));
  }
  update();
}

void BannerMessageWindow::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timer_.timerId())
    Step();
  else
    DisplayWindow::timerEvent(event);
}

void BannerMessageWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && Stepping) Step();
  DisplayWindow::mousePressEvent(event);
}

void BannerMessageWindow::PaintContent(QPainter& painter, QImage&) {
  DrawText(painter, 0, 0, CurrentLineText(), Highlight ? kMagenta : kCyan);
}
