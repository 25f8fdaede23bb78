// What a steady 20-a-second scroll step costs the X server and its client,
// by the way the steps are timed (a bare xcb program, no toolkit):
//
//   x_step_cost timer SECONDS
//       the client wakes on a timer every 50 ms and sends one CopyArea
//   x_step_cost sync SECONDS AHEAD_MS REFILL_MS
//       the server times the steps: the client queues, for every step of
//       the next AHEAD_MS, a SYNC Await on the server's SERVERTIME counter
//       followed by the step's CopyArea, in one write, and sleeps; it tops
//       the queue up every REFILL_MS
//   x_step_cost present SECONDS AHEAD_MS REFILL_MS
//       the same with the Present extension: each step a PresentPixmap of
//       the text pixmap at the step's offset with a target frame count on
//       the window's (real or made-up) vertical blank clock
//
// Prints the client's and the X server's processor time over the run as a
// share of one core (from /proc/PID/schedstat), and the client's writes.
// The X server's process id is given in XSERVER_PID. Run it pinned beside a
// private Xvfb (taskset -c 9 Xvfb ..., taskset -c 10 x_step_cost ...).
#include <dirent.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <xcb/present.h>
#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "x11_sync_counters.h"

namespace {

constexpr int kWidth = 290, kHeight = 48, kTextWidth = 900, kPeriodMs = 50;

// All threads of the process.
uint64_t CpuNs(const std::string& pid) {
  uint64_t total = 0;
  const std::string tasks = "/proc/" + pid + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return 0;
  while (dirent* task = readdir(dir)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + task->d_name + "/schedstat");
    uint64_t ns = 0;
    in >> ns;
    total += ns;
  }
  closedir(dir);
  return total;
}

uint64_t Writes() {
  std::ifstream in("/proc/self/io");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("syscw:", 0) == 0) return std::stoull(line.substr(6));
  return 0;
}

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

xcb_sync_counter_t ServerTime(xcb_connection_t* c) {
  auto* init = xcb_sync_initialize_reply(
      c, xcb_sync_initialize(c, XCB_SYNC_MAJOR_VERSION, XCB_SYNC_MINOR_VERSION), nullptr);
  if (init == nullptr) return 0;
  std::free(init);
  return x11sync::SystemCounter(c, "SERVERTIME");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: x_step_cost timer|sync SECONDS [AHEAD_MS REFILL_MS]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const int seconds = std::atoi(argv[2]);
  const int aheadMs = argc > 3 ? std::atoi(argv[3]) : 2000;
  const int refillMs = argc > 4 ? std::atoi(argv[4]) : 1000;
  const char* xpid = std::getenv("XSERVER_PID");
  if (xpid == nullptr) return 2;

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  const uint32_t black[] = {screen->black_pixel};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, kWidth, kHeight, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, black);
  xcb_map_window(c, window);
  const xcb_pixmap_t text = xcb_generate_id(c);
  const int pixmapWidth = kTextWidth + 2 * (kWidth + 2);
  xcb_create_pixmap(c, screen->root_depth, text, window, pixmapWidth, kHeight);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  const uint32_t values[] = {0x00ffff00u, 0};
  xcb_create_gc(c, gc, window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
  for (int x = 0; x < pixmapWidth; x += 30) {
    const xcb_rectangle_t r{static_cast<int16_t>(x), 8, 20, 32};
    xcb_poly_fill_rectangle(c, text, gc, 1, &r);
  }
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

  int offset = kWidth;
  const auto copyStep = [&] {
    offset = offset > -kTextWidth ? offset - 2 : kWidth + 1;
    xcb_copy_area(c, text, window, gc, static_cast<int16_t>(kWidth + 2 - offset), 0, 0, 0, kWidth,
                  kHeight);
  };

  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  // The server times the steps: queueStep(i) queues step i (due i periods
  // from now) for every step of the next aheadMs, topped up every refillMs.
  const auto runQueued = [&](const std::function<void(int64_t)>& queueStep, int64_t end) {
    const int64_t first = NowMs();
    int64_t next = 1;  // the first step not yet queued
    const itimerspec every{{refillMs / 1000, (refillMs % 1000) * 1000000L},
                           {refillMs / 1000, (refillMs % 1000) * 1000000L}};
    timerfd_settime(timer, 0, &every, nullptr);
    for (;;) {
      const int64_t now = NowMs();
      if (now >= end) break;
      for (; first + next * kPeriodMs <= std::min(now + aheadMs, end); ++next) queueStep(next);
      xcb_flush(c);
      uint64_t n = 0;
      if (read(timer, &n, sizeof n) != sizeof n) continue;
      // Errors and events are read and dropped.
      while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
    }
    // Every queued step has been carried out.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  };
  const uint64_t cpu0 = CpuNs("self"), x0 = CpuNs(xpid), w0 = Writes();
  const int64_t start = NowMs(), end = start + int64_t{seconds} * 1000;
  int steps = 0;
  if (mode == "timer" || mode == "noop" || mode == "batch") {
    // batch: 20 steps in one write once a second (what drawing costs the
    // server without its wake-ups); noop: a request that does nothing, 20
    // times a second (what the wake-ups cost without drawing).
    const long period = mode == "batch" ? 1000 : kPeriodMs;
    const itimerspec every{{period / 1000, (period % 1000) * 1000000L},
                           {period / 1000, (period % 1000) * 1000000L}};
    timerfd_settime(timer, 0, &every, nullptr);
    while (NowMs() < end) {
      uint64_t n = 0;
      if (read(timer, &n, sizeof n) != sizeof n) continue;
      for (int i = 0; i < (mode == "batch" ? 1000 / kPeriodMs : 1); ++i) {
        if (mode == "noop")
          xcb_no_operation(c);
        else
          copyStep();
        ++steps;
      }
      xcb_flush(c);
    }
  } else if (mode == "present") {
    auto* version = xcb_present_query_version_reply(c, xcb_present_query_version(c, 1, 2), nullptr);
    if (version == nullptr) {
      std::fprintf(stderr, "no Present extension\n");
      return 1;
    }
    std::free(version);
    // The window's frame counter now and its rate, from two notifies.
    const xcb_present_event_t eid = xcb_generate_id(c);
    xcb_present_select_input(c, eid, window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
    const auto notified = [&](uint64_t target, uint64_t* ust) {
      xcb_present_notify_msc(c, window, 0, target, 0, 0);
      xcb_flush(c);
      for (;;) {
        xcb_generic_event_t* e = xcb_wait_for_event(c);
        if (e == nullptr) return uint64_t{0};
        if ((e->response_type & 0x7f) == XCB_GE_GENERIC) {
          auto* complete = reinterpret_cast<xcb_present_complete_notify_event_t*>(e);
          if (complete->event_type == XCB_PRESENT_EVENT_COMPLETE_NOTIFY) {
            const uint64_t msc = complete->msc;
            *ust = complete->ust;
            std::free(e);
            return msc;
          }
        }
        std::free(e);
      }
    };
    uint64_t ust0 = 0, ust1 = 0;
    const uint64_t msc0 = notified(0, &ust0);
    const uint64_t msc1 = notified(msc0 + 10, &ust1);
    xcb_present_select_input(c, eid, window, 0);
    const double frameUs = msc1 > msc0 ? static_cast<double>(ust1 - ust0) / (msc1 - msc0) : 16667;
    const uint64_t perStep =
        std::max<uint64_t>(1, static_cast<uint64_t>(kPeriodMs * 1000 / frameUs + 0.5));
    std::fprintf(stderr, "frame %.0f us, %llu frames a step\n", frameUs,
                 static_cast<unsigned long long>(perStep));
    uint32_t serial = 0;
    runQueued(
        [&](int64_t i) {
          offset = offset > -kTextWidth ? offset - 2 : kWidth + 1;
          xcb_present_pixmap(c, window, text, ++serial, 0, 0,
                             static_cast<int16_t>(offset - kWidth - 2), 0, 0, 0, 0,
                             XCB_PRESENT_OPTION_COPY, msc1 + static_cast<uint64_t>(i) * perStep, 0,
                             0, 0, nullptr);
          ++steps;
        },
        end);
  } else {
    const xcb_sync_counter_t serverTime = ServerTime(c);
    if (serverTime == 0) {
      std::fprintf(stderr, "no SYNC SERVERTIME counter\n");
      return 1;
    }
    // The server's clock against ours, once.
    int64_t server = 0;
    if (!x11sync::CounterValue(c, serverTime, &server)) return 1;
    const int64_t skew = server - NowMs();
    const int64_t first = NowMs();
    runQueued(
        [&](int64_t i) {
          const int64_t due = first + i * kPeriodMs + skew;
          xcb_sync_waitcondition_t wait{};
          wait.trigger.counter = serverTime;
          wait.trigger.wait_type = XCB_SYNC_VALUETYPE_ABSOLUTE;
          wait.trigger.wait_value = x11sync::Value(due);
          wait.trigger.test_type = XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON;
          // No CounterNotify event when the wait ends (the server would
          // send one whenever the counter is this far past the wait value).
          wait.event_threshold = x11sync::Value(INT64_MAX);
          xcb_sync_await(c, 1, &wait);
          copyStep();
          ++steps;
        },
        end);
  }
  const double elapsed = static_cast<double>(NowMs() - start) / 1000.0;
  const double client = static_cast<double>(CpuNs("self") - cpu0) / (elapsed * 1e7);
  const double server = static_cast<double>(CpuNs(xpid) - x0) / (elapsed * 1e7);
  std::printf("%s %.1f s, %d steps: client %.3f %%, X server %.3f %%, writes %.1f/s\n",
              mode.c_str(), elapsed, steps, client, server,
              static_cast<double>(Writes() - w0) / elapsed);
  xcb_disconnect(c);
  return 0;
}
