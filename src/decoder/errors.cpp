#include "errors.h"

#include <atomic>

namespace sonidec {

namespace {
std::atomic<int32_t> g_last_error{0};
}

int32_t last_error() {
  return g_last_error.load(std::memory_order_relaxed);
}
void set_last_error(int32_t code) {
  g_last_error.store(code, std::memory_order_relaxed);
}

}  // namespace sonidec
