// Two files of different sampling rates or channel modes joined into one (cat a.mp3
// b.mp3): the whole stream plays and converts in the format of its first part, its
// length counts both parts, and a reposition into the second part lands there. Each
// part is compared with mpg123 --no-gapless's decoding of that part alone, the second
// after sox has brought it to the output's rate and channels.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "api_fixture.h"
#include "test_support.h"

using namespace api_test;
using testing_support::Run;
using testing_support::TempDir;

namespace {

struct Part {
  unsigned rate;
  unsigned channels;
  double seconds = 0;
};

struct JoinCase {
  const char* name;
  Part first, second;
};

// A part of a few seconds: tones and a sweep at -9 dB (never near clipping), encoded
// by lame (MPEG-2 below 32 kHz), with its info frame.
std::string Encode(const std::string& name, Part p) {
  const std::string wav = TempDir() + "/" + name + ".wav";
  const std::string mp3 = TempDir() + "/" + name + ".mp3";
  const std::string make = "sox -R -n -r " + std::to_string(p.rate) + " -b 16 -c " +
                           std::to_string(p.channels) + " '" + wav + "' synth " +
                           std::to_string(p.seconds) +
                           " sine 220-880 sine 330 tremolo 3 40 gain -9 2>/dev/null";
  const std::string encode = std::string("lame --quiet --noreplaygain ") +
                             (p.channels == 1 ? "-m m " : "") + "'" + wav + "' '" + mp3 +
                             "' 2>/dev/null";
  return Run(make) == 0 && Run(encode) == 0 ? mp3 : "";
}

// mpg123's decoding of file, brought by sox to rate and channels (mono to both, two
// channels mixed down to one) when they differ.
WaveFile Reference(const std::string& file, Part out) {
  const std::string decoded = TempDir() + "/part.wav";
  const std::string converted = TempDir() + "/part-converted.wav";
  std::remove(decoded.c_str());
  std::remove(converted.c_str());
  if (Run("mpg123 -q --no-gapless -w '" + decoded + "' '" + file + "' </dev/null 2>/dev/null") != 0)
    return {};
  if (Run("sox '" + decoded + "' -r " + std::to_string(out.rate) + " -c " +
          std::to_string(out.channels) + " '" + converted + "' 2>/dev/null") != 0)
    return {};
  return ReadWave(converted);
}

double Seconds(const WaveFile& w) {
  return w.channels == 0 || w.rate == 0
             ? 0.0
             : static_cast<double>(w.samples.size()) / w.channels / w.rate;
}

// Signal to difference ratio in dB of ours (from sample `at`) against ref, leaving
// out the first `skip` samples of ours.
double SignalToDifferenceDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& ours,
                            long at, long skip = 0) {
  double signal = 0, difference = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    const long j = at + static_cast<long>(i);
    if (j < skip) continue;
    if (j >= static_cast<long>(ours.size())) break;
    const double r = ref[i];
    const double d = r - ours[static_cast<size_t>(j)];
    signal += r * r;
    difference += d * d;
  }
  return 10 * std::log10(signal / (difference + 1));
}

// Where in ours the part ref begins, searched from `from` (in samples, all channels)
// up to max_lag samples on: the lag of best correlation.
long Find(const std::vector<int16_t>& ours, long from, const WaveFile& ref, long max_lag) {
  const std::vector<int16_t> tail(ours.begin() + std::min<long>(from, ours.size()), ours.end());
  return from + testing_support::BestLag(ref.samples, tail, ref.channels, max_lag, 65536);
}

class JoinedStreams : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinedStreams, PlayWholeInTheFirstPartsFormat) {
  for (const char* tool : {"sox", "lame", "mpg123"})
    if (!testing_support::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  const JoinCase& c = GetParam();
  const std::string first = Encode(std::string(c.name) + "-1", c.first);
  const std::string second = Encode(std::string(c.name) + "-2", c.second);
  ASSERT_FALSE(first.empty() || second.empty()) << "the parts could not be made";
  const std::string joined = TempDir() + "/" + c.name + ".mp3";
  ASSERT_EQ(testing_support::Run("cat '" + first + "' '" + second + "' > '" + joined + "'"), 0);

  const WaveFile ref1 = Reference(first, c.first);
  const WaveFile ref2 = Reference(second, c.first);
  ASSERT_TRUE(ref1.valid && ref2.valid);
  const double frame1 = (c.first.rate >= 32000 ? 1152.0 : 576.0) / c.first.rate;
  const double frame2 = (c.second.rate >= 32000 ? 1152.0 : 576.0) / c.second.rate;
  const double frame = std::max(frame1, frame2);
  const double true_s = Seconds(ref1) + Seconds(ref2);

  auto& lib = Lib();
  ASSERT_TRUE(lib.init());
  // Closed and released however the test ends.
  struct Release {
    ~Release() {
      Lib().Close();
      Lib().deinit();
    }
  } release;
  ASSERT_TRUE(
      lib.Open(joined.c_str(), false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  // The second part's info frame is not audio either.
  const double length_s = lib.GetLength() / 1000.0;
  EXPECT_NEAR(length_s, true_s, frame) << "reported length";

  const std::string wave = TempDir() + "/joined-ours.wav";
  std::remove(wave.c_str());
  ASSERT_EQ(ConvertToWave("", wave), 0);
  const WaveFile ours = ReadWave(wave);
  ASSERT_TRUE(ours.valid);
  EXPECT_EQ(ours.rate, c.first.rate);
  ASSERT_EQ(ours.channels, c.first.channels);
  // Silence to the end of the output's last frame at most.
  EXPECT_NEAR(Seconds(ours), true_s, frame) << "converted length";

  // The first part is bit for bit the decoder's own (the last frame aside, where
  // mpg123 flushes its overlap).
  const long frame1_samples = std::lround(frame1 * c.first.rate) * c.first.channels;
  std::vector<int16_t> head(ref1.samples.begin(), ref1.samples.end() - frame1_samples);
  auto d = testing_support::Compare(head, ours.samples, 0);
  EXPECT_EQ(d.compared, head.size());
  EXPECT_LE(d.max_abs, 1);
  // The second part follows it at once, give or take a frame.
  const long end1 = static_cast<long>(ref1.samples.size());
  const long slack = std::lround(3 * frame * c.first.rate) * c.first.channels;
  const long at = Find(ours.samples, end1 - slack / 3, ref2, slack);
  std::printf("%s: length %.3f s (parts %.3f s), output %.3f s, second part at %+ld samples\n",
              c.name, length_s, true_s, Seconds(ours), (at - end1) / c.first.channels);
  EXPECT_LE(std::labs(at - end1), frame1_samples);
  // Linear interpolation against sox's resampler: close on these low tones; a part
  // dropped, played at the wrong rate or with noise is far off.
  EXPECT_GE(SignalToDifferenceDb(ref2.samples, ours.samples, at), 25.0);
  size_t clipped = 0;
  for (int16_t s : ours.samples) clipped += s == 32767 || s == -32768;
  EXPECT_EQ(clipped, 0u);

  // Read through callbacks that cannot reposition, the same stream gives the same
  // output, and its estimated length is exact by the end; played again from the
  // start (read again from the first part), the same once more.
  const std::string unseekable = TempDir() + "/joined-unseekable.wav";
  std::remove(unseekable.c_str());
  lib.Close();
  ASSERT_TRUE(OpenUnseekable(testing_support::ReadFileBytes(joined)));
  ASSERT_EQ(ConvertToWave("", unseekable), 0);
  EXPECT_EQ(ReadWave(unseekable).samples, ours.samples);
  EXPECT_NEAR(lib.GetLength() / 1000.0, length_s, 0.002);
  std::remove(unseekable.c_str());
  ASSERT_TRUE(lib.Restart());
  for (int i = 0; i < 4000 && lib.GetPlayerMode() != SONIDEC_MODE_FINISHED; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  lib.Close();
  EXPECT_EQ(ReadWave(unseekable).samples, ours.samples) << "played again";
  ASSERT_TRUE(
      lib.Open(joined.c_str(), false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));

  // Playing from a time in the second part starts there.
  if (Seconds(ref2) < 2.0) return;
  const uint32_t start_ms = static_cast<uint32_t>(std::lround((Seconds(ref1) + 1.0) * 1000));
  std::remove(wave.c_str());
  ASSERT_EQ(ConvertToWave("", wave, start_ms), 0);
  const WaveFile from = ReadWave(wave);
  ASSERT_TRUE(from.valid);
  const long skipped = std::lround(1.0 * c.first.rate) * c.first.channels;
  WaveFile rest = ref2;
  rest.samples.erase(rest.samples.begin(), rest.samples.begin() + skipped);
  // The frame that plays at the time starts within one frame before it.
  const long lag = Find(from.samples, 0, rest, 2 * slack / 3);
  const long frame2_samples = std::lround(frame2 * c.first.rate) * c.first.channels;
  EXPECT_GE(lag, -frame2_samples / 8) << "started " << lag / c.first.channels << " samples late";
  EXPECT_LE(lag, frame2_samples * 9 / 8)
      << "started " << lag / c.first.channels << " samples early";
  // The first frames after a reposition lack their reservoir data, and the resampled
  // samples may lie half a sample off sox's grid: a lower bar, still far above what a
  // wrong part, rate or noise gives (below 3 dB).
  EXPECT_GE(SignalToDifferenceDb(rest.samples, from.samples, lag, slack), 12.0);
}

INSTANTIATE_TEST_SUITE_P(
    Joins, JoinedStreams,
    // The last: a part short beside the first one's info frame count.
    testing::Values(JoinCase{"stereo44_mono32", {44100, 2, 3}, {32000, 1, 2.5}},
                    JoinCase{"mono48_stereo22", {48000, 1, 3}, {22050, 2, 2.5}},
                    JoinCase{"stereo22_stereo44", {22050, 2, 3}, {44100, 2, 2.5}},
                    JoinCase{"long_short", {44100, 2, 20}, {32000, 1, 0.3}}),
    [](const testing::TestParamInfo<JoinCase>& param) { return std::string(param.param.name); });

}  // namespace
