#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <deque>

#include "controls_fixture.h"
#include "ticker_tape_window.h"

namespace {

class TickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top.resize(350, 256);
    top.show();
    ticker.SetRandomSource([this] {
      const int r = draws.empty() ? 0 : draws.front();
      if (!draws.empty()) draws.pop_front();
      return r;
    });
  }
  // Sets text with the given random draws, and paints once so that the text
  // has been measured.
  void Show(const QString& text, std::deque<int> randoms) {
    draws = std::move(randoms);
    ticker.SetText(text);
    ticker.Rendered();
  }
  int TicksUntilEntered() {
    int ticks = 0;
    while (ticker.Entering && ticks < 1000) {
      ticker.Tick();
      ticker.Rendered();
      ++ticks;
    }
    return ticks;
  }
  static bool AllBlack(const QImage& image, const std::function<bool(int, int)>& where) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (where(x, y) && (image.pixel(x, y) & 0xffffff) != 0) return false;
    return true;
  }
  static int LitPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xffffff) != 0;
    return n;
  }

  QWidget top;
  TickerTapeWindow ticker{&top, 52, 82, 245, 45, "First"};
  std::deque<int> draws;
};

TEST_F(TickerTest, FirstTextScrollsWithoutAnEntrance) {
  EXPECT_FALSE(ticker.Entering);
  EXPECT_EQ(ticker.Offset, 0);
  ticker.Rendered();
  ticker.Tick();
  EXPECT_EQ(ticker.Offset, -2);
}

TEST_F(TickerTest, RandomDrawChoosesTheEffect) {
  const int expected[12] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 4};
  for (int r = 0; r < 12; ++r) {
    Show(QString("Song %1").arg(r), {r + 12 * 7, 7 + 26});  // only the remainders count
    EXPECT_EQ(ticker.Effect, expected[r]) << "draw " << r;
    EXPECT_TRUE(ticker.Entering);
    EXPECT_EQ(ticker.Offset, 0);
    if (expected[r] == TickerTapeWindow::Dissolve) {
      EXPECT_EQ(ticker.DissolveStep, 12);
    }
  }
}

TEST_F(TickerTest, SameTextAgainDoesNotRestartTheEntrance) {
  Show("Song", {0});
  TicksUntilEntered();
  for (int i = 0; i < 5; ++i) ticker.Tick();
  EXPECT_EQ(ticker.Offset, -10);
  Show("Song", {4});
  EXPECT_FALSE(ticker.Entering);
  EXPECT_EQ(ticker.Offset, -10);
  Show("song", {4});  // the comparison is case-sensitive
  EXPECT_TRUE(ticker.Entering);
  EXPECT_EQ(ticker.Effect, TickerTapeWindow::Rise);
}

TEST_F(TickerTest, EachEffectEndsAfterItsSteps) {
  Show("Ab", {0});
  const int narrowWidth = ticker.TextWidth;
  ASSERT_GT(narrowWidth, 0);
  ASSERT_LT(narrowWidth, 245);
  const struct {
    std::deque<int> draws;
    int ticks;  // steps, and one more tick that ends the effect
  } cases[] = {
      {{0}, 7 + 1},                       // horizontal blinds: 1..7
      {{2}, 7 + 1},                       // vertical blinds
      {{4}, 22 + 1},                      // rise: +2 up to height - 1 = 44
      {{6}, (narrowWidth + 9) / 10 + 1},  // wipe: +10 up to the text width
      {{8, 5}, 10 + 1},                   // dissolve, run length 10
  };
  int n = 0;
  for (const auto& c : cases) {
    Show(n % 2 ? "Ab" : "Ab ", c.draws);  // a new text each time, of the same width
    ++n;
    EXPECT_EQ(TicksUntilEntered(), c.ticks) << "effect " << ticker.Effect;
    EXPECT_EQ(ticker.Offset, 0);
  }
}

TEST_F(TickerTest, WideTextScrollsOutAndComesBackFromTheRight) {
  Show("A title much wider than the ticker tape window", {0});
  TicksUntilEntered();
  const int width = ticker.TextWidth;
  ASSERT_GT(width, 245);
  int ticks = 0;
  while (ticker.Offset > -width && ticks < 10000) {
    ticker.Tick();
    ++ticks;
  }
  EXPECT_EQ(ticker.Offset, -width);  // clamped: the last character has just left
  EXPECT_EQ(ticks, (width + 1) / 2);
  ticker.Tick();
  EXPECT_EQ(ticker.Offset, 245 + 1);
  ticker.Tick();
  EXPECT_EQ(ticker.Offset, 244);
}

TEST_F(TickerTest, HiddenWindowStandsStillButFinishesABegunEntrance) {
  Show("Song", {0});
  top.hide();
  ticker.Tick();
  EXPECT_EQ(ticker.Offset, 0);  // not begun: waits
  top.show();
  ticker.Tick();
  EXPECT_EQ(ticker.Offset, 1);
  top.showMinimized();
  EXPECT_EQ(TicksUntilEntered(), 6 + 1);  // the begun entrance runs to its end
  ticker.Tick();
  EXPECT_EQ(ticker.Offset, 0);  // then scrolling waits
  top.showNormal();
  ticker.Tick();
  EXPECT_EQ(ticker.Offset, -2);
}

TEST_F(TickerTest, EffectsBlackOutTheirShare) {
  Show("WWWWWWWWWWWWWW", {0});  // horizontal blinds
  for (int i = 0; i < 3; ++i) ticker.Tick();
  QImage image = ticker.Rendered();
  EXPECT_TRUE(AllBlack(image, [](int, int y) { return y % 7 < 7 - 3; }));
  EXPECT_GT(LitPixels(image), 0);

  Show("MMMMMMMMMMMMMM", {6});  // wipe
  ticker.Tick();
  ticker.Tick();
  image = ticker.Rendered();
  EXPECT_TRUE(AllBlack(image, [](int x, int) { return x >= 20; }));
  EXPECT_GT(LitPixels(image), 0);

  Show("WMWMWMWMWMWMWM", {8, 3});  // dissolve, run length 8
  for (int i = 0; i < 3; ++i) ticker.Tick();
  image = ticker.Rendered();
  EXPECT_TRUE(AllBlack(image, [&](int x, int y) { return (y * image.width() + x) % 8 >= 3; }));
  EXPECT_GT(LitPixels(image), 0);

  Show("Rising", {4});  // rise: the text starts below the window
  EXPECT_EQ(LitPixels(ticker.Rendered()), 0);
}

TEST_F(TickerTest, NothingMovesBeforeTheFirstPaintOrWithoutText) {
  QWidget other;
  other.show();
  TickerTapeWindow fresh(&other, 0, 0, 245, 45, "Unmeasured");
  fresh.Tick();
  EXPECT_EQ(fresh.Offset, 0);
  TickerTapeWindow empty(&other, 0, 0, 245, 45, "");
  empty.Rendered();
  empty.Tick();
  EXPECT_EQ(empty.Offset, 0);
}

}  // namespace

namespace {

// Counts the paint events of a widget and the area they cover.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      area |= static_cast<QPaintEvent*>(event)->rect();
    }
    return QObject::eventFilter(watched, event);
  }
  int paints = 0;
  QRect area;
};

}  // namespace

TEST_F(TickerTest, TheTextImageDrawsWhatTheFontDraws) {
  Show("Morning Mood", {0});
  TicksUntilEntered();
  const QImage shown = ticker.Rendered();
  QImage expected(shown.size(), QImage::Format_RGB32);
  expected.fill(Qt::black);
  {
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const auto font = ticker.CreateDisplayFont();
    painter.setFont(*font);
    painter.setPen(QColor(255, 255, 0));
    painter.drawText(QPoint(0, QFontMetrics(*font).ascent()), "Morning Mood");
  }
  EXPECT_EQ(shown, expected);
}

TEST_F(TickerTest, ATickRepaintsOnlyWhatItChanges) {
  Show("Hi", {0});
  TicksUntilEntered();
  QCoreApplication::processEvents();
  PaintCounter counter(&ticker);
  const int offset = ticker.Offset;
  ticker.Tick();
  QCoreApplication::processEvents();
  EXPECT_EQ(ticker.Offset, offset - 2);
  EXPECT_GE(counter.paints, 1);
  EXPECT_LE(counter.area.width(), ticker.TextWidth + 4);  // the text's strip, not the window
  EXPECT_LT(counter.area.width(), ticker.width());

  // Outside the window, or with the main window hidden, nothing is painted.
  ticker.Offset = -ticker.TextWidth;
  ticker.Tick();  // comes back at the right edge, still outside
  QCoreApplication::processEvents();
  counter.paints = 0;
  top.hide();
  ticker.Tick();
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);
}

TEST_F(TickerTest, TheTimerRunsOnlyWhileTheTextCanMove) {
  EXPECT_TRUE(ticker.Ticking());
  top.hide();
  EXPECT_FALSE(ticker.Ticking());
  top.show();
  EXPECT_TRUE(ticker.Ticking());
  top.showMinimized();
  EXPECT_FALSE(ticker.Ticking());
  top.showNormal();
  EXPECT_TRUE(ticker.Ticking());

  // A begun entrance goes on while minimised, and the timer with it.
  Show("Song", {0});
  ticker.Tick();
  top.showMinimized();
  EXPECT_TRUE(ticker.Ticking());
  TicksUntilEntered();
  ticker.Tick();
  EXPECT_FALSE(ticker.Ticking());
  top.showNormal();
  EXPECT_TRUE(ticker.Ticking());

  ticker.SetText("");
  EXPECT_FALSE(ticker.Ticking());
}
