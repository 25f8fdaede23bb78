// The wave device over SDL2, under SDL's dummy driver (paced like a device)
// and a driver that does not exist (no sound device), and the recording
// stand-in that the decoder's tests drive. (waveout_server_test.cpp plays to
// a sound server.) The sound system is started once
// per process, so every SDL test here runs itself in a child process of this
// executable with its own SDL_AUDIODRIVER.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "waveout.h"
#include "waveout_fake.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace platform;
using test_child::RunInChild;

WAVEFORMATEX Format(unsigned channels, uint32_t rate) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = rate;
  f.nAvgBytesPerSec = rate * channels * 2;
  f.nBlockAlign = static_cast<uint16_t>(channels * 2);
  f.wBitsPerSample = 16;
  return f;
}

// Polls (as the decoder does) until the block is no longer playing; returns
// the milliseconds it took, or -1 after timeout_ms.
long WaitDone(HWAVEOUT h, WAVEHDR* hdr, long timeout_ms) {
  auto start = Clock::now();
  while (waveOutUnprepareHeader(h, hdr, sizeof(WAVEHDR)) == WAVERR_STILLPLAYING) {
    long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    if (ms > timeout_ms) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

long MsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A block counts as playing until the device has consumed it, which takes its
// playing time; closing is refused while anything is queued; a reset discards
// the whole queue at once and marks every block done.
TEST(WaveOut, BlocksPlayInTimeAndResetDiscardsAtOnce) {
  if (RunInChild({"SDL_AUDIODRIVER=dummy"})) return;
  ASSERT_GE(waveOutGetNumDevs(), 1u);
  WAVEFORMATEX f = Format(2, 44100);
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC), MMSYSERR_NOERROR);

  std::vector<int16_t> quarter(44100 / 4 * 2, 1000);  // 250 ms
  WAVEHDR a, b, c;
  for (WAVEHDR* hdr : {&a, &b, &c}) {
    hdr->lpData = reinterpret_cast<char*>(quarter.data());
    hdr->dwBufferLength = static_cast<uint32_t>(quarter.size() * 2);
  }
  EXPECT_EQ(waveOutWrite(h, &a, sizeof a), WAVERR_UNPREPARED);
  for (WAVEHDR* hdr : {&a, &b, &c}) {
    ASSERT_EQ(waveOutPrepareHeader(h, hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(waveOutWrite(h, &a, sizeof a), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutUnprepareHeader(h, &a, sizeof a), WAVERR_STILLPLAYING);
  EXPECT_TRUE(a.dwFlags & WHDR_INQUEUE);
  EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);

  long first = WaitDone(h, &a, 3000);
  EXPECT_GE(first, 150) << "the first block was done before it could have been played";
  EXPECT_LT(first, 2000);
  EXPECT_TRUE(a.dwFlags & WHDR_DONE);
  EXPECT_EQ(waveOutUnprepareHeader(h, &b, sizeof b), WAVERR_STILLPLAYING);

  auto start = Clock::now();
  EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutUnprepareHeader(h, &b, sizeof b), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutUnprepareHeader(h, &c, sizeof c), MMSYSERR_NOERROR);
  EXPECT_TRUE((b.dwFlags & WHDR_DONE) && (c.dwFlags & WHDR_DONE));
  EXPECT_FALSE(c.dwFlags & WHDR_PREPARED);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  EXPECT_LT(MsSince(start), 200);
}

uint32_t PositionIn(HWAVEOUT h, uint32_t type) {
  MMTIME t;
  t.wType = type;
  EXPECT_EQ(waveOutGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
  EXPECT_EQ(t.wType, type);
  return t.u.cb;  // every member of the union is one 32-bit count
}

// The position counts what was played since the open or the last reset, in
// bytes, sample frames or milliseconds. A pause holds the queue (the device
// plays nothing) until the restart; blocks written while paused wait too.
TEST(WaveOutFake, PauseHoldsTheQueueAndThePositionCountsWhatWasPlayed) {
  WAVEFORMATEX f = Format(2, 44100);
  std::vector<int16_t> tenth(4410 * 2, 7);  // 100 ms, 17640 bytes
  WAVEHDR a, b;
  for (WAVEHDR* hdr : {&a, &b}) {
    hdr->lpData = reinterpret_cast<char*>(tenth.data());
    hdr->dwBufferLength = static_cast<uint32_t>(tenth.size() * 2);
  }
  {
    FakeWaveOut fake(/*consume_on_write=*/false);
    HWAVEOUT h = nullptr;
    ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, 0), MMSYSERR_NOERROR);
    for (WAVEHDR* hdr : {&a, &b}) {
      waveOutPrepareHeader(h, hdr, sizeof(WAVEHDR));
      ASSERT_EQ(waveOutWrite(h, hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(fake.Consume(8820), 8820u);
    EXPECT_EQ(PositionIn(h, TIME_BYTES), 8820u);
    EXPECT_EQ(PositionIn(h, TIME_SAMPLES), 2205u);
    EXPECT_EQ(PositionIn(h, TIME_MS), 50u);
    MMTIME other;
    other.wType = 0x0010;  // a type the device does not count in
    EXPECT_EQ(waveOutGetPosition(h, &other, sizeof other), MMSYSERR_NOERROR);
    EXPECT_EQ(other.wType, TIME_BYTES);
    EXPECT_EQ(waveOutGetPosition(h, nullptr, sizeof other), MMSYSERR_INVALPARAM);

    EXPECT_EQ(waveOutPause(h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutPause(h), MMSYSERR_NOERROR);
    EXPECT_TRUE(fake.Snapshot().paused);
    EXPECT_EQ(fake.Consume(SIZE_MAX), 0u);
    EXPECT_EQ(PositionIn(h, TIME_MS), 50u);
    EXPECT_EQ(waveOutRestart(h), MMSYSERR_NOERROR);
    EXPECT_EQ(fake.Consume(SIZE_MAX), 2 * 17640u - 8820u);
    EXPECT_EQ(PositionIn(h, TIME_MS), 200u);
    EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(PositionIn(h, TIME_BYTES), 0u);
    FakeWaveOut::Record r = fake.Snapshot();
    EXPECT_EQ(r.pauses, 2u);
    EXPECT_EQ(r.restarts, 1u);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  }
  {
    FakeWaveOut fake(/*consume_on_write=*/true);
    HWAVEOUT h = nullptr;
    ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, 0), MMSYSERR_NOERROR);
    waveOutPause(h);
    waveOutPrepareHeader(h, &a, sizeof a);
    ASSERT_EQ(waveOutWrite(h, &a, sizeof a), MMSYSERR_NOERROR);
    EXPECT_EQ(fake.Snapshot().queued, 1u);
    waveOutRestart(h);
    EXPECT_EQ(fake.Snapshot().queued, 0u);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(waveOutPause(nullptr), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutGetPosition(nullptr, nullptr, 0), MMSYSERR_INVALHANDLE);
}

// Polls until done() holds; false after timeout_ms.
template <typename Done>
bool WaitFor(Done done, long timeout_ms) {
  auto start = Clock::now();
  while (!done()) {
    if (MsSince(start) > timeout_ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// On a device paced like a sound card: the position follows the time played,
// stops within one audio period of a pause (it holds over two periods), goes
// on after the restart, and a reset starts it again at 0. Closing a paused
// device does not wait.
TEST(WaveOut, PositionFollowsThePlayingAndStopsWhenPaused) {
  if (RunInChild({"SDL_AUDIODRIVER=dummy"})) return;
  WAVEFORMATEX f = Format(2, 44100);
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, 0), MMSYSERR_NOERROR);
  std::vector<int16_t> pcm(44100 * 3 * 2, 1000);  // 3 s
  WAVEHDR hdr;
  hdr.lpData = reinterpret_cast<char*>(pcm.data());
  hdr.dwBufferLength = static_cast<uint32_t>(pcm.size() * 2);
  waveOutPrepareHeader(h, &hdr, sizeof hdr);
  auto start = Clock::now();
  ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  ASSERT_TRUE(WaitFor([&] { return PositionIn(h, TIME_MS) >= 300; }, 3000));
  long played = PositionIn(h, TIME_MS), elapsed = MsSince(start);
  EXPECT_LE(played, elapsed + 50) << "the position ran ahead of the time played";

  ASSERT_EQ(waveOutPause(h), MMSYSERR_NOERROR);
  long paused_at = MsSince(start);
  // Held: the same over two audio periods (SDL's are about 100 ms here).
  uint32_t held = PositionIn(h, TIME_MS);
  auto unchanged_since = Clock::now();
  ASSERT_TRUE(WaitFor(
      [&] {
        uint32_t now = PositionIn(h, TIME_MS);
        if (now != held) {
          held = now;
          unchanged_since = Clock::now();
        }
        return MsSince(unchanged_since) >= 200;
      },
      2000))
      << "the position did not stop after the pause";
  EXPECT_LE(held, static_cast<uint32_t>(paused_at + 150)) << "played on after the pause";

  ASSERT_EQ(waveOutRestart(h), MMSYSERR_NOERROR);
  EXPECT_TRUE(WaitFor([&] { return PositionIn(h, TIME_MS) > held + 150; }, 2000));

  waveOutPause(h);
  ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  EXPECT_EQ(PositionIn(h, TIME_BYTES), 0u);
  auto closing = Clock::now();
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  EXPECT_LT(MsSince(closing), 50);
}

TEST(WaveOut, RefusesWhatItCannotPlay) {
  if (RunInChild({"SDL_AUDIODRIVER=dummy"})) return;
  HWAVEOUT h = nullptr;
  WAVEFORMATEX f = Format(2, 44100);
  EXPECT_EQ(waveOutOpen(nullptr, 0, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutOpen(&h, waveOutGetNumDevs(), &f, 0, 0, 0), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveOutOpen(&h, 0, &f, 1234, 0, 0), MMSYSERR_NOTSUPPORTED);
  WAVEFORMATEX bad = Format(3, 44100);
  EXPECT_EQ(waveOutOpen(&h, 0, &bad, 0, 0, 0), WAVERR_BADFORMAT);
  bad = Format(2, 44100);
  bad.wFormatTag = 3;  // float
  EXPECT_EQ(waveOutOpen(&h, 0, &bad, 0, 0, 0), WAVERR_BADFORMAT);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(waveOutClose(nullptr), MMSYSERR_INVALHANDLE);
}

// With no sound device the device count is 0 and opening fails with an error
// code.
TEST(WaveOut, NoSoundDeviceIsAnError) {
  if (RunInChild({"SDL_AUDIODRIVER=no-such-driver"})) return;
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  WAVEFORMATEX f = Format(2, 44100);
  HWAVEOUT h = nullptr;
  MMRESULT r = waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC);
  EXPECT_NE(r, MMSYSERR_NOERROR);
  EXPECT_EQ(h, nullptr);
}

}  // namespace
