// The benchmarks' clock: the median time of an action over a number of runs.
#ifndef BENCH_MEDIAN_MS_H
#define BENCH_MEDIAN_MS_H

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// Runs prepare (not timed) and then action (timed) runs times; returns the
// median of the action's times in milliseconds.
inline double MedianMs(int runs, const std::function<void()>& prepare,
                       const std::function<void()>& action) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    action();
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

#endif  // BENCH_MEDIAN_MS_H
