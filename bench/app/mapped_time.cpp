// mapped_time: how long a program takes from its start to its first mapped
// top-level window of a given size, and its private memory then.
//
//   mapped_time RUNS WIDTH HEIGHT PROGRAM [ARGS...]
//
// Runs PROGRAM RUNS times on the X display of $DISPLAY (each run with a
// fresh XDG_RUNTIME_DIR, so no run finds an earlier copy), watches the root
// window for the MapNotify of a WIDTH x HEIGHT window, reads
// /proc/PID/smaps_rollup a second later, ends the program and prints the
// median, lowest and highest time and the median private dirty memory.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: mapped_time RUNS WIDTH HEIGHT PROGRAM [ARGS...]\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]), width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x)) {
    std::fprintf(stderr, "mapped_time: no X display\n");
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(x);

  // Pages of a program or library that was just built or copied are still
  // dirty in the page cache, and smaps counts them as the program's private
  // dirty memory until they are written back; write them back first.
  sync();

  std::vector<double> times;
  std::vector<long> memory;
  for (int run = 0; run < runs; ++run) {
    char runtime[] = "/tmp/mapped_time.XXXXXX";
    if (mkdtemp(runtime) == nullptr) return 1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("XDG_RUNTIME_DIR", runtime, 1);
      execv(argv[4], argv + 4);
      _exit(127);
    }
    double ms = -1;
    while (ms < 0) {
      xcb_generic_event_t* event = xcb_wait_for_event(x);
      if (event == nullptr) break;
      if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(x, xcb_get_geometry(x, map->window), nullptr);
        if (g != nullptr && g->width == width && g->height == height)
          ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                   .count();
        free(g);
      }
      free(event);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    memory.push_back(PrivateKiB(pid));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::system((std::string("rm -rf ") + runtime).c_str());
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
  xcb_disconnect(x);
  return 0;
}
