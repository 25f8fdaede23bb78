#include "api_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <utility>

#include "test_support.h"

namespace api_test {

using testing_support::Run;

sonidec_binding::Library& Lib() {
  static sonidec_binding::Library lib = [] {
    sonidec_binding::Library l;
    if (!sonidec_binding::Load(SONIDEC_LIBRARY, l)) std::abort();
    return l;
  }();
  return lib;
}

std::string MakeStream(const std::string& kind, double seconds) {
  static std::map<std::string, std::string> made;
  std::string key = kind + "-" + std::to_string(seconds);
  if (auto it = made.find(key); it != made.end()) return it->second;
  std::string dir = testing_support::TempDir();
  std::string wav = dir + "/" + key + ".wav";
  std::string out = dir + "/" + key + (kind.rfind("mp2", 0) == 0 ? ".mp2" : ".mp3");
  std::string len = std::to_string(seconds);
  bool mono = kind.find("mono") != std::string::npos;
  std::string rate = kind.find("lsf") != std::string::npos ? "22050" : "44100";
  std::string signal = "sox -n -r " + rate + " -b 16 -c " + (mono ? "1" : "2") + " '" + wav +
                       "' synth " + len + " sine 440 sine 660 gain -6 2>/dev/null";
  std::string encode;
  if (kind.rfind("mp2", 0) == 0) {
    encode = "twolame --quiet -b " + std::string(mono ? "96 -m m" : "192") + " '" + wav + "' '" +
             out + "'";
  } else {
    encode = "lame --quiet --noreplaygain -b " + std::string(mono ? "64 -m m" : "128") + " '" +
             wav + "' '" + out + "'";
  }
  std::string result;
  if (Run(signal) == 0 && Run(encode) == 0) result = out;
  made[key] = result;
  return result;
}

namespace {
std::vector<uint8_t> g_memory;
size_t g_memory_at = 0;
void MemoryOpen(uint32_t, bool* not_seekable, uint32_t* handle) {
  *not_seekable = true;
  g_memory_at = 0;
  *handle = 1;
}
void MemoryClose(uint32_t, uint32_t) {}
void MemoryRewind(uint32_t, uint32_t, bool* ok) {
  g_memory_at = 0;
  *ok = true;
}
void MemoryRead(uint32_t, uint32_t, void* buffer, uint32_t count, uint32_t* got, bool* ok) {
  size_t n = std::min<size_t>(count, g_memory.size() - g_memory_at);
  std::memcpy(buffer, g_memory.data() + g_memory_at, n);
  g_memory_at += n;
  *got = static_cast<uint32_t>(n);
  *ok = true;
}
void MemorySeek(uint32_t, uint32_t, int32_t, int32_t, uint32_t* position) {
  *position = 0xFFFFFFFFu;
}
void MemorySize(uint32_t, uint32_t, uint32_t* size) {
  *size = static_cast<uint32_t>(g_memory.size());
}
}  // namespace

bool OpenUnseekable(std::vector<uint8_t> bytes) {
  g_memory = std::move(bytes);
  return Lib().Open(nullptr, true, MemoryOpen, MemoryClose, MemoryRewind, MemoryRead, MemorySeek,
                    MemorySize, 0);
}

bool WaitForFlag(const uint8_t& flag, int timeout_ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < until) {
    if (std::atomic_ref<const uint8_t>(flag).load()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::atomic_ref<const uint8_t>(flag).load() != 0;
}

int32_t ConvertToWave(const std::string& file, const std::string& wave, uint32_t start_ms,
                      uint32_t end_ms) {
  auto& lib = Lib();
  if (!file.empty() &&
      !lib.Open(file.c_str(), false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0)) {
    return lib.LastError();
  }
  lib.SetOutputDevice(SONIDEC_OUTPUT_WAVE_FILE, wave.c_str());
  static uint8_t flag;
  flag = 0;
  if (lib.Play(start_ms, end_ms, &flag) != 0) return lib.LastError();
  if (!WaitForFlag(flag, 60000)) return -1;
  return lib.LastError();
}

long StartSample(const WaveFile& whole, const WaveFile& from, long frame, long around) {
  const long channels = whole.channels;
  // Three frames of 1152 samples (six of 576, whose reservoir reaches back further).
  const long skip = 3 * 1152 * channels;
  const long span = 4 * frame * channels;
  for (long k = std::max(0L, around - 8 * frame); k <= around + 8 * frame; ++k) {
    const size_t at = static_cast<size_t>(k * channels + skip);
    if (at + span > whole.samples.size() || static_cast<size_t>(skip + span) > from.samples.size())
      break;
    if (std::equal(from.samples.begin() + skip, from.samples.begin() + skip + span,
                   whole.samples.begin() + static_cast<long>(at)))
      return k;
  }
  return -1;
}

WaveFile ReadWave(const std::string& path) {
  WaveFile w;
  std::vector<uint8_t> b = testing_support::ReadFileBytes(path);
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); };
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                 (static_cast<uint32_t>(b[at + 3]) << 24));
  };
  if (b.size() < 46 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
      std::memcmp(b.data() + 8, "WAVEfmt ", 8) != 0) {
    return w;
  }
  w.riff_size = u32(4);
  w.fmt_size = u32(16);
  w.format = u16(20);
  w.channels = u16(22);
  w.rate = u32(24);
  w.bytes_per_second = u32(28);
  w.block_align = u16(32);
  w.bits = u16(34);
  size_t at = 20 + w.fmt_size;
  if (w.fmt_size >= 18) w.extra = u16(36);
  if (at + 8 > b.size() || std::memcmp(b.data() + at, "data", 4) != 0) return w;
  w.data_size = u32(at + 4);
  size_t start = at + 8;
  size_t n = std::min<size_t>(w.data_size, b.size() - start) / 2;
  w.samples.resize(n);
  for (size_t i = 0; i < n; ++i) w.samples[i] = static_cast<int16_t>(u16(start + 2 * i));
  w.valid = true;
  return w;
}

}  // namespace api_test
