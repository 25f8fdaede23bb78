// The conformance bitstreams decoded through the library's exports, compared with
// their reference PCM within the bar of conformance_vectors.h.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "api_fixture.h"
#include "conformance_vectors.h"
#include "test_support.h"

using namespace api_test;

namespace {

std::string Dir() {
  return testing_support::ConformanceDir();
}

class Conformance : public ::testing::TestWithParam<std::string> {};

TEST_P(Conformance, MatchesTheReference) {
  if (Dir().empty()) GTEST_SKIP() << "conformance bitstreams not found (../shared/conformance)";
  std::string name = GetParam();
  std::string wave = testing_support::TempDir() + "/" + name + ".wav";
  ASSERT_TRUE(Lib().init());
  int32_t error = ConvertToWave(Dir() + "/" + name + ".bit", wave);
  Lib().deinit();
  ASSERT_NE(error, -1);
  WaveFile w = ReadWave(wave);
  ASSERT_TRUE(w.valid);
  std::vector<int16_t> reference = testing_support::ReadPcm16(Dir() + "/" + name + ".pcm");
  // A first frame whose main data is not in the stream plays as silence where the
  // reference leaves it out.
  const size_t frame = size_t{w.channels} * 1152;
  const long lead = testing_support::SilentLead(w.samples, reference, frame);
  EXPECT_LE(lead, static_cast<long>(2 * frame));
  testing_support::PcmDifference d = testing_support::Compare(reference, w.samples, lead);
  double psnr = d.rms > 0 ? 20 * std::log10(32767.0 / d.rms) : 999;
  std::printf("%-24s samples %zu/%zu  max diff %d  RMS %.3f  PSNR %.1f dB\n", name.c_str(),
              w.samples.size(), reference.size(), d.max_abs, d.rms, psnr);
  // Some reference decodings run on past the stream's end and some leave out its last
  // frame; apart from that last frame, every sample we produce must be covered.
  EXPECT_GT(d.compared, 0u);
  EXPECT_LE(w.samples.size() - lead - d.compared, frame);
  EXPECT_LE(d.max_abs, testing_support::kConformanceMaxDifference);
  EXPECT_LE(d.rms, testing_support::kConformanceMaxRms);
}

// Every vector with reference PCM, and the free-format one, whose reference
// the decoder meets too.
std::vector<std::string> Standard() {
  std::vector<std::string> names = testing_support::StandardVectors();
  names.push_back("l3-he_free");
  std::sort(names.begin(), names.end());
  return names;
}

std::string Printable(const ::testing::TestParamInfo<std::string>& info) {
  return testing_support::VectorTestName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Standard, Conformance, ::testing::ValuesIn(Standard()), Printable);

// Free-format, faulty and odd streams: decoded or refused, without a crash and in
// bounded time.
TEST(Robustness, OddStreamsEndCleanly) {
  if (Dir().empty()) GTEST_SKIP() << "conformance bitstreams not found (../shared/conformance)";
  int count = 0;
  for (const std::string& stem : testing_support::OddStreams()) {
    SCOPED_TRACE(stem);
    std::string wave = testing_support::TempDir() + "/odd.wav";
    ASSERT_TRUE(Lib().init());
    auto started = std::chrono::steady_clock::now();
    int32_t error = ConvertToWave(Dir() + "/" + stem + ".bit", wave);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    Lib().deinit();
    std::printf("%-40s error %d  %.2f s\n", stem.c_str(), error, seconds);
    EXPECT_NE(error, -1) << "did not finish";
    EXPECT_NE(error, SONIDEC_INTERNAL_ERROR);
    ++count;
  }
  EXPECT_GT(count, 10);
}

}  // namespace
