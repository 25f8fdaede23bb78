// Layer III conformance: each standard stream decoded through the decoder's stages
// must match its reference decoding within the bar of conformance_vectors.h. The
// odd streams only have to decode, or stop, without a fault.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "conformance_vectors.h"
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
  EXPECT_EQ(decoded.concealed, 0u) << "granules of a standard stream taken as damaged";
  EXPECT_LE(d.max_abs, testing_support::kConformanceMaxDifference);
  EXPECT_LE(d.rms, testing_support::kConformanceMaxRms);
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  return testing_support::VectorTestName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Vectors, Layer3Conformance,
                         ::testing::ValuesIn(testing_support::Layer3Vectors()), TestName);

// Each odd stream decodes or stops cleanly, in bounded time.
TEST(Layer3Robustness, OddStreamsDecodeOrStopWithoutFault) {
  const std::string dir = ConformanceDir();
  if (dir.empty()) GTEST_SKIP() << "conformance folder not found: vectors skipped";
  for (const auto& name : testing_support::OddStreams()) {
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
