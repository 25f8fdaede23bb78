// Layer III stages: the IMDCTs against the direct sum, the hybrid filterbank stages, the reservoir,
// and whole streams made at test time with lame from synthetic sox signals: frames whose main data
// is not held are dropped, mono feeds one filter, MPEG-2 frames hold one granule, corrupt side
// information decodes without fault, and the output matches mpg123's decoding as a black-box
// reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bit_reserve.h"
#include "imdct.h"
#include "l3_decode.h"
#include "layer3_tables.h"
#include "test_support.h"

namespace {

using testing_support::DecodeLayer3;
using testing_support::FrameSpan;
using testing_support::GetBits;
using testing_support::SetBits;
using testing_support::SplitFrames;

const double kPi = 3.14159265358979323846;

double DirectImdct(const float* in, int n, int i) {
  double sum = 0.0;
  for (int k = 0; k < n / 2; ++k)
    sum += in[k] * std::cos(kPi / (2 * n) * (2 * i + 1 + n / 2) * (2 * k + 1));
  return sum;
}

// The tables are computed without the maths library; rounded to float they must
// be the maths library's values to the last bit, or every WAV written changes.
TEST(Layer3Tables, EqualTheMathsLibraryInFloat) {
  const sonidec::Layer3Tables& t = sonidec::layer3_tables();
  // The table's values and those computed above it.
  for (unsigned i = 0; i < sonidec::kPow43Entries; ++i)
    ASSERT_EQ(sonidec::power43(i), static_cast<float>(std::pow(i, 4.0 / 3.0))) << i;
  for (int i = 0; i < 36; ++i) {
    EXPECT_EQ(t.window[0][i], static_cast<float>(std::sin(kPi / 36 * (i + 0.5)))) << i;
    if (i < 12) {
      EXPECT_EQ(t.window[2][i], static_cast<float>(std::sin(kPi / 12 * (i + 0.5)))) << i;
    }
  }
  for (int scale = 0; scale < 2; ++scale) {
    const double i0 = std::pow(2.0, scale ? -0.5 : -0.25);
    for (int p = 0; p < 32; ++p) {
      EXPECT_EQ(t.lsf_is[scale][p][0],
                p & 1 ? static_cast<float>(std::pow(i0, (p + 1) / 2)) : 1.0f);
      EXPECT_EQ(t.lsf_is[scale][p][1], p & 1 ? 1.0f : static_cast<float>(std::pow(i0, p / 2)));
    }
  }
}

TEST(Layer3Imdct, LongAndShortMatchTheDirectSum) {
  std::mt19937 random(1);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (int trial = 0; trial < 50; ++trial) {
    float in[18], out[36];
    for (float& v : in) v = value(random);
    sonidec::imdct36(in, out);
    for (int i = 0; i < 36; ++i) ASSERT_NEAR(out[i], DirectImdct(in, 36, i), 2e-5) << i;
    float in6[6], out12[12];
    for (float& v : in6) v = value(random);
    sonidec::imdct12(in6, out12);
    for (int i = 0; i < 12; ++i) ASSERT_NEAR(out12[i], DirectImdct(in6, 12, i), 1e-5) << i;
  }
  // One coefficient at a time: each basis function exactly.
  for (int k = 0; k < 18; ++k) {
    float in[18] = {}, out[36];
    in[k] = 1.0f;
    sonidec::imdct36(in, out);
    for (int i = 0; i < 36; ++i) ASSERT_NEAR(out[i], DirectImdct(in, 36, i), 2e-6) << k;
  }
}

// The IMDCT stage (in whichever vector path the build uses) against the transforms
// applied one subband at a time, for every block layout: each subband's window, the
// overlap-add, the overlap handed on, subbands with zero lines and the unused rest.
TEST(Layer3Imdct, OverlapAddMatchesOneSubbandAtATime) {
  std::mt19937 random(2);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  const sonidec::Layer3Tables& t = sonidec::layer3_tables();
  struct Layout {
    unsigned type;
    bool mixed;
  };
  for (Layout layout : {Layout{0, false}, Layout{1, false}, Layout{2, false}, Layout{3, false},
                        Layout{2, true}, Layout{1, true}, Layout{3, true}}) {
    SCOPED_TRACE(testing::Message() << "type " << layout.type << " mixed " << layout.mixed);
    const unsigned subbands = 21, active = 26;
    std::vector<float> lines(576, 0.0f);
    for (unsigned i = 0; i < 18 * subbands; ++i) lines[i] = value(random);
    alignas(16) float overlap[18][32], out[18][32];
    for (auto& row : overlap)
      for (unsigned sb = 0; sb < 32; ++sb) row[sb] = sb < active ? value(random) : 0.0f;
    float old_overlap[18][32];
    std::memcpy(old_overlap, overlap, sizeof overlap);

    sonidec::SubbandBlocks blocks;
    blocks.type = layout.type;
    blocks.mixed = layout.mixed;
    sonidec::imdct_overlap_add(lines.data(), blocks, subbands, active, overlap, out);

    for (unsigned sb = 0; sb < 32; ++sb) {
      float x[36] = {};
      const unsigned type = layout.mixed && sb < 2 ? 0 : layout.type;
      if (sb < subbands && type == 2) {
        for (unsigned w = 0; w < 3; ++w) {
          float in6[6], y[12];
          for (unsigned k = 0; k < 6; ++k) in6[k] = lines[18 * sb + 3 * k + w];
          sonidec::imdct12(in6, y);
          for (unsigned i = 0; i < 12; ++i) x[6 + 6 * w + i] += y[i] * t.window[2][i];
        }
      } else if (sb < subbands) {
        sonidec::imdct36(&lines[18 * sb], x);
        for (unsigned i = 0; i < 36; ++i) x[i] *= t.window[type][i];
      }
      for (unsigned i = 0; i < 18; ++i) {
        SCOPED_TRACE(testing::Message() << "subband " << sb << " slot " << i);
        if (sb >= active) {
          EXPECT_EQ(out[i][sb], 0.0f);
          EXPECT_EQ(overlap[i][sb], 0.0f);
          continue;
        }
        EXPECT_NEAR(out[i][sb], x[i] + old_overlap[i][sb], 1e-5);
        EXPECT_NEAR(overlap[i][sb], x[18 + i], 1e-5);
      }
    }
  }
}

TEST(Layer3Imdct, AliasReductionAndFrequencyInversion) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  const sonidec::Layer3Tables& t = sonidec::layer3_tables();
  for (unsigned boundaries : {0u, 1u, 17u, 31u}) {
    SCOPED_TRACE(boundaries);
    std::vector<float> lines(576), expected(576);
    for (float& v : lines) v = value(random);
    expected = lines;
    for (unsigned sb = 1; sb <= boundaries; ++sb) {
      for (unsigned i = 0; i < 8; ++i) {
        float a = expected[18 * sb - 1 - i], b = expected[18 * sb + i];
        expected[18 * sb - 1 - i] = a * t.cs[i] - b * t.ca[i];
        expected[18 * sb + i] = b * t.cs[i] + a * t.ca[i];
      }
    }
    sonidec::alias_reduce(lines.data(), boundaries);
    for (unsigned i = 0; i < 576; ++i) ASSERT_NEAR(lines[i], expected[i], 1e-6) << i;
  }
  float slots[18][32];
  for (unsigned i = 0; i < 18; ++i)
    for (unsigned sb = 0; sb < 32; ++sb) slots[i][sb] = static_cast<float>(1 + i * 32 + sb);
  sonidec::frequency_inversion(slots);
  for (unsigned i = 0; i < 18; ++i)
    for (unsigned sb = 0; sb < 32; ++sb)
      EXPECT_EQ(slots[i][sb], ((i & sb & 1) ? -1.0f : 1.0f) * static_cast<float>(1 + i * 32 + sb));
}

TEST(Layer3Reservoir, KeepsEveryByteAFrameCanReferTo) {
  sonidec::Bit_Reserve reserve;
  std::vector<uint8_t> all;
  std::mt19937 random(3);
  for (int frame = 0; frame < 200; ++frame) {
    unsigned n = random() % 1500;
    uint8_t* at = reserve.append(n);
    for (unsigned i = 0; i < n; ++i) {
      at[i] = static_cast<uint8_t>(random());
      all.push_back(at[i]);
    }
    ASSERT_GE(reserve.size(), std::min<size_t>(all.size(), n + sonidec::Bit_Reserve::kHistory));
    ASSERT_LE(reserve.size(), sonidec::Bit_Reserve::kCapacity);
    // The held bytes are the newest ones, in order, followed by zeros.
    const uint8_t* held = reserve.data();
    for (unsigned i = 0; i < reserve.size(); ++i)
      ASSERT_EQ(held[i], all[all.size() - reserve.size() + i]);
    for (unsigned i = 0; i < sonidec::Bit_Reserve::kSlack; ++i)
      ASSERT_EQ(held[reserve.size() + i], 0);
  }
  reserve.clear();
  EXPECT_EQ(reserve.size(), 0u);
}

// ---- Streams made by lame -------------------------------------------------------

bool HaveEncoders() {
  return testing_support::HaveProgram("lame") && testing_support::HaveProgram("sox");
}

// A lame stream of a synthetic signal, made once per test run (sox in its
// repeatable mode, so that the noise is the same every run): sox synth arguments,
// sampling rate, channels and lame options.
std::string LameStream(const std::string& name, const std::string& synth, unsigned rate,
                       unsigned channels, const std::string& lame_options) {
  static std::map<std::string, std::string> made;
  auto found = made.find(name);
  if (found != made.end()) return found->second;
  const std::string dir = testing_support::TempDir();
  const std::string wav = dir + "/" + name + ".wav", mp3 = dir + "/" + name + ".mp3";
  std::string command = "sox -q -R -n -r " + std::to_string(rate) + " -c " +
                        std::to_string(channels) + " -b 16 " + wav + " synth " + synth +
                        " && lame --quiet " + lame_options + " " + wav + " " + mp3;
  if (testing_support::Run(command) != 0) return "";
  made[name] = mp3;
  return mp3;
}

const char kMusic[] = "4 sine 220 sine 1330 pinknoise tremolo 3 60 fade 0.05 4 0.3 vol 0.6";

std::string StereoStream() {
  return LameStream("stereo44", kMusic, 44100, 2, "-b 128 -m j");
}
std::string Mpeg2Stream() {
  return LameStream("stereo22", kMusic, 22050, 2, "-b 48 -m j");
}
std::string MonoStream() {
  return LameStream("mono32", kMusic, 32000, 1, "-b 64 -m m");
}

// Side-information layout: where the first granule/channel block starts, its
// length, and where main_data_begin ends, in bits from the side information.
struct SideLayout {
  unsigned mdb_bits, first_block, block_bits, sfc_bits;
};
SideLayout Layout(const FrameSpan& f) {
  if (f.mpeg1) return {9, f.mono ? 18u : 20u, 59, 4};
  return {8, f.mono ? 9u : 10u, 63, 9};
}
size_t SideInfoBytes(const FrameSpan& f) {
  return f.mpeg1 ? (f.mono ? 17 : 32) : (f.mono ? 9 : 17);
}

std::vector<uint8_t> Bytes(const std::string& path) {
  return testing_support::ReadFileBytes(path);
}

std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = testing_support::TempDir() + "/" + name;
  testing_support::WriteFileBytes(path, bytes);
  return path;
}

// Frames whose main data a decoder does not hold when it starts (or is repositioned)
// at frame first: those up to frame end whose main data begins before the data held.
unsigned ExpectedDrops(const std::vector<uint8_t>& bytes, const std::vector<FrameSpan>& frames,
                       size_t first = 0, size_t end = SIZE_MAX) {
  unsigned dropped = 0;
  size_t held = 0;
  for (size_t i = first; i < std::min(end, frames.size()); ++i) {
    const FrameSpan& f = frames[i];
    size_t mdb = GetBits(bytes, f.side_info() * 8, Layout(f).mdb_bits);
    if (mdb > held) ++dropped;
    held += f.size - (f.side_info() - f.offset) - SideInfoBytes(f);
  }
  return dropped;
}

// Whole frames of silence in pcm.
unsigned SilentFrames(const std::vector<int16_t>& pcm, size_t frame) {
  unsigned n = 0;
  for (size_t at = 0; at + frame <= pcm.size(); at += frame)
    n += std::all_of(pcm.begin() + static_cast<long>(at),
                     pcm.begin() + static_cast<long>(at + frame), [](int16_t v) { return v == 0; });
  return n;
}

TEST(Layer3Stream, FramesWhoseMainDataIsNotHeldPlayAsSilence) {
  if (!HaveEncoders()) GTEST_SKIP() << "lame or sox missing";
  for (const std::string& path : {StereoStream(), Mpeg2Stream()}) {
    SCOPED_TRACE(path);
    std::vector<uint8_t> bytes = Bytes(path);
    std::vector<FrameSpan> frames = SplitFrames(bytes);
    ASSERT_GT(frames.size(), 40u);
    // Start the stream in the middle, at a frame that points back into its
    // predecessor.
    size_t start = 20;
    while (start < frames.size() &&
           GetBits(bytes, frames[start].side_info() * 8, Layout(frames[start]).mdb_bits) == 0)
      ++start;
    ASSERT_LT(start, frames.size());
    std::vector<uint8_t> cut(bytes.begin() + static_cast<long>(frames[start].offset), bytes.end());
    std::vector<FrameSpan> cut_frames = SplitFrames(cut);
    unsigned drops = ExpectedDrops(cut, cut_frames);
    ASSERT_GE(drops, 1u);

    auto decoded = DecodeLayer3(WriteTemp("cut.mp3", cut));
    EXPECT_EQ(decoded.frames_read, cut_frames.size());
    EXPECT_EQ(decoded.frames_output, decoded.frames_read);
    unsigned granule = frames[0].mpeg1 ? 1152 : 576;
    const size_t frame = size_t{granule} * decoded.channels;
    EXPECT_EQ(decoded.pcm.size(), size_t{decoded.frames_output} * frame);
    EXPECT_GE(SilentFrames(decoded.pcm, frame), drops);

    // After a reposition the reservoir is empty again: the next frames that point
    // back beyond what was read since play as silence too.
    size_t again = 10;
    while (GetBits(cut, cut_frames[again].side_info() * 8, Layout(cut_frames[again]).mdb_bits) == 0)
      ++again;
    testing_support::Layer3Options options;
    options.seek_notify_before = static_cast<int>(again);
    auto repositioned = DecodeLayer3(WriteTemp("cut.mp3", cut), options);
    unsigned drops_after =
        ExpectedDrops(cut, cut_frames, 0, again) + ExpectedDrops(cut, cut_frames, again);
    ASSERT_GT(drops_after, drops);
    EXPECT_EQ(repositioned.frames_output, decoded.frames_read);
  }
}

TEST(Layer3Stream, MonoFeedsOnlyTheFirstFilter) {
  if (!HaveEncoders()) GTEST_SKIP() << "lame or sox missing";
  auto plain = DecodeLayer3(MonoStream());
  ASSERT_EQ(plain.channels, 1u);
  testing_support::Layer3Options options;
  options.second_filter_for_mono = true;
  auto offered = DecodeLayer3(MonoStream(), options);
  EXPECT_EQ(offered.pcm, plain.pcm);  // a channel-1 filter would interleave into the block
  EXPECT_EQ(plain.pcm.size(), size_t{plain.frames_output} * 1152);
}

TEST(Layer3Stream, Mpeg2FrameIsOneGranuleOf576Samples) {
  if (!HaveEncoders()) GTEST_SKIP() << "lame or sox missing";
  auto decoded = DecodeLayer3(Mpeg2Stream());
  ASSERT_EQ(decoded.frequency, 22050u);
  ASSERT_EQ(decoded.channels, 2u);
  ASSERT_GT(decoded.frames_output, 100u);
  EXPECT_EQ(decoded.pcm.size(), size_t{decoded.frames_output} * 576 * 2);
}

// Deliberately corrupt side information and main data, in every frame: the
// decoder must neither crash nor read or write out of bounds (the asan build
// checks the latter), and must keep producing whole frames.
TEST(Layer3Stream, CorruptSideInformationDecodesWithoutFault) {
  if (!HaveEncoders()) GTEST_SKIP() << "lame or sox missing";
  struct Corruption {
    const char* name;
    unsigned offset;  // in the granule/channel block; 99: main_data_begin; 98: main data
    unsigned width;   // 0: the scale-factor compression field
    uint32_t value;
  };
  const Corruption cases[] = {
      {"big_values 511", 12, 9, 511},
      {"part2_3_length 4095", 0, 12, 4095},
      {"part2_3_length 0", 0, 12, 0},
      {"largest scale factors", 29, 0, 0xFFFFFFFF},
      {"global gain 255", 21, 8, 255},
      {"global gain 0", 21, 8, 0},
      {"window switching, block type 0", 33, 3, 0b100},
      {"mixed short blocks", 33, 4, 0b1101},
      {"unused tables 4 and 14", 34, 10, (4 << 5) | 14},
      {"largest region counts", 49, 7, 0x7F},
      {"main_data_begin largest", 99, 0, 0xFFFFFFFF},
      {"random main data", 98, 0, 0},
  };
  for (const std::string& path : {StereoStream(), Mpeg2Stream(), MonoStream()}) {
    const std::vector<uint8_t> original = Bytes(path);
    const std::vector<FrameSpan> frames = SplitFrames(original);
    for (const Corruption& c : cases) {
      SCOPED_TRACE(path + ": " + c.name);
      std::vector<uint8_t> bytes = original;
      std::mt19937 random(4);
      for (const FrameSpan& f : frames) {
        SideLayout layout = Layout(f);
        size_t side = f.side_info() * 8;
        if (c.offset == 99) {
          SetBits(bytes, side, layout.mdb_bits, c.value & ((1u << layout.mdb_bits) - 1));
          continue;
        }
        if (c.offset == 98) {
          for (size_t i = f.side_info() + SideInfoBytes(f); i < f.offset + f.size; ++i)
            if (random() % 4 == 0) bytes[i] = static_cast<uint8_t>(random());
          continue;
        }
        unsigned blocks = (f.mpeg1 ? 2 : 1) * (f.mono ? 1 : 2);
        for (unsigned b = 0; b < blocks; ++b) {
          size_t at = side + layout.first_block + b * layout.block_bits;
          // MPEG-2 blocks carry a 9-bit scalefac_compress: later fields sit 5 bits on.
          unsigned offset = c.offset;
          if (!f.mpeg1 && offset > 29) offset += 5;
          unsigned width = c.width ? c.width : layout.sfc_bits;
          SetBits(bytes, at + offset, width, c.value & ((1u << width) - 1));
        }
      }
      auto decoded = DecodeLayer3(WriteTemp("corrupt.mp3", bytes));
      EXPECT_EQ(decoded.frames_read, frames.size());
      EXPECT_LE(decoded.frames_output, decoded.frames_read);
      unsigned granule = frames[0].mpeg1 ? 1152 : 576;
      EXPECT_EQ(decoded.pcm.size(), size_t{decoded.frames_output} * granule * decoded.channels);
    }
  }
}

// Intensity stereo, which lame does not use: the mode extension of every
// joint-stereo frame is forced to intensity (1) and to intensity with middle/side
// (3), so that the right channel's scale factors become intensity positions. In
// MPEG-1 the scale factors keep their layout and the streams stay well formed:
// the output must match mpg123's decoding of the same streams within the bar.
// In MPEG-2 the right channel's scale factors are then read with the intensity
// partitions; where that changes their length the granule's Huffman data is
// garbage, which decoders need not agree on, so there only nearly all samples
// must agree. The last frames are left out (mpg123 flushes the overlap there).
TEST(Layer3Stream, ForcedIntensityStereoMatchesMpg123) {
  if (!HaveEncoders() || !testing_support::HaveProgram("mpg123"))
    GTEST_SKIP() << "lame, sox or mpg123 missing";
  for (const std::string& path : {StereoStream(), Mpeg2Stream()}) {
    const std::vector<uint8_t> original = Bytes(path);
    const std::vector<FrameSpan> frames = SplitFrames(original);
    for (uint8_t extension : {1, 3}) {
      SCOPED_TRACE(path + " mode extension " + std::to_string(extension));
      std::vector<uint8_t> bytes = original;
      for (const FrameSpan& f : frames) {
        uint8_t& mode = bytes[f.offset + 3];
        if ((mode >> 6) == 1) mode = static_cast<uint8_t>((mode & 0xCF) | (extension << 4));
      }
      std::string forced = WriteTemp("intensity.mp3", bytes);
      ASSERT_EQ(testing_support::Run("mpg123 -q --no-gapless -s -e s16 " + forced + " > " + forced +
                                     ".pcm 2>/dev/null"),
                0);
      std::vector<int16_t> reference = testing_support::ReadPcm16(forced + ".pcm");
      auto decoded = DecodeLayer3(forced);
      long frame = (frames[0].mpeg1 ? 1152 : 576) * 2;
      ASSERT_GT(reference.size(), size_t(4 * frame));
      reference.resize(reference.size() - 2 * frame);
      long lag = testing_support::BestLag(reference, decoded.pcm, 2, 2 * frame, 50000);
      auto d = testing_support::Compare(reference, decoded.pcm, lag);
      EXPECT_EQ(d.compared, reference.size());
      if (frames[0].mpeg1) {
        EXPECT_LE(d.max_abs, 1);
        EXPECT_LE(d.rms, 0.75);
      } else {
        size_t off = 0;
        for (size_t i = 0; i < reference.size(); ++i) {
          long j = static_cast<long>(i) + lag;
          if (j >= 0 && static_cast<size_t>(j) < decoded.pcm.size() &&
              std::abs(reference[i] - decoded.pcm[static_cast<size_t>(j)]) > 1)
            ++off;
        }
        EXPECT_LT(off, reference.size() / 50);
      }
    }
  }
}

// Our decoding against mpg123's (which rounds where we truncate), aligned by
// correlation: mpg123 leaves out lame's information frame.
TEST(Layer3Stream, MatchesMpg123OnLameStreams) {
  if (!HaveEncoders() || !testing_support::HaveProgram("mpg123"))
    GTEST_SKIP() << "lame, sox or mpg123 missing";
  struct Case {
    const char* name;
    unsigned rate, channels;
    const char* lame;
  };
  const Case cases[] = {
      {"cbr44_stereo", 44100, 2, "-b 192 -m s"}, {"vbr44_joint", 44100, 2, "-V 2 -m j"},
      {"cbr48_joint", 48000, 2, "-b 128 -m j"},  {"cbr32_mono", 32000, 1, "-b 56 -m m"},
      {"vbr22_joint", 22050, 2, "-V 4 -m j"},    {"cbr24_stereo", 24000, 2, "-b 64 -m s"},
      {"cbr16_mono", 16000, 1, "-b 32 -m m"},    {"cbr44_low", 44100, 2, "-b 32 -m j"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string mp3 = LameStream(c.name, kMusic, c.rate, c.channels, c.lame);
    ASSERT_FALSE(mp3.empty());
    std::string reference_path = mp3 + ".pcm";
    ASSERT_EQ(testing_support::Run("mpg123 -q --no-gapless -s -e s16 " + mp3 + " > " +
                                   reference_path + " 2>/dev/null"),
              0);
    std::vector<int16_t> reference = testing_support::ReadPcm16(reference_path);
    auto decoded = DecodeLayer3(mp3);
    ASSERT_EQ(decoded.channels, c.channels);
    long frame = (c.rate < 32000 ? 576 : 1152) * static_cast<long>(c.channels);
    long lag = testing_support::BestLag(reference, decoded.pcm, c.channels, 2 * frame, 50000);
    auto d = testing_support::Compare(reference, decoded.pcm, lag);
    std::printf("%-14s lag %ld  max diff %d  RMS %.4f\n", c.name, lag, d.max_abs, d.rms);
    EXPECT_GE(d.compared, reference.size() * 95 / 100);
    EXPECT_EQ(decoded.concealed, 0u);
    EXPECT_LE(d.max_abs, 1);
    EXPECT_LE(d.rms, 0.75);
  }
}

}  // namespace
