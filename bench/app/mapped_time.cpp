// mapped_time: how long a program takes from its start to its first mapped
// top-level window of a given size, its private memory then, and (with
// --ping) how soon its main loop answers once the window is mapped.
//
//   mapped_time [--ping SECONDS] RUNS WIDTH HEIGHT PROGRAM [ARGS...]
//
// Runs PROGRAM RUNS times on the X display of $DISPLAY (each run with a
// fresh XDG_RUNTIME_DIR under $TMPDIR, so no run finds an earlier copy),
// watches the root window for the MapNotify of a WIDTH x HEIGHT window,
// reads /proc/PID/smaps_rollup a second later, ends the program and prints
// the median, lowest and highest time and the median private dirty memory.
//
// MAPPED_TIME_RESET, when set, is a shell command run before each run (not
// timed): a peer that keeps what it was given in its settings can be reset
// to them.
//
// With --ping, the window is sent the window manager's _NET_WM_PING as soon
// as it maps and then again each time it answers, for SECONDS: a toolkit
// answers it from its main loop, so the answer times are how long a click or
// a key would wait. Printed: the median first answer after the map, and the
// median of each run's longest answer.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Private_Dirty of pid in KiB: the memory the program wrote itself. (Its
// Private_Clean pages are library code that no other process happens to
// map at the moment; they depend on what else runs.)
long PrivateKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0, total = 0;
  std::string unit;
  while (in >> key) {
    if (key == "Private_Dirty:") {
      in >> value >> unit;
      total += value;
    } else {
      std::getline(in, unit);
    }
  }
  return total;
}

template <typename T>
T Median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The next event, or null when none comes within timeoutMs (or the
// connection broke).
xcb_generic_event_t* WaitEvent(xcb_connection_t* x, int timeoutMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (xcb_generic_event_t* event = xcb_poll_for_event(x)) return event;
    if (xcb_connection_has_error(x)) return nullptr;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return nullptr;
    pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left));
  }
}

xcb_atom_t Atom(xcb_connection_t* x, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, std::strlen(name), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  free(reply);
  return atom;
}

struct Pinger {
  xcb_connection_t* x;
  xcb_window_t root;
  xcb_atom_t protocols, ping;
  uint32_t serial = 0;

  void Send(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols;
    message.data.data32[0] = ping;
    message.data.data32[1] = ++serial;  // stands for the time stamp: each answer is told apart
    message.data.data32[2] = window;
    xcb_send_event(x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(x);
  }

  // True when event is the answer to the last ping.
  bool IsAnswer(const xcb_generic_event_t* event) const {
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
    return m->type == protocols && m->data.data32[0] == ping && m->data.data32[1] == serial;
  }
};

}  // namespace

int main(int argc, char** argv) {
  double pingSeconds = 0;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--ping") == 0) {
    pingSeconds = std::atof(argv[2]);
    first = 3;
  }
  if (argc < first + 4) {
    std::fprintf(stderr,
                 "usage: mapped_time [--ping SECONDS] RUNS WIDTH HEIGHT PROGRAM [ARGS...]\n");
    return 2;
  }
  const int runs = std::atoi(argv[first]), width = std::atoi(argv[first + 1]),
            height = std::atoi(argv[first + 2]);
  char** program = argv + first + 3;
  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x)) {
    std::fprintf(stderr, "mapped_time: no X display\n");
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
  // Maps are seen on the root window's substructure; toolkits send the
  // answers to pings to the root window for its structure (Qt) or its
  // substructure (GTK) listeners.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
  Pinger pinger{x, screen->root, Atom(x, "WM_PROTOCOLS"), Atom(x, "_NET_WM_PING")};
  xcb_flush(x);

  // Pages of a program or library that was just built or copied are still
  // dirty in the page cache, and smaps counts them as the program's private
  // dirty memory until they are written back; write them back first.
  sync();

  const char* tmp = std::getenv("TMPDIR");
  const std::string runtimeTemplate =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/mapped_time.XXXXXX";
  std::vector<double> times, firstAnswers, longestAnswers;
  std::vector<long> memory;
  for (int run = 0; run < runs; ++run) {
    std::vector<char> runtime(runtimeTemplate.begin(), runtimeTemplate.end());
    runtime.push_back('\0');
    if (mkdtemp(runtime.data()) == nullptr) {
      std::perror("mapped_time: mkdtemp");
      return 1;
    }
    if (const char* reset = std::getenv("MAPPED_TIME_RESET"); reset != nullptr && *reset != '\0')
      if (std::system(reset) != 0) std::fprintf(stderr, "mapped_time: the reset command failed\n");
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("XDG_RUNTIME_DIR", runtime.data(), 1);
      execv(program[0], program);
      _exit(127);
    }
    double ms = -1;
    xcb_window_t window = XCB_WINDOW_NONE;
    while (ms < 0) {
      xcb_generic_event_t* event = WaitEvent(x, 30000);
      if (event == nullptr) break;
      if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(x, xcb_get_geometry(x, map->window), nullptr);
        if (g != nullptr && g->width == width && g->height == height) {
          ms = MsSince(start);
          window = map->window;
        }
        free(g);
      }
      free(event);
    }
    if (ms >= 0 && pingSeconds > 0) {
      const auto mapped = Clock::now();
      double longest = 0, firstAnswer = -1;
      while (MsSince(mapped) < pingSeconds * 1000) {
        const auto sent = Clock::now();
        pinger.Send(window);
        bool answered = false;
        while (!answered) {
          xcb_generic_event_t* event = WaitEvent(x, 5000);
          if (event == nullptr) break;
          answered = pinger.IsAnswer(event);
          free(event);
        }
        if (!answered) {
          std::fprintf(stderr, "mapped_time: no answer to a ping within 5 s\n");
          break;
        }
        const double wait = MsSince(sent);
        if (firstAnswer < 0) firstAnswer = MsSince(mapped);
        longest = std::max(longest, wait);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      firstAnswers.push_back(firstAnswer);
      longestAnswers.push_back(longest);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    memory.push_back(PrivateKiB(pid));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::system((std::string("rm -rf ") + runtime.data()).c_str());
    if (ms < 0) {
      std::fprintf(stderr, "mapped_time: the window was never mapped\n");
      return 1;
    }
    times.push_back(ms);
  }
  std::printf("start-up to mapped window: median %.1f ms (lowest %.1f, highest %.1f, %d runs)\n",
              Median(times), *std::min_element(times.begin(), times.end()),
              *std::max_element(times.begin(), times.end()), runs);
  std::printf("private (dirty) memory with the window mapped: median %.1f MiB\n",
              static_cast<double>(Median(memory)) / 1024.0);
  if (!firstAnswers.empty()) {
    std::printf("first answer of the main loop after the map: median %.1f ms\n",
                Median(firstAnswers));
    std::printf("longest answer in the %.0f s after the map: median %.1f ms (highest %.1f)\n",
                pingSeconds, Median(longestAnswers),
                *std::max_element(longestAnswers.begin(), longestAnswers.end()));
  }
  xcb_disconnect(x);
  return 0;
}
