// The ticker on a real X display (run under Xvfb by ticker_x11_test.sh):
// what its own X requests put on the screen is, pixel for pixel, what Qt
// paints for the same state.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTest>
#include <cstdlib>
#include <functional>

#include "controls_fixture.h"
#include "ticker_tape_window.h"
#include "ticker_x11_surface.h"

namespace {

// The ticker's window as the X server holds it.
QImage OnScreen(const TickerTapeWindow& ticker) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11->connection();
  const auto window = static_cast<xcb_window_t>(ticker.winId());
  xcb_get_image_reply_t* reply =
      xcb_get_image_reply(c,
                          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                        static_cast<uint16_t>(ticker.width()),
                                        static_cast<uint16_t>(ticker.height()), ~0u),
                          nullptr);
  if (reply == nullptr) return {};
  QImage image(xcb_get_image_data(reply), ticker.width(), ticker.height(), ticker.width() * 4,
               QImage::Format_RGB32);
  image = image.copy();
  std::free(reply);
  return image;
}

// The number of pixels where the server's window differs from what Qt
// paints for the ticker's state, once the server has done what the ticker
// asked on its own connection.
int DifferFromQt(TickerTapeWindow& ticker) {
  QCoreApplication::processEvents();
  ticker.SyncWithServer();
  const QImage shown = OnScreen(ticker);
  const QImage painted = ticker.Rendered().convertToFormat(QImage::Format_RGB32);
  if (shown.size() != painted.size()) return -1;
  int differ = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      differ += (shown.pixel(x, y) & 0xffffff) != (painted.pixel(x, y) & 0xffffff);
  return differ;
}

// Runs the event loop until ready() holds or two seconds have passed.
bool WaitFor(const std::function<bool()>& ready) {
  QDeadlineTimer deadline(2000);
  while (!ready() && !deadline.hasExpired()) QTest::qWait(10);
  return ready();
}

// The difference once the ticker has drawn its state. The entrance effects
// run on the ticker's own timer too, and a tick that fires while the test
// looks changes the state before its frame is painted (the effect's frames
// are painted from the event loop), so the test looks again until the two
// agree or two seconds have passed; a fault in what is drawn stays.
int SettledDifference(TickerTapeWindow& ticker) {
  QDeadlineTimer deadline(2000);
  int differ = DifferFromQt(ticker);
  while (differ != 0 && !deadline.hasExpired()) {
    QTest::qWait(5);
    differ = DifferFromQt(ticker);
  }
  return differ;
}

TEST(TickerX11Test, WhatTheServerShowsIsWhatQtPaints) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "not on an X display";
  QWidget top;
  top.resize(350, 256);
  TickerTapeWindow ticker(&top, 52, 82, 245, 45, "First");
  ticker.StepOffThread(false);               // stepped by hand below
  ticker.SetRandomSource([] { return 6; });  // the wipe
  top.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
  QCoreApplication::processEvents();
  ASSERT_TRUE(ticker.DrawsWithX());

  const auto expectSame = [&](const char* what) {
    EXPECT_EQ(SettledDifference(ticker), 0) << what << " at offset " << ticker.Offset;
  };
  expectSame("the first text");
  for (int i = 0; i < 5; ++i) ticker.Tick();
  expectSame("scrolled");

  ticker.SetText("Morning Mood, a title wider than the window");
  ticker.Tick();
  ticker.Tick();
  expectSame("during the wipe");
  while (ticker.Entering) ticker.Tick();
  for (int i = 0; i < 30; ++i) ticker.Tick();
  expectSame("scrolling out at the left");
  ticker.Offset = -ticker.TextWidth;
  ticker.Tick();  // back at the right edge, outside
  expectSame("outside the window");
  ticker.Tick();
  ticker.Tick();
  expectSame("coming in from the right");

  // An expose draws the window again.
  ticker.hide();
  ticker.show();
  QCoreApplication::processEvents();
  expectSame("after an expose");
}

// The steady scroll runs off the window's thread, timed by the X server
// (serverTimed) or by the surface's own thread, and comes back to the
// window, where it was, whenever the scroll stops.
void CheckTheScrollStepsAsTheWindowWould(bool serverTimed) {
  TickerX11Surface::TimeStepsOnServer(serverTimed);
  QWidget top;
  top.resize(350, 256);
  TickerTapeWindow ticker(&top, 52, 82, 245, 45, "Peer Gynt Suite No. 1");
  ticker.SetRandomSource([] { return 4; });  // the rise
  top.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
  ASSERT_TRUE(WaitFor([&] { return ticker.ScrollsOffThread(); }));
  TickerX11Surface::TimeStepsOnServer(true);
  EXPECT_EQ(ticker.StepsTimedByServer(), serverTimed);
  EXPECT_EQ(ticker.Offset, 0) << "the window's offset stands while the thread scrolls";

  // Taken back after some steps: where the thread got to is what the server
  // shows, and from there the window's own timer goes on.
  QTest::qWait(300);
  ticker.StepOffThread(false);
  EXPECT_FALSE(ticker.ScrollsOffThread());
  EXPECT_LE(ticker.Offset, -8);
  EXPECT_EQ(ticker.Offset % 2, 0);
  EXPECT_EQ(DifferFromQt(ticker), 0) << "at offset " << ticker.Offset;
  EXPECT_TRUE(ticker.Ticking());

  ticker.StepOffThread(true);
  EXPECT_TRUE(ticker.ScrollsOffThread());
  // Hidden, nothing runs; shown again, the thread scrolls on from there.
  top.hide();
  EXPECT_FALSE(ticker.Ticking());
  const int stood = ticker.Offset;
  top.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
  ASSERT_TRUE(WaitFor([&] { return ticker.ScrollsOffThread(); }));
  QTest::qWait(200);
  ticker.Tick();  // by hand: takes the scroll back, steps, hands it on
  EXPECT_LT(ticker.Offset, stood - 2);
  EXPECT_TRUE(ticker.ScrollsOffThread());

  // A new title stops the thread; its entrance runs on the window's timer,
  // and the thread takes the scroll again once the entrance is over.
  ticker.SetText("Anitra's Dance");
  EXPECT_FALSE(ticker.ScrollsOffThread());
  EXPECT_TRUE(ticker.Entering);
  EXPECT_EQ(ticker.Offset, 0);
  ASSERT_TRUE(WaitFor([&] { return !ticker.Entering && ticker.ScrollsOffThread(); }));
  ticker.StepOffThread(false);
  EXPECT_EQ(DifferFromQt(ticker), 0) << "at offset " << ticker.Offset;
}

TEST(TickerX11Test, TheServerTimedScrollStepsAsTheWindowWould) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "not on an X display";
  CheckTheScrollStepsAsTheWindowWould(true);
}

TEST(TickerX11Test, TheThreadTimedScrollStepsAsTheWindowWould) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "not on an X display";
  CheckTheScrollStepsAsTheWindowWould(false);
}

// The server holds seconds of steps queued: a stop releases them at once,
// and none of them draws after it, whether the scroll is taken back, a new
// title comes in or the title comes in again after a stop.
TEST(TickerX11Test, NoQueuedStepDrawsAfterAStop) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "not on an X display";
  QWidget top;
  top.resize(350, 256);
  TickerTapeWindow ticker(&top, 52, 82, 245, 45, "In the Hall of the Mountain King");
  ticker.SetRandomSource([] { return 6; });  // the wipe
  top.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
  ASSERT_TRUE(WaitFor([&] { return ticker.StepsTimedByServer(); }));

  const auto stillAfterStop = [&](const char* what) {
    EXPECT_EQ(DifferFromQt(ticker), 0) << what << ", at once, at offset " << ticker.Offset;
    QTest::qWait(400);  // eight steps' time of the queue
    EXPECT_EQ(DifferFromQt(ticker), 0) << what << ", later, at offset " << ticker.Offset;
  };
  for (int round = 0; round < 3; ++round) {
    QTest::qWait(150 + 70 * round);
    ticker.StepOffThread(false);
    EXPECT_FALSE(ticker.ScrollsOffThread());
    stillAfterStop("taken back");
    ticker.StepOffThread(true);
    ASSERT_TRUE(ticker.StepsTimedByServer());
  }

  // A new title: its entrance is drawn from the window's timer, over no
  // step of the old title's queue.
  QTest::qWait(200);
  ticker.SetText("Solveig's Song");
  EXPECT_FALSE(ticker.ScrollsOffThread());
  for (int i = 0; i < 6; ++i) {
    QTest::qWait(50);
    EXPECT_EQ(SettledDifference(ticker), 0) << "entrance at step " << ticker.Offset;
  }
  ASSERT_TRUE(WaitFor([&] { return !ticker.Entering && ticker.StepsTimedByServer(); }));
  QTest::qWait(200);
  ticker.StepOffThread(false);
  stillAfterStop("after the entrance");
}

}  // namespace
