// The wave device over SDL2 and the sound-device output on it, under SDL's
// dummy driver (paced like a device), its disk driver (writes what was played)
// and a driver that does not exist (no sound device). The sound system is
// started once per process, so every test here runs itself in a child process
// of this executable with its own SDL_AUDIODRIVER.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "errors.h"
#include "mci_buffer.h"
#include "test_support.h"
#include "waveout.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace platform;

constexpr const char* kChildMark = "ORFEOLA_WAVEOUT_CHILD";

// In the parent: runs the current test alone in a child process with the
// given environment, reports its outcome, and returns true. In the child:
// returns false, and the test body runs.
bool RunInChild(const std::vector<std::string>& env) {
  if (std::getenv(kChildMark)) return false;
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string filter =
      std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::string log = testing_support::TempDir() + "/child-" + info->name() + ".log";

  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "SDL_", 4) != 0) vars.emplace_back(*e);
  }
  vars.push_back(std::string(kChildMark) + "=1");
  vars.insert(vars.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::vector<char*> argv = {self.data(), filter.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start the child: " << std::strerror(spawned);
    return true;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<uint8_t> output = testing_support::ReadFileBytes(log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "child " << filter << " failed:\n"
      << std::string(output.begin(), output.end());
  return true;
}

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

// With no sound device the device count is 0, opening fails with an error
// code, and the output refuses with "Output device failure".
TEST(WaveOut, NoSoundDeviceIsOutputDeviceFailure) {
  if (RunInChild({"SDL_AUDIODRIVER=no-such-driver"})) return;
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  WAVEFORMATEX f = Format(2, 44100);
  HWAVEOUT h = nullptr;
  MMRESULT r = waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC);
  EXPECT_NE(r, MMSYSERR_NOERROR);
  EXPECT_EQ(h, nullptr);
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
// for it, and the time it takes is that of one whole block.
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
  EXPECT_GE(ms, 200);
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
