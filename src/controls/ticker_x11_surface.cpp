#include "ticker_x11_surface.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "x11_sync_counters.h"

struct TickerX11Surface::Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;
  uint8_t depth = 0;
  QSize size;
  uint32_t text = 0;  // the pixmap of the text with its black margins; 0 when none
  int textWidth = 0;  // the text image's width
  int margin = 0;     // black columns on each side of the text in the pixmap

  // The scroll thread wakes on the timer (armed only while scrolling), on
  // wake (to end) and on the connection (errors to drop).
  int timer = -1, wake = -1;
  std::thread thread;
  mutable std::mutex lock;  // guards the drawing and the fields below
  bool scrolling = false;
  int offset = 0, left = 0;  // while queued: the offset of the last step due
  std::function<int(int)> step;
  int periodMs = 0;

  // Steps timed by the server (where it has the SYNC extension): each step
  // is queued as an Await on the server's clock, or on the stop counter,
  // followed by its drawing; the thread only tops the queue up.
  xcb_connection_t* qt = nullptr;  // Qt's connection: releases the queue at a stop
  xcb_sync_counter_t serverTime = 0;
  xcb_sync_counter_t stop = 0;  // ours: set to stopValue, every queued Await passes
  int64_t stopValue = 1;
  int64_t skew = 0;  // the server's clock less ours, in milliseconds
  struct Queued {
    int64_t due;  // on our clock
    int offset;
  };
  std::deque<Queued> queue;  // steps queued and not yet due, in order
  int64_t nextDue = 0;       // when the first step not yet queued is due
  int lastOffset = 0;        // the offset after the last step queued

  ~Connection() {
    if (timer >= 0) close(timer);
    if (wake >= 0) close(wake);
    if (c != nullptr) xcb_disconnect(c);
  }
};

namespace {

constexpr int kMaxPixmapWidth = 32767;
// Steps queued ahead of the server's clock, and how often the queue is
// topped up: the server then runs the scroll for seconds with no wake-up of
// ours and no request to read per step.
constexpr int kQueueAheadMs = 5000;
constexpr int kRefillMs = 3000;

bool useServerTiming = true;

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

// Sets up the server-timed steps: the server's clock and a stop counter of
// our own. False where the server has no SYNC extension.
bool SetUpServerTiming(xcb_connection_t* c, xcb_connection_t* qt, xcb_sync_counter_t* serverTime,
                       xcb_sync_counter_t* stop) {
  if (!useServerTiming) return false;
  for (xcb_connection_t* each : {c, qt}) {
    const xcb_query_extension_reply_t* sync = xcb_get_extension_data(each, &xcb_sync_id);
    if (sync == nullptr || !sync->present) return false;
    auto* init = xcb_sync_initialize_reply(
        each, xcb_sync_initialize(each, XCB_SYNC_MAJOR_VERSION, XCB_SYNC_MINOR_VERSION), nullptr);
    if (init == nullptr) return false;
    std::free(init);
  }
  *serverTime = x11sync::SystemCounter(c, "SERVERTIME");
  if (*serverTime == 0) return false;
  *stop = xcb_generate_id(c);
  xcb_generic_error_t* error =
      xcb_request_check(c, xcb_sync_create_counter_checked(c, *stop, x11sync::Value(0)));
  std::free(error);
  return error == nullptr;
}

// The visual of a depth-24 or depth-32 true-colour window whose pixels are
// 0x??RRGGBB in 32 bits of the host's byte order, as Format_RGB32 holds them.
// Also checks that the window is the ticker's (of its size), as a connection
// of our own could reach another server than Qt's.
bool HoldsRgb32(xcb_connection_t* c, xcb_window_t window, QSize size, uint8_t* depthOut) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const bool lsbHost = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
  if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != lsbHost) return false;
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  bool ok = attributes != nullptr && geometry != nullptr &&
            (geometry->depth == 24 || geometry->depth == 32) && geometry->width == size.width() &&
            geometry->height == size.height();
  if (ok) {
    ok = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats))
      if (formats.data->depth == geometry->depth)
        ok = formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
  }
  bool visualOk = false;
  if (ok) {
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem && !visualOk;
         xcb_screen_next(&screens))
      for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
           xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals))
          if (visuals.data->visual_id == attributes->visual)
            visualOk = visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                       visuals.data->red_mask == 0xff0000 && visuals.data->green_mask == 0xff00 &&
                       visuals.data->blue_mask == 0xff;
  }
  if (visualOk) *depthOut = geometry->depth;
  std::free(attributes);
  std::free(geometry);
  return visualOk;
}

// A connection of our own to the server of Qt's connection: the same display
// name, and the same root window and vendor release as Qt sees.
xcb_connection_t* ConnectLikeQt(xcb_connection_t* qt) {
  const QByteArray display = qgetenv("DISPLAY");
  if (display.isEmpty()) return nullptr;
  xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return nullptr;
  }
  const xcb_setup_t* ours = xcb_get_setup(c);
  const xcb_setup_t* theirs = xcb_get_setup(qt);
  if (ours->release_number != theirs->release_number ||
      xcb_setup_roots_iterator(ours).data->root != xcb_setup_roots_iterator(theirs).data->root) {
    xcb_disconnect(c);
    return nullptr;
  }
  return c;
}

}  // namespace

std::unique_ptr<TickerX11Surface> TickerX11Surface::Make(uintptr_t window, QSize size) {
  if (QGuiApplication::platformName() != QLatin1String("xcb") || window == 0 || size.isEmpty())
    return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* qt = x11 != nullptr ? x11->connection() : nullptr;
  if (qt == nullptr || xcb_connection_has_error(qt)) return nullptr;
  // Qt's requests that made the window must have reached the server.
  xcb_flush(qt);
  auto x = std::make_unique<Connection>();
  x->c = ConnectLikeQt(qt);
  if (x->c == nullptr) return nullptr;
  x->window = static_cast<xcb_window_t>(window);
  x->size = size;
  if (!HoldsRgb32(x->c, x->window, size, &x->depth)) return nullptr;
  x->timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  x->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (x->timer < 0 || x->wake < 0) return nullptr;
  x->gc = xcb_generate_id(x->c);
  // Black with a full alpha byte where the window has one; no exposure
  // events, as the source is always a pixmap that the server holds whole.
  const uint32_t values[] = {x->depth == 32 ? 0xff000000u : 0u, 0};
  xcb_create_gc(x->c, x->gc, x->window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
  x->qt = qt;
  if (!SetUpServerTiming(x->c, qt, &x->serverTime, &x->stop)) x->serverTime = x->stop = 0;
  xcb_flush(x->c);
  return std::unique_ptr<TickerX11Surface>(new TickerX11Surface(std::move(x)));
}

TickerX11Surface::TickerX11Surface(std::unique_ptr<Connection> x) : x_(std::move(x)) {
  x_->thread = std::thread([this] { RunScrollThread(); });
}

TickerX11Surface::~TickerX11Surface() {
  // Steps still queued must not draw into a window that may be gone.
  StopScrolling(0);
  const uint64_t one = 1;
  if (write(x_->wake, &one, sizeof one) != sizeof one) std::abort();
  x_->thread.join();
  FreeText();
  xcb_free_gc(x_->c, x_->gc);
  xcb_flush(x_->c);
}

void TickerX11Surface::RunScrollThread() {
  pollfd fds[] = {
      {x_->timer, POLLIN, 0}, {x_->wake, POLLIN, 0}, {xcb_get_file_descriptor(x_->c), POLLIN, 0}};
  for (;;) {
    if (poll(fds, 3, -1) < 0) continue;  // interrupted
    if (fds[1].revents != 0) return;
    if (fds[2].revents != 0) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(x_->c)) std::free(event);
      // A broken connection stays readable: nothing more can be drawn.
      if (xcb_connection_has_error(x_->c)) return;
    }
    if (fds[0].revents != 0) {
      uint64_t expirations = 0;
      if (read(x_->timer, &expirations, sizeof expirations) != sizeof expirations) continue;
      const std::lock_guard<std::mutex> hold(x_->lock);
      if (!x_->scrolling) continue;
      if (x_->serverTime != 0) {
        Queue(NowMs());
        continue;
      }
      const int before = x_->offset + x_->left;
      x_->offset = x_->step(x_->offset);
      // Nothing is drawn while the text stays outside the window.
      if (Shows(before) || Shows(x_->offset + x_->left)) DrawText(x_->offset + x_->left);
    }
  }
}

void TickerX11Surface::StartScrolling(int offset, int left, std::function<int(int)> step,
                                      int periodMs) {
  const std::lock_guard<std::mutex> hold(x_->lock);
  if (x_->scrolling) return;
  x_->scrolling = true;
  x_->offset = offset;
  x_->left = left;
  x_->step = std::move(step);
  x_->periodMs = std::max(1, periodMs);
  int timerMs = x_->periodMs;
  // The server's clock is read again at every start (the queue of the last
  // scroll has been released, so the answer comes at once): both clocks
  // count milliseconds, and a server clock that was set or wrapped since
  // the last start is lined up again.
  if (x_->serverTime != 0) {
    int64_t server = 0;
    const int64_t before = NowMs();
    if (x11sync::CounterValue(x_->c, x_->serverTime, &server)) {
      x_->skew = server - (before + NowMs()) / 2;
      x_->queue.clear();
      x_->nextDue = NowMs() + x_->periodMs;
      x_->lastOffset = offset;
      Queue(NowMs());
      timerMs = kRefillMs;
    } else {
      x_->serverTime = 0;  // the connection is broken: the timer goes on alone
    }
  }
  const timespec period{timerMs / 1000, (timerMs % 1000) * 1000000L};
  const itimerspec every{period, period};
  timerfd_settime(x_->timer, 0, &every, nullptr);
}

void TickerX11Surface::ForgetDue(int64_t now) {
  // Steps now due are the ones on the screen (or on their way to it).
  while (!x_->queue.empty() && x_->queue.front().due <= now) {
    x_->offset = x_->queue.front().offset;
    x_->queue.pop_front();
  }
}

void TickerX11Surface::Queue(int64_t now) {
  ForgetDue(now);
  // Steps whose time has passed unqueued (the thread woke late) are not
  // drawn one by one: the last of them is drawn at once.
  bool late = false;
  for (; x_->nextDue <= now; x_->nextDue += x_->periodMs) {
    x_->lastOffset = x_->step(x_->lastOffset);
    x_->offset = x_->lastOffset;
    late = true;
  }
  if (late) DrawText(x_->offset + x_->left);
  for (; x_->nextDue <= now + kQueueAheadMs; x_->nextDue += x_->periodMs) {
    const int before = x_->lastOffset + x_->left;
    x_->lastOffset = x_->step(x_->lastOffset);
    x_->queue.push_back({x_->nextDue, x_->lastOffset});
    // Nothing is drawn while the text stays outside the window.
    if (!Shows(before) && !Shows(x_->lastOffset + x_->left)) continue;
    // Until the server's clock reaches the step, or the stop counter its
    // stop value; and no event when the wait ends.
    xcb_sync_waitcondition_t wait[2]{};
    wait[0].trigger = {x_->serverTime, XCB_SYNC_VALUETYPE_ABSOLUTE,
                       x11sync::Value(x_->nextDue + x_->skew),
                       XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON};
    wait[1].trigger = {x_->stop, XCB_SYNC_VALUETYPE_ABSOLUTE, x11sync::Value(x_->stopValue),
                       XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON};
    wait[0].event_threshold = wait[1].event_threshold = x11sync::Value(INT64_MAX);
    xcb_sync_await(x_->c, 2, wait);
    DrawText(x_->lastOffset + x_->left, false);
  }
  xcb_flush(x_->c);
}

int TickerX11Surface::StopScrolling(int offset) {
  const std::lock_guard<std::mutex> hold(x_->lock);
  if (!x_->scrolling) return offset;
  x_->scrolling = false;
  const itimerspec never{};
  timerfd_settime(x_->timer, 0, &never, nullptr);
  if (x_->serverTime != 0) {
    const int64_t now = NowMs();
    // On Qt's connection, which the server is not holding back: the GC of
    // the queued steps clips everything away and the stop counter releases
    // their Awaits; once the server has answered, a queued step draws
    // nothing. Then, on the surface's own connection and so after every
    // queued step, the GC draws again and the step due now is shown.
    xcb_rectangle_t none{};
    xcb_void_cookie_t cookies[] = {
        xcb_set_clip_rectangles_checked(x_->qt, XCB_CLIP_ORDERING_UNSORTED, x_->gc, 0, 0, 0, &none),
        xcb_sync_set_counter_checked(x_->qt, x_->stop, x11sync::Value(x_->stopValue))};
    for (xcb_void_cookie_t cookie : cookies) std::free(xcb_request_check(x_->qt, cookie));
    ++x_->stopValue;
    ForgetDue(now);
    x_->queue.clear();
    const uint32_t noClip[] = {XCB_NONE};
    xcb_change_gc(x_->c, x_->gc, XCB_GC_CLIP_MASK, noClip);
    DrawText(x_->offset + x_->left);
  }
  return x_->offset;
}

bool TickerX11Surface::Scrolling() const {
  const std::lock_guard<std::mutex> hold(x_->lock);
  return x_->scrolling;
}

void TickerX11Surface::Sync() {
  // A round trip on the own connection would wait for the queued steps.
  const std::lock_guard<std::mutex> hold(x_->lock);
  if (x_->scrolling && x_->serverTime != 0) return;
  std::free(xcb_get_input_focus_reply(x_->c, xcb_get_input_focus(x_->c), nullptr));
}

void TickerX11Surface::FreeText() {
  if (x_->text != 0) xcb_free_pixmap(x_->c, x_->text);
  x_->text = 0;
  x_->textWidth = 0;
}

void TickerX11Surface::PutImage(uint32_t drawable, const QImage& image, int x, int y) {
  // Rows in pieces that each fit in one request.
  const uint32_t maxBytes = xcb_get_maximum_request_length(x_->c) * 4u;
  const auto rowBytes = static_cast<uint32_t>(image.bytesPerLine());
  const int rowsPerRequest =
      std::max(1, static_cast<int>((maxBytes - 64) / std::max<uint32_t>(rowBytes, 1)));
  for (int row = 0; row < image.height(); row += rowsPerRequest) {
    const int rows = std::min(rowsPerRequest, image.height() - row);
    xcb_put_image(x_->c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x_->gc,
                  static_cast<uint16_t>(image.width()), static_cast<uint16_t>(rows),
                  static_cast<int16_t>(x), static_cast<int16_t>(y + row), 0, x_->depth,
                  rowBytes * static_cast<uint32_t>(rows), image.constScanLine(row));
  }
}

bool TickerX11Surface::SetText(const QImage& text) {
  const std::lock_guard<std::mutex> hold(x_->lock);
  FreeText();
  if (text.isNull()) return true;
  x_->margin = x_->size.width() + 2;
  const int width = text.width() + 2 * x_->margin;
  if (width > kMaxPixmapWidth) return false;
  x_->text = xcb_generate_id(x_->c);
  x_->textWidth = text.width();
  const auto h = static_cast<uint16_t>(x_->size.height());
  xcb_create_pixmap(x_->c, x_->depth, x_->text, x_->window, static_cast<uint16_t>(width), h);
  const xcb_rectangle_t all{0, 0, static_cast<uint16_t>(width), h};
  xcb_poly_fill_rectangle(x_->c, x_->text, x_->gc, 1, &all);
  const QImage rows = text.convertToFormat(QImage::Format_RGB32)
                          .copy(0, 0, text.width(), std::min(text.height(), x_->size.height()));
  PutImage(x_->text, rows, x_->margin, 0);
  xcb_flush(x_->c);
  return true;
}

void TickerX11Surface::ShowText(int x) {
  const std::lock_guard<std::mutex> hold(x_->lock);
  if (x_->scrolling && x_->serverTime != 0) {
    // The own connection is held back by the queue: the step due now is
    // drawn through Qt's, at once.
    const int64_t now = NowMs();
    ForgetDue(now);
    DrawText(x_->offset + x_->left, true, true);
    return;
  }
  DrawText(x_->scrolling ? x_->offset + x_->left : x);
}

bool TickerX11Surface::Shows(int x) const {
  return x_->text != 0 && x < x_->size.width() && x + x_->textWidth > 0;
}

void TickerX11Surface::DrawText(int x, bool flush, bool throughQt) {
  xcb_connection_t* c = throughQt ? x_->qt : x_->c;
  const auto w = static_cast<uint16_t>(x_->size.width());
  const auto h = static_cast<uint16_t>(x_->size.height());
  if (!Shows(x)) {
    const xcb_rectangle_t all{0, 0, w, h};
    xcb_poly_fill_rectangle(c, x_->window, x_->gc, 1, &all);
  } else {
    xcb_copy_area(c, x_->text, x_->window, x_->gc, static_cast<int16_t>(x_->margin - x), 0, 0, 0, w,
                  h);
  }
  if (flush) xcb_flush(c);
}

void TickerX11Surface::TimeStepsOnServer(bool allowed) {
  useServerTiming = allowed;
}

bool TickerX11Surface::StepsTimedByServer() const {
  const std::lock_guard<std::mutex> hold(x_->lock);
  return x_->scrolling && x_->serverTime != 0;
}

void TickerX11Surface::ShowFrame(const QImage& frame) {
  const std::lock_guard<std::mutex> hold(x_->lock);
  PutImage(x_->window, frame.convertToFormat(QImage::Format_RGB32), 0, 0);
  xcb_flush(x_->c);
}
