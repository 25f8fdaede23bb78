// The conformance bitstreams decoded through the library's exports, compared with
// their reference PCM. Our output truncates toward zero where the reference
// rounds, so a largest difference of one step and about 0.71 steps RMS are expected.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "api_fixture.h"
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
  EXPECT_LE(d.max_abs, 1);
  EXPECT_LE(d.rms, 0.75);
}

std::vector<std::string> Standard() {
  std::vector<std::string> names = {"l2-test32",   "l3-compl",   "l3-he_32khz", "l3-he_44khz",
                                    "l3-he_48khz", "l3-he_free", "l3-hecommon", "l3-si",
                                    "l3-si_block", "l3-si_huff", "l3-sin1k0db"};
  for (int i = 1; i <= 8; ++i) names.push_back("l1-fl" + std::to_string(i));
  for (int i = 10; i <= 16; ++i) names.push_back("l2-fl" + std::to_string(i));
  if (!Dir().empty()) {
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
      std::string file = entry.path().filename().string();
      if (file.rfind("M2L3_", 0) == 0 && entry.path().extension() == ".bit")
        names.push_back(entry.path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Printable(const ::testing::TestParamInfo<std::string>& info) {
  std::string s = info.param;
  for (char& c : s)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Standard, Conformance, ::testing::ValuesIn(Standard()), Printable);

// Free-format, faulty and odd streams: decoded or refused, without a crash and in
// bounded time.
TEST(Robustness, OddStreamsEndCleanly) {
  if (Dir().empty()) GTEST_SKIP() << "conformance bitstreams not found (../shared/conformance)";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
    std::string stem = entry.path().stem().string();
    if (entry.path().extension() != ".bit") continue;
    bool odd = stem.rfind("ILL", 0) == 0 || stem.find("nonstandard") != std::string::npos ||
               stem == "l3-test45" || stem == "l3-test46";
    if (!odd) continue;
    SCOPED_TRACE(stem);
    std::string wave = testing_support::TempDir() + "/odd.wav";
    ASSERT_TRUE(Lib().init());
    auto started = std::chrono::steady_clock::now();
    int32_t error = ConvertToWave(entry.path().string(), wave);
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
