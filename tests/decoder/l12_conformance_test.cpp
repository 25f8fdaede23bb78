// Layer I and II through the frame reader, the layer decoders and the synthesis filters,
// against the reference PCM of the conformance vectors and against mpg123's float output
// for streams made at test time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "conformance_vectors.h"
#include "l12_decode.h"
#include "test_support.h"

namespace {

using testing_support::DecodeLayer12;
using testing_support::Layer12Decoding;

class Layer12Conformance : public ::testing::TestWithParam<std::string> {};

TEST_P(Layer12Conformance, MatchesTheReferenceWithinOneStep) {
  const std::string dir = testing_support::ConformanceDir();
  if (dir.empty()) GTEST_SKIP() << "conformance folder absent: vector " << GetParam() << " skipped";
  const std::string base = dir + "/" + GetParam();
  Layer12Decoding ours = DecodeLayer12(base + ".bit");
  std::vector<int16_t> reference = testing_support::ReadPcm16(base + ".pcm");
  ASSERT_FALSE(reference.empty());
  testing_support::PcmDifference diff = testing_support::Compare(ours.pcm, reference);
  std::printf("%-10s layer %u, %u ch, %u Hz, %u frames: max diff %d, RMS %.4f steps\n",
              GetParam().c_str(), ours.layer, ours.channels, ours.frequency, ours.frames,
              diff.max_abs, diff.rms);
  // Some reference files run on past the stream's last frame (silence or a few stray
  // samples); every sample we produce must be covered.
  EXPECT_EQ(diff.compared, ours.pcm.size()) << "reference has " << reference.size();
  EXPECT_GT(ours.frames, 0u);
  EXPECT_EQ(ours.frames, ours.frames_read) << "frames dropped (CRC)";
  EXPECT_LE(diff.max_abs, testing_support::kConformanceMaxDifference);
  EXPECT_LE(diff.rms, testing_support::kConformanceMaxRms);
}

INSTANTIATE_TEST_SUITE_P(Vectors, Layer12Conformance,
                         ::testing::ValuesIn(testing_support::Layer12Vectors()),
                         [](const ::testing::TestParamInfo<std::string>& vector) {
                           return testing_support::VectorTestName(vector.param);
                         });

struct EncoderCase {
  const char* name;
  unsigned rate;      // Hz
  unsigned channels;  // of the signal
  const char* options;
};

class TwolameStreams : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(TwolameStreams, MatchMpg123sFloatDecoding) {
  const EncoderCase& c = GetParam();
  for (const char* tool : {"twolame", "sox", "mpg123"}) {
    if (!testing_support::HaveProgram(tool)) GTEST_SKIP() << tool << " not installed";
  }
  const std::string dir = testing_support::TempDir();
  const std::string wav = dir + "/" + c.name + ".wav", mp2 = dir + "/" + c.name + ".mp2",
                    ref = dir + "/" + c.name + ".f32";
  // A sweep and pink noise: every subband carries signal at some point.
  ASSERT_EQ(testing_support::Run("sox -n -r " + std::to_string(c.rate) + " -c " +
                                 std::to_string(c.channels) + " -b 16 " + wav +
                                 " synth 2 sine 100-9000 pinknoise gain -4 2>/dev/null"),
            0);
  ASSERT_EQ(testing_support::Run("twolame --quiet " + std::string(c.options) + " " + wav + " " +
                                 mp2 + " 2>/dev/null"),
            0);
  ASSERT_EQ(testing_support::Run("mpg123 -q -e f32 -s " + mp2 + " > " + ref + " 2>/dev/null"), 0);
  Layer12Decoding ours = DecodeLayer12(mp2);
  std::vector<int16_t> reference = testing_support::ReadFloatAsPcm(ref);
  ASSERT_EQ(ours.layer, 2u);
  ASSERT_EQ(ours.frequency, c.rate);
  long lag = testing_support::BestLag(ours.pcm, reference, ours.channels, 4608);
  testing_support::PcmDifference diff = testing_support::Compare(ours.pcm, reference, lag);
  std::printf("%-16s %u Hz, %u ch, %u frames, lag %ld: max diff %d, RMS %.4f steps\n", c.name,
              ours.frequency, ours.channels, ours.frames, lag, diff.max_abs, diff.rms);
  EXPECT_EQ(lag, 0);
  EXPECT_EQ(ours.pcm.size(), reference.size());
  EXPECT_EQ(ours.pcm.size(), size_t{ours.frames} * 1152 * ours.channels);
  EXPECT_LE(diff.max_abs, 1);
  EXPECT_LE(diff.rms, 0.1);  // both truncate the same float values
}

INSTANTIATE_TEST_SUITE_P(Encoded, TwolameStreams,
                         ::testing::Values(EncoderCase{"stereo44", 44100, 2, "-b 192 -m s"},
                                           EncoderCase{"joint48", 48000, 2, "-b 128 -m j"},
                                           EncoderCase{"mono32", 32000, 1, "-b 48 -m m"},
                                           EncoderCase{"crc44", 44100, 2, "-b 256 -m j -p"},
                                           EncoderCase{"dual44", 44100, 2, "-b 64 -m d"},
                                           EncoderCase{"lsf16", 16000, 2, "-b 64 -m s"},
                                           EncoderCase{"lsf22", 22050, 2, "-b 96 -m j -p"},
                                           EncoderCase{"lsf24", 24000, 1, "-b 32 -m m"},
                                           EncoderCase{"lsf24hi", 24000, 2, "-b 160 -m s"}),
                         [](const ::testing::TestParamInfo<EncoderCase>& info_case) {
                           return std::string(info_case.param.name);
                         });

}  // namespace

namespace {

// Faulty, multichannel-extended and odd streams: they must decode or end cleanly, never
// crash or read out of bounds (the sanitizer build checks the latter).
TEST(Layer12Robustness, FaultyAndOddStreamsDecodeOrEndCleanly) {
  const std::string dir = testing_support::ConformanceDir();
  if (dir.empty()) GTEST_SKIP() << "conformance folder absent: robustness streams skipped";
  unsigned streams = 0;
  for (const std::string& name : testing_support::OddStreams()) {
    Layer12Decoding d = DecodeLayer12(dir + "/" + name + ".bit");
    EXPECT_LE(d.frames, d.frames_read) << name;
    EXPECT_EQ(d.pcm.size() % 32, 0u) << name;
    ++streams;
  }
  EXPECT_GT(streams, 10u);
}

}  // namespace
