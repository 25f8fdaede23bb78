// The synthesis filter against a plain double-precision rendering of the standard's
// filter (1024-value V shift register, U from it, windowed by D, 16-term sums).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "pcm_collector.h"
#include "synth.h"
#include "synth_tables.h"

namespace {

using sonidec::SynthesisFilter;
using testing_support::PcmCollector;

class ReferenceSynthesis {
 public:
  // Returns the 32 output samples of one time slot, full scale +-1.0.
  std::vector<double> step(const float* s) {
    for (int i = 1023; i >= 64; --i) v_[i] = v_[i - 64];
    for (int i = 0; i < 64; ++i) {
      double sum = 0.0;
      for (int k = 0; k < 32; ++k) sum += std::cos((16 + i) * (2 * k + 1) * M_PI / 64.0) * s[k];
      v_[i] = sum;
    }
    double u[512];
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 32; ++j) {
        u[64 * i + j] = v_[128 * i + j];
        u[64 * i + 32 + j] = v_[128 * i + 96 + j];
      }
    }
    std::vector<double> out(32, 0.0);
    for (int j = 0; j < 32; ++j) {
      for (int i = 0; i < 16; ++i) out[j] += u[j + 32 * i] * sonidec::kSynthesisWindow[j + 32 * i];
    }
    return out;
  }

 private:
  double v_[1024] = {};
};

int16_t ToPcm(double value) {
  if (value > 32767.0) return 32767;
  if (value < -32768.0) return -32768;
  return static_cast<int16_t>(value);  // toward zero
}

std::vector<std::vector<float>> RandomSlots(unsigned count, float amplitude, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-amplitude, amplitude);
  std::vector<std::vector<float>> slots(count, std::vector<float>(32));
  for (auto& slot : slots) {
    for (float& s : slot) s = dist(rng);
  }
  return slots;
}

std::vector<int16_t> Synthesize(SynthesisFilter& filter,
                                const std::vector<std::vector<float>>& slots) {
  PcmCollector out(1, 32);
  std::vector<int16_t> pcm;
  for (const auto& slot : slots) {
    for (unsigned sb = 0; sb < 32; ++sb) filter.input_sample(slot[sb], sb);
    filter.calculate_pcm_samples(&out);
    std::vector<int16_t> got = out.take();
    pcm.insert(pcm.end(), got.begin(), got.end());
  }
  return pcm;
}

TEST(SynthesisFilter, MatchesTheStandardFilterWithinFloatRounding) {
  // Sparse and dense inputs: single subbands exercise each matrixing column on its own.
  std::vector<std::vector<float>> slots = RandomSlots(400, 0.08f, 1);
  for (unsigned sb = 0; sb < 32; ++sb) {
    std::vector<float> one(32, 0.0f);
    one[sb] = 0.9f;
    slots.push_back(one);
    slots.insert(slots.end(), 16, std::vector<float>(32, 0.0f));
  }
  SynthesisFilter filter(0, 32768.0f);
  std::vector<int16_t> ours = Synthesize(filter, slots);
  ReferenceSynthesis reference;
  size_t mismatches = 0;
  int worst = 0;
  double peak = 0.0;
  for (size_t t = 0; t < slots.size(); ++t) {
    std::vector<double> expected = reference.step(slots[t].data());
    for (unsigned j = 0; j < 32; ++j) {
      peak = std::max(peak, std::fabs(expected[j] * 32768.0));
      int diff = std::abs(ours[32 * t + j] - ToPcm(expected[j] * 32768.0));
      worst = std::max(worst, diff);
      if (diff != 0) ++mismatches;
    }
  }
  EXPECT_GT(peak, 8000.0);  // the comparison covered a real signal range
  EXPECT_LE(worst, 1);
  // Only values within float rounding of an integer may truncate the other way.
  EXPECT_LT(mismatches, ours.size() / 200) << mismatches << " of " << ours.size();
}

TEST(SynthesisFilter, ZerosGiveZerosAndResetForgetsThePast) {
  SynthesisFilter quiet(0, 32768.0f);
  std::vector<int16_t> silence =
      Synthesize(quiet, std::vector<std::vector<float>>(40, std::vector<float>(32)));
  for (int16_t s : silence) ASSERT_EQ(s, 0);

  auto before = RandomSlots(25, 0.5f, 2);
  auto after = RandomSlots(30, 0.05f, 3);
  SynthesisFilter used(1, 32768.0f);
  Synthesize(used, before);
  used.reset();
  SynthesisFilter fresh(1, 32768.0f);
  EXPECT_EQ(Synthesize(used, after), Synthesize(fresh, after));
  EXPECT_EQ(used.channel(), 1u);
}

TEST(SynthesisFilter, InputsAreClearedAfterEachSlot) {
  auto slots = RandomSlots(3, 0.3f, 4);
  SynthesisFilter a(0, 32768.0f), b(0, 32768.0f);
  PcmCollector out(1, 64);
  for (unsigned sb = 0; sb < 32; ++sb) a.input_sample(slots[0][sb], sb);
  a.calculate_pcm_samples(&out);
  a.calculate_pcm_samples(&out);  // nothing new given: a slot of zeros
  std::vector<int16_t> got = out.take();
  std::vector<std::vector<float>> expected_slots = {slots[0], std::vector<float>(32)};
  EXPECT_EQ(got, Synthesize(b, expected_slots));
}

// Picks the largest output of a fixed input and scales it to exact targets.
TEST(SynthesisFilter, ClipsThenTruncatesTowardZero) {
  auto slots = RandomSlots(20, 0.1f, 5);
  ReferenceSynthesis reference;
  size_t at = 0;
  double largest = 0.0;
  for (size_t t = 0; t < slots.size(); ++t) {
    std::vector<double> y = reference.step(slots[t].data());
    for (unsigned j = 0; j < 32; ++j) {
      if (std::fabs(y[j]) > std::fabs(largest)) {
        largest = y[j];
        at = 32 * t + j;
      }
    }
  }
  ASSERT_GT(std::fabs(largest), 0.01);
  struct Case {
    double target;
    int16_t expected;
  } cases[] = {{32767.4, 32767}, {40000.0, 32767}, {-32768.9, -32768}, {-0.9, 0},
               {0.9, 0},         {-1.2, -1},       {-40000.0, -32768}, {123.99, 123}};
  for (const Case& c : cases) {
    SynthesisFilter filter(0, static_cast<float>(c.target / largest));
    EXPECT_EQ(Synthesize(filter, slots)[at], c.expected) << "scaled value " << c.target;
  }
}

TEST(SynthesisFilter, HalfTheScaleFactorHalvesTheOutput) {
  auto slots = RandomSlots(100, 0.05f, 6);
  SynthesisFilter full(0, 32768.0f), half(0, 16384.0f);
  std::vector<int16_t> a = Synthesize(full, slots), b = Synthesize(half, slots);
  double energy_a = 0, energy_b = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_LE(std::abs(a[i] - 2 * b[i]), 2) << i;
    energy_a += double(a[i]) * a[i];
    energy_b += double(b[i]) * b[i];
  }
  EXPECT_NEAR(std::sqrt(energy_b / energy_a), 0.5, 0.001);
}

// The transform's multipliers are computed without the maths library; rounded to
// float they must be its values to the last bit, or every WAV written changes.
TEST(SynthesisFilter, DctMultipliersEqualTheMathsLibraryInFloat) {
  unsigned at = 0;
  for (unsigned n = 32; n >= 2; n /= 2) {
    for (unsigned k = 0; k < n / 2; ++k, ++at) {
      EXPECT_EQ(sonidec::kDctMultipliers.value[at],
                static_cast<float>(1.0 / (2.0 * std::cos((2 * k + 1) * M_PI / (2.0 * n)))))
          << n << " " << k;
    }
  }
  EXPECT_EQ(at, 31u);
}

TEST(SynthesisFilter, WindowHasTheStandardShape) {
  // Rows of the window as the standard prints them (D[i + 32 j]).
  const double row0[16] = {0.0,         -0.000442505, 0.003250122, -0.007003784,
                           0.031082153, -0.078628540, 0.100311279, -0.572036743,
                           1.144989014, 0.572036743,  0.100311279, 0.078628540,
                           0.031082153, 0.007003784,  0.003250122, 0.000442505};
  const double row1[16] = {-0.000015259, -0.000473022, 0.003326416, -0.007919312,
                           0.030517578,  -0.084182739, 0.090927124, -0.600219727,
                           1.144287109,  0.543823242,  0.108856201, 0.073059082,
                           0.031478882,  0.006118774,  0.003173828, 0.000396729};
  for (int j = 0; j < 16; ++j) {
    EXPECT_NEAR(sonidec::kSynthesisWindow[32 * j], row0[j], 1e-9);
    EXPECT_NEAR(sonidec::kSynthesisWindow[1 + 32 * j], row1[j], 1e-9);
  }
  float largest = 0.0f;
  for (float d : sonidec::kSynthesisWindow) largest = std::max(largest, std::fabs(d));
  EXPECT_FLOAT_EQ(largest, 1.144989014f);
}

// The window is the standard's lowpass prototype: symmetric about D[256] apart from
// the sign that the standard gives every other block of 64 taps. A mistyped or
// misplaced coefficient breaks the symmetry with its mirror tap.
TEST(SynthesisFilter, WindowIsSymmetricAboutItsCentre) {
  const float* d = sonidec::kSynthesisWindow;
  EXPECT_EQ(d[0], 0.0f);
  for (int i = 1; i < 512; ++i) {
    const float mirror = i % 64 == 0 ? d[i] : -d[i];
    ASSERT_EQ(d[512 - i], mirror) << "D[" << i << "] and D[" << 512 - i << "]";
  }
}

// Both channels of a slot computed together must give exactly what the two filters
// give one after the other, including clipped samples, filters whose histories stand
// at different rows, and outputs that cannot take the two channels' samples in one
// piece (the end of a frame's buffer, or channels at different positions).
TEST(SynthesisFilter, PairGivesExactlyWhatEachChannelGivesAlone) {
  struct Case {
    const char* name;
    unsigned frame_samples;    // the output's buffer, per channel
    unsigned slots_per_frame;  // slots between write_buffer calls
    bool left_runs_ahead;      // the left filter takes a slot alone first
    float amplitude;           // 1.5 clips often
  } cases[] = {{"whole slots", 1152, 9, false, 0.3f},
               {"clipping", 1152, 9, false, 1.5f},
               {"histories at different rows", 1152, 9, true, 0.3f},
               {"buffer ends inside a slot", 48, 2, false, 0.3f}};
  for (const Case& c : cases) {
    auto left_slots = RandomSlots(70, c.amplitude, 7);
    auto right_slots = RandomSlots(70, c.amplitude, 8);
    SynthesisFilter pair_left(0, 32768.0f), pair_right(1, 32768.0f);
    SynthesisFilter alone_left(0, 32768.0f), alone_right(1, 32768.0f);
    PcmCollector pair_out(2, c.frame_samples), alone_out(2, c.frame_samples);
    if (c.left_runs_ahead) {
      // The left channel's extra slot leaves the two channels at different positions
      // for the first pair too.
      pair_left.calculate_pcm_samples(right_slots[0].data(), &pair_out);
      alone_left.calculate_pcm_samples(right_slots[0].data(), &alone_out);
    }
    for (size_t t = 0; t < left_slots.size(); ++t) {
      SynthesisFilter::calculate_pcm_samples_pair(&pair_left, &pair_right, left_slots[t].data(),
                                                  right_slots[t].data(), &pair_out);
      alone_left.calculate_pcm_samples(left_slots[t].data(), &alone_out);
      alone_right.calculate_pcm_samples(right_slots[t].data(), &alone_out);
      if (t % c.slots_per_frame == c.slots_per_frame - 1) {
        pair_out.write_buffer(0);
        alone_out.write_buffer(0);
      }
    }
    pair_out.write_buffer(0);
    alone_out.write_buffer(0);
    ASSERT_EQ(pair_out.pcm.size(), alone_out.pcm.size()) << c.name;
    EXPECT_EQ(pair_out.pcm, alone_out.pcm) << c.name;
    // What each filter gives after the pairs shows that both histories were kept.
    const auto next = RandomSlots(20, 0.3f, 9);
    PcmCollector a(2, 32), b(2, 32);
    for (const auto& slot : next) {
      pair_left.calculate_pcm_samples(slot.data(), &a);
      alone_left.calculate_pcm_samples(slot.data(), &b);
      pair_right.calculate_pcm_samples(slot.data(), &a);
      alone_right.calculate_pcm_samples(slot.data(), &b);
      ASSERT_EQ(a.take(), b.take()) << c.name;
    }
  }
}

}  // namespace
