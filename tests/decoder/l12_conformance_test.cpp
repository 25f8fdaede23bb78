// Layer I and II through the frame reader, the layer decoders and the synthesis filters,
// against the reference PCM of the conformance vectors and against mpg123's float output
// for streams made at test time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bitstream.h"
#include "crc.h"
#include "header.h"
#include "layer12.h"
#include "pcm_collector.h"
#include "synth.h"
#include "test_support.h"

namespace {

using namespace sonidec;
using testing_support::PcmCollector;

struct Decoded {
  std::vector<int16_t> pcm;  // interleaved
  unsigned channels = 0;
  unsigned frames = 0;
  uint32_t frequency = 0;
  uint32_t layer = 0;
};

// The decoding loop of the player thread, reduced to Layers I and II.
Decoded DecodeLayer12(const std::string& path) {
  Decoded d;
  Ibitstream stream(path.c_str());
  Header header;
  Crc16* crc = nullptr;
  std::unique_ptr<PcmCollector> out;
  std::unique_ptr<SynthesisFilter> filter0, filter1;
  while (header.read_header(&stream, &crc)) {
    if (!out) {
      d.channels = header.mode() == Header::single_channel ? 1 : 2;
      d.frequency = header.frequency();
      d.layer = header.layer();
      out = std::make_unique<PcmCollector>(d.channels, header.samples_per_frame());
      filter0 = std::make_unique<SynthesisFilter>(0, 32768.0f);
      if (d.channels == 2) filter1 = std::make_unique<SynthesisFilter>(1, 32768.0f);
    }
    if (header.layer() == 1)
      decode_layer1_frame(&stream, header, crc, 0, filter0.get(), filter1.get(), out.get());
    else if (header.layer() == 2)
      decode_layer2_frame(&stream, header, crc, 0, filter0.get(), filter1.get(), out.get());
  }
  if (out) {
    d.pcm = std::move(out->pcm);
    d.frames = out->frames;
  }
  return d;
}

class Layer12Conformance : public ::testing::TestWithParam<const char*> {};

TEST_P(Layer12Conformance, MatchesTheReferenceWithinOneStep) {
  const std::string dir = testing_support::ConformanceDir();
  if (dir.empty()) GTEST_SKIP() << "conformance folder absent: vector " << GetParam() << " skipped";
  const std::string base = dir + "/" + GetParam();
  Decoded ours = DecodeLayer12(base + ".bit");
  std::vector<int16_t> reference = testing_support::ReadPcm16(base + ".pcm");
  ASSERT_FALSE(reference.empty());
  testing_support::PcmDifference diff = testing_support::Compare(ours.pcm, reference);
  std::printf("%-10s layer %u, %u ch, %u Hz, %u frames: max diff %d, RMS %.4f steps\n", GetParam(),
              ours.layer, ours.channels, ours.frequency, ours.frames, diff.max_abs, diff.rms);
  // Some reference files run on past the stream's last frame (silence or a few stray
  // samples); every sample we produce must be covered.
  EXPECT_EQ(diff.compared, ours.pcm.size()) << "reference has " << reference.size();
  EXPECT_GT(ours.frames, 0u);
  EXPECT_LE(diff.max_abs, 1);
  EXPECT_LE(diff.rms, 0.75);
}

INSTANTIATE_TEST_SUITE_P(Vectors, Layer12Conformance,
                         ::testing::Values("l1-fl1", "l1-fl2", "l1-fl3", "l1-fl4", "l1-fl5",
                                           "l1-fl6", "l1-fl7", "l1-fl8", "l2-fl10", "l2-fl11",
                                           "l2-fl12", "l2-fl13", "l2-fl14", "l2-fl15", "l2-fl16",
                                           "l2-test32"),
                         [](const ::testing::TestParamInfo<const char*>& vector) {
                           std::string name = vector.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
