// The timeline through the library's exports: lame streams of each kind convert to
// exactly their source's samples, in line with it, report its length and start a
// range on it; a stream without lame's record keeps every frame; two tracks cut
// from one tone join without a seam. And the completion flag's contract, watched
// by a poller.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "api_fixture.h"
#include "test_support.h"

using namespace api_test;
using testing_support::Run;
using testing_support::TempDir;

namespace {

// A signal that lines up in one place only (a sweep over noise), and its samples.
struct Source {
  std::string wav;
  WaveFile wave;
};

Source MakeSource(const std::string& name, unsigned rate, const std::string& synth) {
  Source s;
  s.wav = TempDir() + "/" + name + ".wav";
  if (Run("sox -R -n -r " + std::to_string(rate) + " -b 16 -c 2 '" + s.wav + "' " + synth +
          " 2>/dev/null") == 0) {
    s.wave = ReadWave(s.wav);
  }
  return s;
}

std::string Encode(const std::string& wav, const std::string& options, const std::string& name) {
  const std::string mp3 = TempDir() + "/" + name + ".mp3";
  if (Run("lame --quiet --noreplaygain " + options + " '" + wav + "' '" + mp3 + "' 2>/dev/null") !=
      0)
    return {};
  return mp3;
}

// Converts file from start_ms to its end, and closes it; length: its reported length.
WaveFile Convert(const std::string& file, const std::string& name, uint32_t start_ms = 0,
                 int32_t* length = nullptr) {
  const std::string wave = TempDir() + "/" + name + ".wav";
  EXPECT_EQ(ConvertToWave(file, wave, start_ms), 0);
  if (length) *length = Lib().GetLength();
  EXPECT_TRUE(Lib().Close());
  return ReadWave(wave);
}

class Library : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Lib().init()); }
  void TearDown() override {
    Lib().UseGapless(true);
    Lib().deinit();
  }
};

struct Kind {
  const char* name;
  const char* options;
  unsigned rate;
  bool record;  // lame writes its tag with the delay and padding
};

class LameTimeline : public Library, public ::testing::WithParamInterface<Kind> {};

// 1.3 s is no whole number of frames at any of the rates.
TEST_P(LameTimeline, ConvertsToTheSourceAndStartsARangeOnIt) {
  const Kind k = GetParam();
  const Source src = MakeSource(std::string("source-") + k.name, k.rate,
                                "synth 1.3 sine 220-880 sine 330 pinknoise tremolo 3 40 gain -9");
  ASSERT_TRUE(src.wave.valid) << "sox is missing";
  const std::string mp3 = Encode(src.wav, k.options, k.name);
  ASSERT_FALSE(mp3.empty()) << "lame is missing";
  const long frame = k.rate > 24000 ? 1152 : 576;
  auto& lib = Lib();

  int32_t length = 0;
  const WaveFile all = Convert(mp3, std::string(k.name) + "-all", 0, &length);
  ASSERT_TRUE(all.valid);
  lib.UseGapless(false);
  const WaveFile every = Convert(mp3, std::string(k.name) + "-every");
  ASSERT_TRUE(every.valid);
  lib.UseGapless(true);
  EXPECT_EQ(every.samples.size() % (2 * frame), 0u) << "without the timeline every frame";

  if (k.record) {
    EXPECT_EQ(all.samples.size(), src.wave.samples.size()) << "the source's sample count";
    EXPECT_NEAR(length, 1300, 1);
    EXPECT_EQ(testing_support::BestLag(src.wave.samples, all.samples, 2, 4 * frame), 0)
        << "the timeline starts with the source's first sample";
    EXPECT_GT(every.samples.size(), all.samples.size() + 2 * 529);
  } else {
    EXPECT_EQ(all.samples, every.samples) << "no record: every frame";
    EXPECT_NEAR(length, 1000.0 * every.samples.size() / 2 / k.rate, 1);
  }

  // A range starts with the frame that plays at its start on the timeline.
  const WaveFile from = Convert(mp3, std::string(k.name) + "-from", 500);
  const long at = 500L * k.rate / 1000;
  const long start = StartSample(all, from, frame, at - frame / 2);
  EXPECT_LE(start, at);
  EXPECT_GT(start, at - frame);
  EXPECT_EQ(from.samples.size(), all.samples.size() - 2 * start) << "and plays to the end";
}

INSTANTIATE_TEST_SUITE_P(Kinds, LameTimeline,
                         ::testing::Values(Kind{"vbr", "-V2", 44100, true},
                                           Kind{"abr", "--abr 128", 44100, true},
                                           Kind{"cbr_info", "-b 128", 44100, true},
                                           Kind{"mpeg2_22k", "-V5", 22050, true},
                                           Kind{"no_info", "-t -b 128", 44100, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// Largest difference from the source within ms of sample frame `at`.
int LargestDifference(const std::vector<int16_t>& source, const std::vector<int16_t>& ours, long at,
                      long around) {
  int largest = 0;
  for (long i = std::max(0L, 2 * (at - around));
       i < 2 * (at + around) && i < static_cast<long>(std::min(source.size(), ours.size())); ++i)
    largest = std::max(largest, std::abs(int{source[i]} - int{ours[i]}));
  return largest;
}

// A tone cut into two tracks (not at a frame's end): their decodings put one after
// the other are the tone, with no sample added or lost at the join.
TEST_F(Library, TwoTracksCutFromOneToneJoinWithoutASeam) {
  const Source tone = MakeSource("tone", 44100, "synth 2.5 sine 440 gain -6");
  ASSERT_TRUE(tone.wave.valid) << "sox is missing";
  const long cut = 57331;
  const std::string first = TempDir() + "/first.wav", second = TempDir() + "/second.wav";
  ASSERT_EQ(testing_support::Run("sox '" + tone.wav + "' '" + first + "' trim 0 " +
                                 std::to_string(cut) + "s"),
            0);
  ASSERT_EQ(testing_support::Run("sox '" + tone.wav + "' '" + second + "' trim " +
                                 std::to_string(cut) + "s"),
            0);
  const std::string a = Encode(first, "-V2", "first"), b = Encode(second, "-V2", "second");
  ASSERT_FALSE(a.empty() || b.empty()) << "lame is missing";

  const auto joined = [&](bool gapless) {
    Lib().UseGapless(gapless);
    std::vector<int16_t> both = Convert(a, "first-out").samples;
    const std::vector<int16_t> rest = Convert(b, "second-out").samples;
    both.insert(both.end(), rest.begin(), rest.end());
    return both;
  };
  const std::vector<int16_t> both = joined(true);
  EXPECT_EQ(both.size(), tone.wave.samples.size());
  const int far = LargestDifference(tone.wave.samples, both, 22050, 2205);  // 0.45-0.55 s
  const int join = LargestDifference(tone.wave.samples, both, cut, 2205);   // 50 ms each side
  std::printf("largest difference: %d around the join, %d elsewhere\n", join, far);
  // The encoder's own error at the cut edges stays (mpg123's join of the same tracks
  // differs from the tone by 216 there): far below what a gap or an overlap makes.
  EXPECT_LT(join, 1000) << "no seam at the join";
  EXPECT_LT(far, 100);
  // Every frame of both: the encoder's delay and padding make a gap the test sees.
  EXPECT_GT(LargestDifference(tone.wave.samples, joined(false), cut, 2205), 8000);
}

// The completion flag's contract, watched every 0.2 ms: mode 2 is never seen while
// the flag is still 0, and once the mode is reset the flag stays 0.
TEST_F(Library, ModeTwoComesWithTheFlagAndAResetIsFinal) {
  const std::string mp3 = MakeStream("mp3", 0.3);
  ASSERT_FALSE(mp3.empty()) << "lame is missing";
  auto& lib = Lib();
  const std::string wave = TempDir() + "/race.wav";
  int early = 0, set_again = 0;
  for (int run = 0; run < 20; ++run) {
    ASSERT_TRUE(
        lib.Open(mp3.c_str(), false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
    lib.SetOutputDevice(SONIDEC_OUTPUT_WAVE_FILE, wave.c_str());
    uint8_t flag = 0;
    ASSERT_EQ(lib.Play(0, 0, &flag), 0);
    // The library is called from one thread at a time: from here on, the poller's.
    std::thread poller([&] {
      const std::atomic_ref<uint8_t> seen(flag);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (std::chrono::steady_clock::now() < deadline) {
        if (lib.GetPlayerMode() == SONIDEC_MODE_FINISHED) {
          if (seen.load() == 0) ++early;
          lib.ResetPlayerMode();
          const auto watch = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
          while (std::chrono::steady_clock::now() < watch) {
            if (seen.load() != 0) ++set_again;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
          return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    poller.join();
    EXPECT_EQ(lib.GetPlayerMode(), SONIDEC_MODE_OPEN) << "run " << run;
    ASSERT_TRUE(lib.Close());
  }
  EXPECT_EQ(early, 0) << "mode 2 seen with the flag still 0";
  EXPECT_EQ(set_again, 0) << "the flag set again after the reset";
}

}  // namespace
