#include "threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

namespace platform {

namespace {

// Windows levels to nice values. A raise above the current nice value needs
// privileges that a desktop user seldom has; the kernel refuses it and we ignore that.
int NiceFor(int32_t priority) {
  if (priority <= THREAD_PRIORITY_IDLE) return 19;
  if (priority >= THREAD_PRIORITY_TIME_CRITICAL) return -10;
  if (priority < -2) priority = -2;
  if (priority > 2) priority = 2;
  return -5 * priority;  // -2 -> 10, -1 -> 5, 0 -> 0, 1 -> -5, 2 -> -10
}

void ApplyNice(int tid, int32_t priority) {
  if (tid != 0) (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceFor(priority));
}

}  // namespace

Thread::~Thread() {
  Wait();
}

void Thread::Start(std::function<void()> body, int32_t priority) {
  Wait();
  tid_ = 0;
  thread_ = std::thread([this, body = std::move(body), priority] {
    int tid = static_cast<int>(::syscall(SYS_gettid));
    tid_ = tid;
    ApplyNice(tid, priority);
    body();
  });
}

void Thread::SetPriority(int32_t priority) {
  ApplyNice(tid_.load(), priority);
}

void Thread::Wait() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Sleep(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

}  // namespace platform
