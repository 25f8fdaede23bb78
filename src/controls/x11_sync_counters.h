// The SYNC extension's counters as the ticker's X surface and the window
// benchmarks use them (header only: the benchmarks do not link the
// controls).
#ifndef CONTROLS_X11_SYNC_COUNTERS_H
#define CONTROLS_X11_SYNC_COUNTERS_H

#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace x11sync {

// The system counter called name (e.g. "SERVERTIME"), or 0. The list is
// walked by hand: each entry is the counter (4 bytes), its resolution (8),
// the name's length (2) and the name, padded to 4 bytes as a whole (xcb's
// iterator pads the name alone and loses its place after the first entry).
inline xcb_sync_counter_t SystemCounter(xcb_connection_t* c, std::string_view name) {
  auto* list = xcb_sync_list_system_counters_reply(c, xcb_sync_list_system_counters(c), nullptr);
  if (list == nullptr) return 0;
  xcb_sync_counter_t found = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(list + 1);
  const auto* end = reinterpret_cast<const uint8_t*>(list) + 32 + 4 * size_t{list->length};
  for (uint32_t i = 0; i < list->counters_len && p + 14 <= end; ++i) {
    uint32_t counter = 0;
    uint16_t length = 0;
    std::memcpy(&counter, p, 4);
    std::memcpy(&length, p + 12, 2);
    if (p + 14 + length > end) break;
    if (std::string_view(reinterpret_cast<const char*>(p) + 14, length) == name) found = counter;
    p += (14u + length + 3u) & ~3u;
  }
  std::free(list);
  return found;
}

// The counter's value; false when the server gave none.
inline bool CounterValue(xcb_connection_t* c, xcb_sync_counter_t counter, int64_t* value) {
  auto* reply = xcb_sync_query_counter_reply(c, xcb_sync_query_counter(c, counter), nullptr);
  if (reply == nullptr) return false;
  *value = static_cast<int64_t>((uint64_t{static_cast<uint32_t>(reply->counter_value.hi)} << 32) |
                                reply->counter_value.lo);
  std::free(reply);
  return true;
}

inline xcb_sync_int64_t Value(int64_t v) {
  return {static_cast<int32_t>(v >> 32), static_cast<uint32_t>(v)};
}

}  // namespace x11sync

#endif  // CONTROLS_X11_SYNC_COUNTERS_H
