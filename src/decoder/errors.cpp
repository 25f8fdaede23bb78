#include "errors.h"

#include <atomic>

namespace sonidec {

namespace {
std::atomic<int32_t> g_last_error{0};
// Static TLS: the library is loaded with dlopen, and a flag this small fits the
// space the loader keeps for that, so no thread needs a dynamically allocated block.
__attribute__((tls_model("initial-exec"))) thread_local bool t_keep_stream_errors = false;
}  // namespace

int32_t last_error() {
  return g_last_error.load(std::memory_order_relaxed);
}

void set_last_error(int32_t code) {
  // The decoding thread neither publishes stream errors nor clears the caller's.
  if (t_keep_stream_errors && (code == 0 || code == 3 || code == 4)) return;
  g_last_error.store(code, std::memory_order_relaxed);
}

void keep_stream_errors_on_this_thread() {
  t_keep_stream_errors = true;
}

}  // namespace sonidec
