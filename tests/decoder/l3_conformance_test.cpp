// Layer III conformance: each standard stream decoded through the decoder's stages
// must match its reference decoding within one step, RMS at most 0.75 steps (our
// output truncates where the reference rounds: about 0.71 is expected). The
// robustness streams only have to decode, or stop, without a fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "l3_decode.h"
#include "test_support.h"

namespace {

using testing_support::ConformanceDir;

class Layer3Conformance : public ::testing::TestWithParam<std::string> {};

TEST_P(Layer3Conformance, MatchesReferenceWithinOneStep) {
  const std::string dir = ConformanceDir();
  if (dir.empty()) GTEST_SKIP() << "conformance folder not found: vectors skipped";
  const std::string name = GetParam();
  auto decoded = testing_support::DecodeLayer3(dir + "/" + name + ".bit");
  ASSERT_TRUE(decoded.opened);
  auto reference = testing_support::ReadPcm16(dir + "/" + name + ".pcm");
  ASSERT_FALSE(reference.empty());
  // Every frame decodes; some references leave out the stream's last frame.
  // A first frame whose main data is not in the stream plays as silence where the
  // reference leaves it out.
  const size_t frame = size_t{decoded.frequency < 32000 ? 576u : 1152u} * decoded.channels;
  const long lead = testing_support::SilentLead(decoded.pcm, reference, frame);
  EXPECT_LE(lead, static_cast<long>(2 * frame));
  EXPECT_GE(decoded.pcm.size() - lead, reference.size());
  EXPECT_LE(decoded.pcm.size() - lead, reference.size() + frame);
  auto d = testing_support::Compare(reference, decoded.pcm, lead);
  std::printf("%-24s max diff %d  RMS %.4f  (%zu samples)\n", name.c_str(), d.max_abs, d.rms,
              d.compared);
  EXPECT_EQ(d.compared, reference.size());
  EXPECT_LE(d.max_abs, 1);
  EXPECT_LE(d.rms, 0.75);
}

std::vector<std::string> StandardVectors() {
  std::vector<std::string> names = {"l3-compl",    "l3-he_32khz", "l3-he_44khz",
                                    "l3-he_48khz", "l3-hecommon", "l3-si",
                                    "l3-si_block", "l3-si_huff",  "l3-sin1k0db"};
  const std::string dir = ConformanceDir();
  std::vector<std::string> mpeg2;
  if (!dir.empty()) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      std::string file = entry.path().filename().string();
      if (file.rfind("M2L3_", 0) == 0 && entry.path().extension() == ".bit")
        mpeg2.push_back(entry.path().stem().string());
    }
  }
  std::sort(mpeg2.begin(), mpeg2.end());
  names.insert(names.end(), mpeg2.begin(), mpeg2.end());
  return names;
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string s = info.param;
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Vectors, Layer3Conformance, ::testing::ValuesIn(StandardVectors()),
                         TestName);

// Streams without independent ground truth, free format and real-world oddities:
// each decodes or stops cleanly, in bounded time.
TEST(Layer3Robustness, OddStreamsDecodeOrStopWithoutFault) {
  const std::string dir = ConformanceDir();
  if (dir.empty()) GTEST_SKIP() << "conformance folder not found: vectors skipped";
  std::vector<std::string> names = {"l3-test45", "l3-test46", "l3-he_free"};
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string file = entry.path().filename().string();
    if (file.find("nonstandard") != std::string::npos && entry.path().extension() == ".bit")
      names.push_back(entry.path().stem().string());
  }
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    auto start = std::chrono::steady_clock::now();
    try {
      auto decoded = testing_support::DecodeLayer3(dir + "/" + name + ".bit");
      if (decoded.opened) {
        EXPECT_EQ(decoded.pcm.size() % decoded.channels, 0u);
        EXPECT_LE(decoded.frames_output, decoded.frames_read);
      }
    } catch (...) {
      // Refusing the stream is acceptable; crashing or hanging is not.
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
}

}  // namespace
