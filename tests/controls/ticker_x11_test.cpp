// The ticker on a real X display (run under Xvfb by ticker_x11_test.sh):
// what its own X requests put on the screen is, pixel for pixel, what Qt
// paints for the same state.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QTest>
#include <cstdlib>

#include "controls_fixture.h"
#include "ticker_tape_window.h"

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

TEST(TickerX11Test, WhatTheServerShowsIsWhatQtPaints) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "not on an X display";
  QWidget top;
  top.resize(350, 256);
  TickerTapeWindow ticker(&top, 52, 82, 245, 45, "First");
  ticker.SetRandomSource([] { return 6; });  // the wipe
  top.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
  QCoreApplication::processEvents();
  ASSERT_TRUE(ticker.DrawsWithX());

  // Compares once the server has done what was asked (a round trip).
  const auto expectSame = [&](const char* what) {
    QCoreApplication::processEvents();
    const QImage shown = OnScreen(ticker);
    const QImage painted = ticker.Rendered().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), painted.size()) << what;
    int differ = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        differ += (shown.pixel(x, y) & 0xffffff) != (painted.pixel(x, y) & 0xffffff);
    EXPECT_EQ(differ, 0) << what << " at offset " << ticker.Offset;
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

}  // namespace
