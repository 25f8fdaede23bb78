// The adapter in front of the output for frames of another rate, channel count or
// frame size: the output receives whole frames of its own size (as the device's
// block counting needs), the samples are the input's at the output rate, channels
// are mapped (one to both, two averaged), and the end is flushed to a whole frame.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "format_adapter.h"

namespace {

using sonidec::FormatAdapter;
using sonidec::Obuffer;

// Output like the sound device's: frames go on appending into a block of three, and
// the block is handed on when full.
class BlockOutput final : public Obuffer {
 public:
  BlockOutput(unsigned channels, uint32_t frame_samples)
      : Obuffer(channels), frame_samples_(frame_samples), block_(3 * frame_samples * channels) {
    set_target(block_.data(), static_cast<uint32_t>(block_.size()));
  }
  void write_buffer(int32_t) override {
    ++frames;
    if (stored() != (frames_in_block_ + 1) * frame_samples_) ++broken_frames;
    if (++frames_in_block_ == 3) {
      pcm.insert(pcm.end(), block_.begin(), block_.end());
      frames_in_block_ = 0;
      set_target(block_.data(), static_cast<uint32_t>(block_.size()));
    }
  }
  void clear_buffer() override {}
  void set_stop_flag() override {}
  // What the last, part-filled block holds.
  void finish() { pcm.insert(pcm.end(), block_.begin(), block_.begin() + stored() * channels()); }

  std::vector<int16_t> pcm;
  int frames = 0;
  int broken_frames = 0;  // handed on with other than one frame more than before

 private:
  uint32_t frame_samples_;
  uint32_t frames_in_block_ = 0;
  std::vector<int16_t> block_;
};

struct AdaptCase {
  uint32_t in_rate;
  unsigned in_channels;
  uint32_t in_frame;
  uint32_t out_rate;
  unsigned out_channels;
  uint32_t out_frame;
};

class FormatAdapterTest : public testing::TestWithParam<AdaptCase> {};

double Tone(double seconds) {
  return 8000 * std::sin(2 * M_PI * 700 * seconds);
}
double Other(double seconds) {
  return 4000 * std::sin(2 * M_PI * 1900 * seconds);
}

TEST_P(FormatAdapterTest, WholeOutputFramesOfTheInputAtTheOutputRate) {
  const AdaptCase& c = GetParam();
  BlockOutput output(c.out_channels, c.out_frame);
  FormatAdapter adapter(&output, c.out_rate, c.out_frame);
  adapter.set_input(c.in_channels, c.in_rate);
  const uint32_t in_frames = 40;
  const uint32_t n = in_frames * c.in_frame;
  for (uint32_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / c.in_rate;
    // Two channels carry the tone plus and minus another: their average is the tone.
    const double other = c.in_channels == 2 && c.out_channels == 1 ? Other(t) : 0;
    adapter.append(0, static_cast<int16_t>(std::lround(Tone(t) + other)));
    if (c.in_channels == 2) adapter.append(1, static_cast<int16_t>(std::lround(Tone(t) - other)));
    if ((i + 1) % c.in_frame == 0) adapter.write_buffer(0);
  }
  adapter.flush();
  output.finish();

  EXPECT_EQ(output.broken_frames, 0);
  const size_t got = output.pcm.size() / c.out_channels;
  EXPECT_EQ(got % c.out_frame, 0u) << "the end is flushed to a whole frame";
  const double expected = static_cast<double>(n) * c.out_rate / c.in_rate;
  EXPECT_GE(static_cast<double>(got), expected - 1);
  EXPECT_LE(static_cast<double>(got), expected + c.out_frame);
  // Output sample j is the input at time j / out_rate, within linear interpolation's
  // error on this tone; every channel carries it.
  double worst = 0;
  for (size_t j = 0; j + 1 < static_cast<size_t>(expected); ++j) {
    const double want = Tone(static_cast<double>(j) / c.out_rate);
    for (unsigned ch = 0; ch < c.out_channels; ++ch)
      worst = std::max(worst, std::fabs(output.pcm[j * c.out_channels + ch] - want));
  }
  EXPECT_LE(worst, 0.02 * 8000) << "largest difference from the tone";
  // After the input, silence to the end of the frame.
  for (size_t j = static_cast<size_t>(expected) + 2; j < got; ++j)
    ASSERT_EQ(output.pcm[j * c.out_channels], 0) << "at " << j;
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatAdapterTest,
                         testing::Values(AdaptCase{32000, 1, 1152, 44100, 2, 1152},
                                         AdaptCase{22050, 2, 576, 48000, 1, 1152},
                                         AdaptCase{44100, 2, 1152, 22050, 2, 576},
                                         AdaptCase{44100, 1, 384, 44100, 2, 1152}));

}  // namespace
