// The sound-device output on the real wave device: under SDL's dummy driver
// (paced like a device), its disk driver (writes what was played) and a
// driver that does not exist (no sound device). The sound system is started
// once per process, so every test here runs itself in a child process of this
// executable with its own SDL_AUDIODRIVER.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "errors.h"
#include "mci_buffer.h"
#include "test_support.h"
#include "waveout.h"

namespace {

using Clock = std::chrono::steady_clock;
using test_child::RunInChild;

long MsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Without a sound device the output refuses with "Output device failure".
TEST(DeviceOutputWithoutSound, IsOutputDeviceFailure) {
  if (RunInChild({"SDL_AUDIODRIVER=no-such-driver"})) return;
  for (int32_t device : {-1, 0}) {
    try {
      sonidec::MCIbuffer out(2, 44100, 1152, device);
      ADD_FAILURE() << "opened device " << device;
    } catch (const sonidec::TMPEGError& e) {
      EXPECT_STREQ(e.what(), "Output device failure");
    }
  }
}

int16_t Pattern(uint64_t n, unsigned c) {
  return static_cast<int16_t>(1 + (n * 37 + c * 12345) % 30000);
}

void Feed(sonidec::MCIbuffer& out, unsigned channels, uint32_t spf, uint32_t frames, uint64_t* n) {
  std::vector<int16_t> slot(32);
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t s = 0; s < spf / 32; ++s) {
      for (unsigned c = 0; c < channels; ++c) {
        for (unsigned i = 0; i < 32; ++i) slot[i] = Pattern(*n + s * 32 + i, c);
        out.append32(c, slot.data());
      }
    }
    *n += spf;
    out.write_buffer(0);
  }
}

// A short song (less than one block) is played to its end: the device waits
// until its last sample has been heard (80 ms of it), not for the silence that
// fills the rest of its block.
TEST(DeviceOutputOnDummy, ShortSongIsPlayedOut) {
  if (RunInChild({"SDL_AUDIODRIVER=dummy"})) return;
  const uint32_t rate = 48000, spf = 384;  // a block is 256 ms
  uint64_t n = 0;
  auto start = Clock::now();
  {
    sonidec::MCIbuffer out(2, rate, spf, -1);
    Feed(out, 2, spf, 10, &n);
  }
  long ms = MsSince(start);
  EXPECT_GE(ms, 75);
  EXPECT_LT(ms, 3000);
}

// A stop with almost two seconds queued returns at once.
TEST(DeviceOutputOnDummy, StopReturnsWithoutWaiting) {
  if (RunInChild({"SDL_AUDIODRIVER=dummy"})) return;
  uint64_t n = 0;
  auto out = std::make_unique<sonidec::MCIbuffer>(2, 44100, 1152, 0);
  Feed(*out, 2, 1152, 80, &n);
  auto start = Clock::now();
  out->set_stop_flag();
  out.reset();
  EXPECT_LT(MsSince(start), 300);
}

// Under the disk driver everything written reaches the device in order, up to
// the last sample, followed by the silent rest of the last block.
TEST(DeviceOutputOnDisk, PlaysEverySampleInOrder) {
  std::string file = testing_support::TempDir() + "/disk-driver.raw";
  if (RunInChild({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file, "SDL_DISKAUDIODELAY=4"})) {
    if (HasFailure()) return;
    std::vector<int16_t> pcm = testing_support::ReadPcm16(file);
    // The device plays silence until the first block arrives.
    size_t first = 0;
    while (first < pcm.size() && pcm[first] == 0) ++first;
    const uint64_t samples = 75 * 1152;  // 2 full blocks and a part-filled one
    ASSERT_GE(pcm.size(), first + 3 * 32 * 1152 * 2);
    size_t mismatches = 0;
    for (uint64_t i = 0; i < 3 * 32 * 1152 * 2; ++i) {
      uint64_t frame_sample = i / 2;
      int16_t want = frame_sample < samples ? Pattern(frame_sample, i % 2) : 0;
      mismatches += pcm[first + i] != want;
    }
    EXPECT_EQ(mismatches, 0u);
    return;
  }
  uint64_t n = 0;
  sonidec::MCIbuffer out(2, 44100, 1152, -1);
  Feed(out, 2, 1152, 75, &n);
}

}  // namespace
