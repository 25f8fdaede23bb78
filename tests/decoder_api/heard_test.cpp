// What is heard, checked against what reached the sound device: SDL's disk
// driver writes every sample it is given to a file, in real time, so the file
// is what a listener heard. A pause falls silent at once, a seek and a stop
// drop what was queued, and the position the library reports is the one heard.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "api_fixture.h"
#include "child_process.h"
#include "test_support.h"

using namespace api_test;

namespace {

constexpr int kWindowMs = 10;
constexpr int kRate = 44100;
constexpr long kToleranceMs = 150;  // one audio period and the analysis windows

// 4 s of a quiet tone, then 4 s of a loud one: 44.1 kHz stereo at 128 kbit/s.
std::string QuietThenLoud() {
  const std::string dir = testing_support::TempDir();
  const std::string quiet = dir + "/quiet.wav", loud = dir + "/loud.wav", both = dir + "/both.wav";
  const std::string mp3 = dir + "/quiet-then-loud.mp3";
  const std::string sox = "sox -n -r 44100 -b 16 -c 2 ";
  if (testing_support::Run(sox + "'" + quiet + "' synth 4 sine 440 gain -24 2>/dev/null") != 0 ||
      testing_support::Run(sox + "'" + loud + "' synth 4 sine 440 gain -3 2>/dev/null") != 0 ||
      testing_support::Run("sox '" + quiet + "' '" + loud + "' '" + both + "'") != 0 ||
      testing_support::Run("lame --quiet --noreplaygain -b 128 '" + both + "' '" + mp3 + "'") !=
          0) {
    return {};
  }
  return mp3;
}

enum class Sound { silent, quiet, loud };

// The file's sound in windows of 10 ms, by loudness.
std::vector<Sound> Windows(const std::vector<int16_t>& pcm) {
  const size_t window = kRate / 1000 * kWindowMs * 2;
  std::vector<Sound> out;
  for (size_t at = 0; at + window <= pcm.size(); at += window) {
    int peak = 0;
    for (size_t i = at; i < at + window; ++i) peak = std::max(peak, std::abs(int{pcm[i]}));
    out.push_back(peak < 100 ? Sound::silent : peak < 8000 ? Sound::quiet : Sound::loud);
  }
  return out;
}

struct SoundRun {
  Sound sound;
  long ms;
};

// Consecutive windows of one loudness, with runs shorter than 50 ms (the
// encoder's ramps) folded into the run before them.
std::vector<SoundRun> Runs(const std::vector<Sound>& windows) {
  std::vector<SoundRun> runs;
  for (Sound s : windows) {
    if (!runs.empty() && runs.back().sound == s) {
      runs.back().ms += kWindowMs;
    } else {
      runs.push_back({s, kWindowMs});
    }
  }
  std::vector<SoundRun> merged;
  for (const SoundRun& r : runs) {
    if (!merged.empty() && (r.ms < 50 || merged.back().sound == r.sound)) {
      merged.back().ms += r.ms;
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

bool WaitForPosition(int32_t ms, int timeout_ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < until) {
    if (Lib().GetCurrentPos() >= ms) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Plays 1.5 s, pauses for 1 s, plays on for 0.5 s, seeks into the loud part,
// plays 0.5 s of it and stops; then compares the positions the library gave
// at each step with what the device wrote.
TEST(Heard, PauseSeekAndStopAreHeardAtOnceAndThePositionIsTheHeardOne) {
  const std::string disk = testing_support::TempDir() + "/heard.raw";
  const std::string positions = testing_support::TempDir() + "/heard.txt";
  if (test_child::RunInChild({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + disk,
                              "ORFEOLA_HEARD_POSITIONS=" + positions})) {
    if (HasFailure()) return;
    long paused = 0, held = 0, sought = 0, stopped = 0;
    std::ifstream in(positions);
    ASSERT_TRUE(in >> paused >> held >> sought >> stopped);
    std::vector<SoundRun> runs = Runs(Windows(testing_support::ReadPcm16(disk)));
    // Leading silence (the device starts before the first block) and trailing
    // silence (the device closing) are no part of the song.
    if (!runs.empty() && runs.front().sound == Sound::silent) runs.erase(runs.begin());
    if (!runs.empty() && runs.back().sound == Sound::silent) runs.pop_back();
    // At the seek the device plays silence until the first blocks from the new
    // position arrive: a short gap, not a pause.
    std::erase_if(
        runs, [](const SoundRun& r) { return r.sound == Sound::silent && r.ms <= kToleranceMs; });
    std::string seen;
    for (const SoundRun& r : runs) {
      seen += std::string(r.sound == Sound::silent  ? " silent "
                          : r.sound == Sound::quiet ? " quiet "
                                                    : " loud ") +
              std::to_string(r.ms);
    }
    SCOPED_TRACE("heard:" + seen);
    ASSERT_EQ(runs.size(), 4u) << "quiet, the pause, quiet, loud";
    ASSERT_EQ(runs[0].sound, Sound::quiet);
    ASSERT_EQ(runs[1].sound, Sound::silent);
    ASSERT_EQ(runs[2].sound, Sound::quiet);
    ASSERT_EQ(runs[3].sound, Sound::loud);
    EXPECT_NEAR(runs[0].ms, paused, kToleranceMs) << "the position at the pause is the heard one";
    EXPECT_NEAR(held, paused, kToleranceMs) << "the position stays while paused";
    EXPECT_GE(runs[1].ms, 1000 - kToleranceMs) << "the pause is heard at once";
    EXPECT_NEAR(runs[0].ms + runs[2].ms, sought, kToleranceMs) << "a seek drops the queue";
    EXPECT_NEAR(runs[3].ms, stopped - 5000, kToleranceMs) << "a stop drops the queue";
    return;
  }
  const std::string song = QuietThenLoud();
  ASSERT_FALSE(song.empty()) << "sox or lame is missing";
  auto& lib = Lib();
  ASSERT_TRUE(lib.init());
  ASSERT_TRUE(
      lib.Open(song.c_str(), false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  lib.SetOutputDevice(SONIDEC_OUTPUT_DEVICE, nullptr);
  uint8_t flag = 0;
  ASSERT_EQ(lib.Play(0, 0, &flag), 0);
  ASSERT_TRUE(WaitForPosition(1500, 5000));
  const int32_t paused = lib.GetCurrentPos();
  ASSERT_TRUE(lib.Pause(false));
  Sleep(1000);
  const int32_t held = lib.GetCurrentPos();
  ASSERT_TRUE(lib.Pause(true));
  ASSERT_TRUE(WaitForPosition(held + 500, 3000));
  const int32_t sought = lib.GetCurrentPos();
  ASSERT_TRUE(lib.Seek(5000));
  ASSERT_TRUE(WaitForPosition(5500, 3000));
  const int32_t stopped = lib.GetCurrentPos();
  ASSERT_TRUE(lib.Stop());
  ASSERT_TRUE(lib.Close());
  lib.deinit();
  std::ofstream(std::getenv("ORFEOLA_HEARD_POSITIONS"))
      << paused << " " << held << " " << sought << " " << stopped << "\n";
}

}  // namespace
