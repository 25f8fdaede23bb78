#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTest>

#include "controls_fixture.h"
#include "timer_window.h"

TEST(TimerWindow, FormatsMinutesAndSecondsThenHours) {
  const struct {
    int ms;
    const char* text;
  } cases[] = {
      {0, "0:00"},        {999, "0:00"},        {59999, "0:59"},        {61000, "1:01"},
      {3599999, "59:59"}, {3600000, "1:00:00"}, {36061000, "10:01:01"},
  };
  for (const auto& c : cases) EXPECT_EQ(TimerWindow::FormatTime(c.ms), c.text) << c.ms;
}

TEST(TimerWindow, CopiesTheGlyphOfEachState) {
  const QPixmap skin = CoordinateSkin();
  QWidget parent;
  TimerWindow display(&parent, 0, 0, 123, 27, &skin, false, 0, TimerWindow::Stopped);
  const struct {
    int state;
    QRect source;
  } cases[] = {
      {0, {85, 257, 25, 25}},  {1, {111, 257, 25, 25}}, {2, {137, 257, 25, 25}},
      {3, {163, 257, 26, 25}}, {4, {190, 257, 26, 25}}, {9, {111, 257, 25, 25}},
  };
  for (const auto& c : cases) {
    display.SetState(c.state);
    const QImage image = display.Rendered();
    EXPECT_TRUE(IsCropOf(image.copy(QRect(QPoint(0, 0), c.source.size())), skin, c.source))
        << "state " << c.state;
  }
}

namespace {
int GreenPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 35; x < image.width(); ++x) n += qGreen(image.pixel(x, y)) > 128;
  return n;
}
}  // namespace

TEST(TimerWindow, PausedTimeBlinksOnItsTimer) {
  QWidget parent;
  TimerWindow display(&parent, 0, 0, 123, 27, nullptr, false, 83000, TimerWindow::Playing);
  EXPECT_GT(GreenPixels(display.Rendered()), 50);

  display.SetStateAndTime(TimerWindow::Paused, 84000);
  EXPECT_TRUE(display.BlinkOn);  // entering the paused state shows the time first
  EXPECT_GT(GreenPixels(display.Rendered()), 50);
  display.BlinkOn = false;
  EXPECT_EQ(GreenPixels(display.Rendered()), 0);
  display.SetState(TimerWindow::Playing);
  EXPECT_GT(GreenPixels(display.Rendered()), 50);  // the blink phase only counts while paused
}

TEST(TimerWindow, BlinkTimerRunsOnlyWhilePaused) {
  QWidget parent;
  TimerWindow display(&parent, 0, 0, 123, 27, nullptr, false, 0, TimerWindow::Paused);
  // Created paused: it blinks on its own within a little over a second.
  const bool start = display.BlinkOn;
  EXPECT_TRUE(QTest::qWaitFor([&] { return display.BlinkOn != start; }, 5000));
  // The blink timer is the display's only one; stopped, it can fire no more.
  const auto timers = [&] {
    return QAbstractEventDispatcher::instance()->registeredTimers(&display);
  };
  ASSERT_EQ(timers().size(), 1);
  EXPECT_EQ(timers().front().interval, 1000);
  display.SetState(TimerWindow::Stopped);
  const bool stopped = display.BlinkOn;
  EXPECT_TRUE(timers().isEmpty());
  QCoreApplication::processEvents();
  EXPECT_EQ(display.BlinkOn, stopped);
}

TEST(TimerWindow, RepaintsOnlyWhenWhatItShowsChanges) {
  QWidget parent;
  parent.resize(200, 50);
  TimerWindow display(&parent, 0, 0, 123, 27, nullptr, false, 0, TimerWindow::Stopped);
  parent.show();
  QCoreApplication::processEvents();
  int paints = 0;
  struct Counter : QObject {
    int* paints;
    explicit Counter(int* p) : paints(p) {}
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*paints;
      return QObject::eventFilter(o, e);
    }
  } counter(&paints);
  display.installEventFilter(&counter);
  const auto paintsAfter = [&](auto change) {
    paints = 0;
    change();
    QCoreApplication::processEvents();
    return paints;
  };
  EXPECT_EQ(paintsAfter([&] { display.SetStateAndTime(TimerWindow::Stopped, 0); }), 0);
  EXPECT_EQ(paintsAfter([&] { display.SetStateAndTime(TimerWindow::Playing, 0); }), 1);
  EXPECT_EQ(paintsAfter([&] { display.SetStateAndTime(TimerWindow::Playing, 999); }), 0);
  EXPECT_EQ(paintsAfter([&] { display.SetTime(1000); }), 1);
  EXPECT_EQ(paintsAfter([&] { display.SetState(TimerWindow::Playing); }), 0);
  EXPECT_EQ(paintsAfter([&] { display.SetState(TimerWindow::Paused); }), 1);
}
