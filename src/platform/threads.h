// Threads for the decoder library: a thread object with Windows-style priority
// levels, and sleeping.
#ifndef PLATFORM_THREADS_H
#define PLATFORM_THREADS_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace platform {

// Windows thread priority levels, passed through unchanged by the callers.
inline constexpr int32_t THREAD_PRIORITY_IDLE = -15;
inline constexpr int32_t THREAD_PRIORITY_LOWEST = -2;
inline constexpr int32_t THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int32_t THREAD_PRIORITY_NORMAL = 0;
inline constexpr int32_t THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int32_t THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int32_t THREAD_PRIORITY_TIME_CRITICAL = 15;

// A thread that runs one function. The destructor waits for it.
class Thread {
 public:
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts body on a new thread at the given priority level.
  void Start(std::function<void()> body, int32_t priority);
  // Applies a priority level to the running thread (a refused raise is ignored).
  // Callable from any thread.
  void SetPriority(int32_t priority);
  // Waits without time limit for the thread to end. Must not be called by the thread itself.
  void Wait();
  bool Started() const { return thread_.joinable(); }

 private:
  std::thread thread_;
  std::atomic<int> tid_{0};  // kernel thread id, for priority changes from outside
};

// Sleeps for ms milliseconds; 0 yields the processor.
void Sleep(uint32_t ms);

}  // namespace platform

#endif  // PLATFORM_THREADS_H
