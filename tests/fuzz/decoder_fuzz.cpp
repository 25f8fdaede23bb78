// Fuzz target: any bytes as a stream, opened by file name or as a caller-supplied
// stream (seekable or not), and decoded to a WAV file through the exported
// interface, from a position, with pauses and seeks while it plays. The decoding
// must end in a clean error code or in PCM, without any memory error, leak or hang.
//
// The last byte chooses: bit 0 play from a position (given by the byte before),
// bit 1 open by file name, bit 2 a stream that cannot be repositioned, bit 3 pause
// and seek while playing.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "sonidec.h"

namespace {

const uint8_t* g_data;
size_t g_size;
size_t g_position;
bool g_not_seekable;

void OpenProc(uint32_t, bool* not_seekable, uint32_t* handle) {
  *not_seekable = g_not_seekable;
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

std::string ScratchName(const char* extension) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr && *dir ? dir : "/tmp") + "/sonidec-fuzz-" +
         std::to_string(::getpid()) + extension;
}

bool OpenInput(const uint8_t* data, size_t size, bool by_name) {
  if (!by_name) {
    return Open(nullptr, true, OpenProc, CloseProc, RewindProc, ReadProc, SeekProc, SizeProc, 0);
  }
  static const std::string input = ScratchName(".mp3");
  FILE* f = std::fopen(input.c_str(), "wb");
  if (f == nullptr) return false;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  return Open(input.c_str(), false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

bool Ended(const uint8_t& finished) {
  int32_t mode = GetPlayerMode();
  return std::atomic_ref<const uint8_t>(finished).load() ||
         (mode != SONIDEC_MODE_PLAYING && mode != SONIDEC_MODE_PAUSED);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t choice = size > 8 ? data[size - 1] : 0;
  g_data = data;
  g_size = size;
  g_position = 0;
  g_not_seekable = (choice & 4) != 0;
  init();
  if (OpenInput(data, size, (choice & 2) != 0)) {
    static const std::string wave = ScratchName(".wav");
    SetOutputDevice(SONIDEC_OUTPUT_WAVE_FILE, wave.c_str());
    uint8_t finished = 0;
    // Play from a position when the input says so, to reach the repositioning paths.
    uint32_t start = (choice & 1) ? data[size - 2] * 40u : 0;
    if (Play(start, 0, &finished) == 0) {
      if (choice & 8) {
        // Pause, seek while paused and while playing, seek twice in a row.
        const uint32_t length = GetLength() > 0 ? static_cast<uint32_t>(GetLength()) : 1;
        for (unsigned i = 0; i < 3 && !Ended(finished); ++i) {
          Pause(false);
          Seek(data[i] * 97u % length);
          std::this_thread::sleep_for(std::chrono::microseconds(300));
          Seek(data[i + 1] * 61u % length);
          Pause(true);
          GetCurrentPos();
          std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
      }
      while (!Ended(finished)) {
        // A resume asked for before the pause was taken did nothing: resume again.
        if (GetPlayerMode() == SONIDEC_MODE_PAUSED) Pause(true);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    Close();
  }
  deinit();
  return 0;
}
