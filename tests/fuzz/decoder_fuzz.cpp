// Fuzz target: any bytes as a caller-supplied stream, opened and decoded to a
// WAV file through the exported interface. The decoding must end in a clean
// error code or in PCM, without any memory error, leak or hang.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "sonidec.h"

namespace {

const uint8_t* g_data;
size_t g_size;
size_t g_position;

void OpenProc(uint32_t, bool* not_seekable, uint32_t* handle) {
  *not_seekable = false;
  g_position = 0;
  *handle = 1;
}
void CloseProc(uint32_t, uint32_t) {}
void RewindProc(uint32_t, uint32_t, bool* ok) {
  g_position = 0;
  *ok = true;
}
void ReadProc(uint32_t, uint32_t, void* buffer, uint32_t count, uint32_t* count_read, bool* ok) {
  size_t n = std::min<size_t>(count, g_size - g_position);
  if (n) std::memcpy(buffer, g_data + g_position, n);
  g_position += n;
  *count_read = static_cast<uint32_t>(n);
  *ok = true;
}
void SeekProc(uint32_t, uint32_t, int32_t offset, int32_t origin, uint32_t* new_position) {
  long target = (origin == 0 ? 0 : static_cast<long>(g_position)) + offset;
  if (target < 0 || static_cast<size_t>(target) > g_size) {
    *new_position = origin == 0 ? 0xFFFFFFFFu : 0;
    return;
  }
  g_position = static_cast<size_t>(target);
  *new_position = static_cast<uint32_t>(target);
}
void SizeProc(uint32_t, uint32_t, uint32_t* size) {
  *size = static_cast<uint32_t>(g_size);
}

std::string WaveName() {
  static std::string name = "/tmp/sonidec-fuzz-" + std::to_string(::getpid()) + ".wav";
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_data = data;
  g_size = size;
  g_position = 0;
  init();
  if (Open(nullptr, true, OpenProc, CloseProc, RewindProc, ReadProc, SeekProc, SizeProc, 0)) {
    std::string wave = WaveName();
    SetOutputDevice(SONIDEC_OUTPUT_WAVE_FILE, wave.c_str());
    uint8_t finished = 0;
    // Seek somewhere when the input says so, to reach the repositioning paths.
    uint32_t start = size > 8 && (data[size - 1] & 1) ? data[size - 2] * 40u : 0;
    if (Play(start, 0, &finished) == 0) {
      while (!std::atomic_ref<uint8_t>(finished).load() && GetPlayerMode() == SONIDEC_MODE_PLAYING)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Close();
  }
  deinit();
  return 0;
}
