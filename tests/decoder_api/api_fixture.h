// The library under test, bound once per test process, and the streams the
// tests decode (made at test time from synthetic signals).
#ifndef TESTS_DECODER_API_API_FIXTURE_H
#define TESTS_DECODER_API_API_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "library_binding.h"

namespace api_test {

// The bound library (loaded at first use; aborts the test run when it cannot be).
sonidec_binding::Library& Lib();

// A stream made by an external encoder from a synthetic signal, cached per process.
// kind: "mp3" (lame, 44.1 kHz stereo 128 kbit/s), "mp3-mono", "mp2" (twolame stereo),
// "mp3-lsf" (lame 22.05 kHz). seconds: signal length. "" when the encoder is missing.
std::string MakeStream(const std::string& kind, double seconds = 2.0);

// Decodes file (or the library's open stream when file is "") into a WAV file and
// waits for the end. Returns the library's error code after the end.
int32_t ConvertToWave(const std::string& file, const std::string& wave, uint32_t start_ms = 0,
                      uint32_t end_ms = 0);

struct WaveFile {
  bool valid = false;
  uint16_t format = 0, channels = 0, block_align = 0, bits = 0, extra = 0;
  uint32_t rate = 0, bytes_per_second = 0, fmt_size = 0, riff_size = 0, data_size = 0;
  std::vector<int16_t> samples;
};
WaveFile ReadWave(const std::string& path);

// Where (in sample frames of whole) a decoding `from` a later start begins: the
// offset at which its samples after the first 3456 (which the reservoir and the
// overlap make differ) are whole's, searched within 8 frames of around. -1 when
// none.
long StartSample(const WaveFile& whole, const WaveFile& from, long frame, long around);

// Opens bytes as a caller-supplied stream that cannot be repositioned (read through
// the callbacks from memory). The bytes are kept until the next call.
bool OpenUnseekable(std::vector<uint8_t> bytes);

// Waits (polling, up to timeout_ms) until the flag becomes 1. True when it did.
bool WaitForFlag(const uint8_t& flag, int timeout_ms);

}  // namespace api_test

#endif  // TESTS_DECODER_API_API_FIXTURE_H
