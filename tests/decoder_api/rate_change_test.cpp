// A stream whose sampling rate changes in the middle (a 44.1 kHz file followed by a
// 48 kHz one) converts at the first rate; its second part is compared with the
// library's decoding of that part alone, brought to 44.1 kHz by sox's resampler.
// Measured fairly: both sides come from the same decoder, aligned by correlation,
// and the difference is shown over the whole band and below 5 kHz, where the
// decoder's linear interpolation and sox's resampler agree closely. (Against the
// part at 48 kHz, not resampled, nearly every sample differs: that says nothing
// about the decoding.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "test_support.h"

using namespace api_test;
using testing_support::Run;
using testing_support::TempDir;

namespace {

std::string Part(const std::string& name, unsigned rate, const std::string& synth) {
  const std::string wav = TempDir() + "/" + name + ".wav", mp3 = TempDir() + "/" + name + ".mp3";
  return Run("sox -q -R -n -r " + std::to_string(rate) + " -c 2 -b 16 '" + wav + "' synth 3 " +
             synth + " && lame --quiet -t -b 128 '" + wav + "' '" + mp3 + "' 2>/dev/null") == 0
             ? mp3
             : "";
}

WaveFile Converted(const std::string& file, const std::string& name) {
  const std::string wave = TempDir() + "/" + name + ".wav";
  std::remove(wave.c_str());
  Lib().init();
  const int32_t error = ConvertToWave(file, wave);
  Lib().deinit();
  return error == 0 ? ReadWave(wave) : WaveFile{};
}

// sox over raw 16-bit stereo samples: the effect given (a rate change, a filter).
std::vector<int16_t> Sox(const std::vector<int16_t>& samples, unsigned rate,
                         const std::string& effect) {
  const std::string in = TempDir() + "/sox-in.raw", out = TempDir() + "/sox-out.raw";
  testing_support::WriteFileBytes(
      in, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(samples.data()),
                               reinterpret_cast<const uint8_t*>(samples.data() + samples.size())));
  const std::string raw = "-t raw -e signed -b 16 -c 2 ";
  if (Run("sox " + raw + "-r " + std::to_string(rate) + " '" + in + "' " + raw + "'" + out + "' " +
          effect + " 2>/dev/null") != 0)
    return {};
  return testing_support::ReadPcm16(out);
}

struct Measure {
  double rms = 0, snr_db = 0;
};
// ours from sample `at` against ref, leaving out the first and last frame's worth.
Measure Against(const std::vector<int16_t>& ref, const std::vector<int16_t>& ours, long at) {
  double signal = 0, difference = 0;
  size_t n = 0;
  for (size_t i = 4096; i + 4096 < ref.size(); ++i) {
    const long j = at + static_cast<long>(i);
    if (j < 0 || j >= static_cast<long>(ours.size())) continue;
    const double r = ref[i], d = r - ours[static_cast<size_t>(j)];
    signal += r * r;
    difference += d * d;
    ++n;
  }
  if (n == 0) return {};
  return {std::sqrt(difference / n), 10 * std::log10(signal / (difference + 1e-9))};
}

TEST(RateChange, TheSecondPartIsItsOwnDecodingResampled) {
  for (const char* tool : {"sox", "lame"})
    if (!testing_support::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  struct Case {
    const char* name;
    const char* synth;
    double min_snr_db, min_low_band_snr_db;
  };
  // Measured: tones 65 dB (RMS 6 steps); pink noise with tones 40 dB over the band
  // (RMS 87), 50 dB below 5 kHz (linear interpolation loses most near the top of the
  // band). Against the part not resampled the RMS is 12 000-16 000.
  const Case cases[] = {{"tones", "sine 440 sine 660 vol 0.5", 55, 55},
                        {"music", "sine 220 sine 1330 pinknoise vol 0.5", 28, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = Part(std::string(c.name) + "-44k", 44100, c.synth);
    const std::string second = Part(std::string(c.name) + "-48k", 48000, c.synth);
    ASSERT_FALSE(first.empty() || second.empty());
    const std::string joined = TempDir() + "/" + c.name + "-joined.mp3";
    ASSERT_EQ(testing_support::Run("cat '" + first + "' '" + second + "' > '" + joined + "'"), 0);

    const WaveFile whole = Converted(joined, std::string(c.name) + "-whole");
    const WaveFile head = Converted(first, std::string(c.name) + "-head");
    const WaveFile tail = Converted(second, std::string(c.name) + "-tail");
    ASSERT_TRUE(whole.valid && head.valid && tail.valid);
    ASSERT_EQ(whole.rate, 44100u);
    ASSERT_EQ(tail.rate, 48000u);
    const std::vector<int16_t> resampled = Sox(tail.samples, 48000, "rate 44100");
    ASSERT_FALSE(resampled.empty());

    // The second part starts where the first one's own decoding ends.
    const long end1 = static_cast<long>(head.samples.size());
    const std::vector<int16_t> rest(whole.samples.begin() + end1, whole.samples.end());
    const long lag = testing_support::BestLag(resampled, rest, 2, 2 * 1152 * 2, 65536);
    const Measure full = Against(resampled, whole.samples, end1 + lag);
    const Measure low = Against(Sox(resampled, 44100, "lowpass 5000"),
                                Sox(whole.samples, 44100, "lowpass 5000"), end1 + lag);
    const Measure unresampled = Against(tail.samples, whole.samples, end1);
    std::printf(
        "%-6s second part at %+ld samples: RMS %.1f steps, %.1f dB; below 5 kHz RMS %.1f, "
        "%.1f dB; against the part not resampled RMS %.0f\n",
        c.name, lag / 2, full.rms, full.snr_db, low.rms, low.snr_db, unresampled.rms);
    EXPECT_LE(std::labs(lag), 2);
    EXPECT_GE(full.snr_db, c.min_snr_db);
    EXPECT_GE(low.snr_db, c.min_low_band_snr_db);
  }
}

}  // namespace
