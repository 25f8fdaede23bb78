// Layer I and II frame decoding on frames built bit by bit: frame lengths, CRC drops,
// joint stereo, scale-factor selection, corrupt codes, and random frames of every
// allocation class against mpg123 as a black-box reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crc.h"
#include "l12_decode.h"
#include "layer12_tables.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::DecodeLayer12;
using testing_support::Layer12Decoding;

class BitWriter {
 public:
  void put(uint32_t value, unsigned n) {
    for (int i = static_cast<int>(n) - 1; i >= 0; --i) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
      ++bits_;
    }
  }
  size_t bits() const { return bits_; }
  Bytes& bytes() { return bytes_; }

 private:
  Bytes bytes_;
  size_t bits_ = 0;
};

// One frame's content. Channel 1 of subbands from the bound up repeats channel 0's
// allocation and samples (joint stereo); its scale factors are its own.
struct Frame {
  unsigned version = 1, layer = 1, bitrate = 14, frequency = 1, mode = 0, mode_extension = 0;
  bool crc = false;
  bool corrupt_crc = false;
  uint8_t allocation[2][32] = {};
  uint8_t selection[2][32] = {};  // Layer II
  uint8_t scalefactor[2][32][3] = {};
  uint16_t code[2][32][36] = {};  // Layer I: 12 samples; Layer II: 12 granules x 3 (grouped: 12)

  unsigned channels() const { return mode == 3 ? 1 : 2; }
  unsigned bound(unsigned sblimit) const {
    return mode == 1 ? std::min(4 * mode_extension + 4, sblimit) : sblimit;
  }
};

const sonidec::AllocationTable& TableFor(const Frame& f) {
  if (f.version == 0) return sonidec::kAllocationTableLsf;
  // sblimit rules of the MPEG-1 tables, by bit rate per channel (see the header parser).
  unsigned c = f.bitrate;
  if (f.mode != 3) c = c == 4 ? 1 : c - 4;
  if (c == 1 || c == 2)
    return f.frequency == 2 ? sonidec::kAllocationTableD : sonidec::kAllocationTableC;
  if (f.frequency == 1 || (c >= 3 && c <= 5)) return sonidec::kAllocationTableA;
  return sonidec::kAllocationTableB;
}

unsigned FrameBytes(const Frame& f) {
  static const unsigned kL1[15] = {0,   32,  64,  96,  128, 160, 192, 224,
                                   256, 288, 320, 352, 384, 416, 448};
  static const unsigned kL2[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                   128, 160, 192, 224, 256, 320, 384};
  static const unsigned kLsf[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static const unsigned kL1Lsf[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                      128, 144, 160, 176, 192, 224, 256};
  static const unsigned kFreq[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
  unsigned fs = kFreq[f.version][f.frequency];
  if (f.layer == 1) return 12 * (f.version ? kL1 : kL1Lsf)[f.bitrate] * 1000 / fs * 4;
  return 144 * (f.version ? kL2[f.bitrate] : kLsf[f.bitrate]) * 1000 / fs;
}

// Bits the frame's content needs after the header and CRC word.
size_t ContentBits(const Frame& f) {
  size_t bits = 0;
  const unsigned channels = f.channels();
  if (f.layer == 1) {
    const unsigned bound = f.bound(32);
    for (unsigned sb = 0; sb < 32; ++sb) {
      unsigned coded = sb < bound ? channels : 1;
      bits += 4 * coded;
      for (unsigned ch = 0; ch < coded; ++ch) {
        if (f.allocation[ch][sb]) bits += 12 * (f.allocation[ch][sb] + 1);
      }
      for (unsigned ch = 0; ch < channels; ++ch) {
        if (f.allocation[sb < bound ? ch : 0][sb]) bits += 6;
      }
    }
    return bits;
  }
  const sonidec::AllocationTable& t = TableFor(f);
  const unsigned bound = f.bound(t.sblimit);
  for (unsigned sb = 0; sb < t.sblimit; ++sb) {
    unsigned coded = sb < bound ? channels : 1;
    bits += t.bits[sb] * coded;
    for (unsigned ch = 0; ch < coded; ++ch) {
      const sonidec::QuantClass* q = t.classes[sb][f.allocation[ch][sb]];
      if (q) bits += 12 * (q->grouped ? q->bits : 3 * q->bits);
    }
    for (unsigned ch = 0; ch < channels; ++ch) {
      if (!t.classes[sb][f.allocation[sb < bound ? ch : 0][sb]]) continue;
      static const unsigned kScfBits[4] = {18, 12, 6, 12};
      bits += 2 + kScfBits[f.selection[ch][sb]];
    }
  }
  return bits;
}

Bytes Build(const Frame& f) {
  BitWriter w;
  const uint32_t header = 0xFFF00000u | (f.version << 19) | ((4 - f.layer) << 17) |
                          ((f.crc ? 0u : 1u) << 16) | (f.bitrate << 12) | (f.frequency << 10) |
                          (f.mode << 6) | (f.mode_extension << 4);
  w.put(header, 32);
  if (f.crc) w.put(0, 16);  // filled in below
  sonidec::Crc16 crc;
  crc.add_bits(header & 0xFFFF, 16);
  auto checked = [&](uint32_t v, unsigned n) {
    w.put(v, n);
    crc.add_bits(v, n);
  };
  const unsigned channels = f.channels();
  if (f.layer == 1) {
    const unsigned bound = f.bound(32);
    for (unsigned sb = 0; sb < 32; ++sb) {
      for (unsigned ch = 0; ch < (sb < bound ? channels : 1); ++ch)
        checked(f.allocation[ch][sb], 4);
    }
    for (unsigned sb = 0; sb < 32; ++sb) {
      for (unsigned ch = 0; ch < channels; ++ch) {
        if (f.allocation[sb < bound ? ch : 0][sb]) w.put(f.scalefactor[ch][sb][0], 6);
      }
    }
    for (unsigned s = 0; s < 12; ++s) {
      for (unsigned sb = 0; sb < 32; ++sb) {
        for (unsigned ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
          if (f.allocation[ch][sb]) w.put(f.code[ch][sb][s], f.allocation[ch][sb] + 1);
        }
      }
    }
  } else {
    const sonidec::AllocationTable& t = TableFor(f);
    const unsigned bound = f.bound(t.sblimit);
    auto quant = [&](unsigned ch, unsigned sb) {
      return t.classes[sb][f.allocation[sb < bound ? ch : 0][sb]];
    };
    for (unsigned sb = 0; sb < t.sblimit; ++sb) {
      for (unsigned ch = 0; ch < (sb < bound ? channels : 1); ++ch)
        checked(f.allocation[ch][sb], t.bits[sb]);
    }
    for (unsigned sb = 0; sb < t.sblimit; ++sb) {
      for (unsigned ch = 0; ch < channels; ++ch) {
        if (quant(ch, sb)) checked(f.selection[ch][sb], 2);
      }
    }
    static const unsigned kCount[4] = {3, 2, 1, 2};
    for (unsigned sb = 0; sb < t.sblimit; ++sb) {
      for (unsigned ch = 0; ch < channels; ++ch) {
        if (!quant(ch, sb)) continue;
        for (unsigned i = 0; i < kCount[f.selection[ch][sb]]; ++i)
          w.put(f.scalefactor[ch][sb][i], 6);
      }
    }
    for (unsigned g = 0; g < 12; ++g) {
      for (unsigned sb = 0; sb < t.sblimit; ++sb) {
        for (unsigned ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
          const sonidec::QuantClass* q = quant(ch, sb);
          if (!q) continue;
          if (q->grouped) {
            w.put(f.code[ch][sb][g], q->bits);
          } else {
            for (unsigned s = 0; s < 3; ++s) w.put(f.code[ch][sb][3 * g + s], q->bits);
          }
        }
      }
    }
  }
  Bytes bytes = w.bytes();
  EXPECT_LE(bytes.size(), FrameBytes(f));
  bytes.resize(FrameBytes(f), 0);
  if (f.crc) {
    uint16_t sum = crc.checksum();
    if (f.corrupt_crc) sum ^= 0x0100;
    bytes[4] = static_cast<uint8_t>(sum >> 8);
    bytes[5] = static_cast<uint8_t>(sum);
  }
  return bytes;
}

Layer12Decoding DecodeFrames(const std::vector<Frame>& frames, const std::string& name,
                             unsigned channel_selection = 0) {
  Bytes stream;
  for (const Frame& f : frames) {
    Bytes b = Build(f);
    stream.insert(stream.end(), b.begin(), b.end());
  }
  std::string path = testing_support::TempDir() + "/" + name;
  testing_support::WriteFileBytes(path, stream);
  return DecodeLayer12(path, channel_selection);
}

// Fills the coded subbands of a frame with random codes, as many as fit.
void FillRandom(Frame& f, std::mt19937& rng, double density) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const bool layer1 = f.layer == 1;
  const sonidec::AllocationTable* t = layer1 ? nullptr : &TableFor(f);
  const unsigned sblimit = layer1 ? 32 : t->sblimit;
  for (unsigned ch = 0; ch < 2; ++ch) {
    for (unsigned sb = 0; sb < sblimit; ++sb) {
      unsigned top = layer1 ? 14 : (1u << t->bits[sb]) - 1;
      f.allocation[ch][sb] = unit(rng) < density ? static_cast<uint8_t>(1 + rng() % top) : 0;
      f.selection[ch][sb] = static_cast<uint8_t>(rng() % 4);
      for (auto& s : f.scalefactor[ch][sb]) s = static_cast<uint8_t>(10 + rng() % 40);
      for (unsigned i = 0; i < 36; ++i) {
        uint32_t range;
        if (layer1) {
          range = (1u << (f.allocation[ch][sb] + 1)) - 1;
        } else {
          const sonidec::QuantClass* q = t->classes[sb][f.allocation[ch][sb]];
          range = !q ? 1 : q->grouped ? q->codes : q->steps;
        }
        f.code[ch][sb][i] = static_cast<uint16_t>(rng() % range);
      }
    }
  }
  const size_t available = 8 * FrameBytes(f) - 32 - (f.crc ? 16 : 0);
  while (ContentBits(f) > available) {
    unsigned ch = rng() % 2, sb = rng() % sblimit;
    f.allocation[ch][sb] = 0;
  }
}

TEST(Layer12Frames, LayerOneGivesTwelveSlotsAndLayerTwoThirtySix) {
  std::mt19937 rng(11);
  Frame one;
  FillRandom(one, rng, 0.5);
  Layer12Decoding d1 = DecodeFrames({one, one}, "slots1.mp1");
  EXPECT_EQ(d1.frames, 2u);
  EXPECT_EQ(d1.pcm.size(), 2u * 384 * 2);
  Frame two;
  two.layer = 2;
  two.bitrate = 10;
  two.mode = 3;
  FillRandom(two, rng, 0.5);
  Layer12Decoding d2 = DecodeFrames({two, two, two}, "slots2.mp2");
  EXPECT_EQ(d2.frames, 3u);
  EXPECT_EQ(d2.pcm.size(), 3u * 1152);
}

// A frame whose CRC does not match keeps its place on the timeline: it decodes as
// any other frame would when what it holds can be right, and plays as silence when
// it cannot (here: a scale factor of 63, which is reserved).
TEST(Layer12Frames, AFrameWithAWrongCrcKeepsItsPlace) {
  for (unsigned layer : {1u, 2u}) {
    std::mt19937 rng(12 + layer);
    std::vector<Frame> frames(4);
    for (Frame& f : frames) {
      f.layer = layer;
      f.bitrate = layer == 1 ? 14 : 12;
      f.crc = true;
      FillRandom(f, rng, 0.6);
    }
    Layer12Decoding good = DecodeFrames(frames, "crc_good.mp2");
    frames[2].corrupt_crc = true;
    Layer12Decoding wrong = DecodeFrames(frames, "crc_bad.mp2");
    EXPECT_EQ(wrong.frames_read, 4u);
    EXPECT_EQ(wrong.frames, 4u) << "layer " << layer;
    EXPECT_EQ(wrong.pcm, good.pcm) << "layer " << layer;

    for (auto& channel : frames[2].scalefactor)
      for (auto& band : channel)
        for (uint8_t& s : band) s = 63;
    Layer12Decoding silent = DecodeFrames(frames, "crc_bad63.mp2");
    ASSERT_EQ(silent.frames, 4u) << "layer " << layer;
    const size_t frame = (layer == 1 ? 384 : 1152) * 2;
    ASSERT_EQ(silent.pcm.size(), 4 * frame);
    // Frame 2 is silent but for the tail of frame 1 in the filters' history.
    for (size_t i = 2 * frame + 1024; i < 3 * frame; ++i)
      ASSERT_EQ(silent.pcm[i], 0) << "layer " << layer << " sample " << i;
    EXPECT_TRUE(std::equal(silent.pcm.begin(), silent.pcm.begin() + 2 * frame, good.pcm.begin()));
  }
}

// Joint stereo codes one sample stream from the bound up; it must sound exactly like
// stereo coding of the same samples with each channel's own scale factors.
TEST(Layer12Frames, IntensityStereoEqualsExplicitStereoCoding) {
  for (unsigned layer : {1u, 2u}) {
    for (unsigned ext = 0; ext < 4; ++ext) {
      std::mt19937 rng(20 + ext);
      Frame joint;
      joint.layer = layer;
      joint.bitrate = layer == 1 ? 14 : 13;
      joint.mode = 1;
      joint.mode_extension = ext;
      FillRandom(joint, rng, 0.4);
      Frame stereo = joint;
      stereo.mode = 0;
      const unsigned bound = 4 * ext + 4;
      for (unsigned sb = bound; sb < 32; ++sb) {
        stereo.allocation[1][sb] = joint.allocation[0][sb];
        std::memcpy(stereo.code[1][sb], joint.code[0][sb], sizeof joint.code[0][sb]);
      }
      // The stereo frame needs more room; keep it within a frame of the same size.
      stereo.bitrate = 14;
      joint.bitrate = 14;
      Layer12Decoding a = DecodeFrames({joint}, "joint.mp2");
      Layer12Decoding b = DecodeFrames({stereo}, "stereo.mp2");
      ASSERT_EQ(a.frames, 1u);
      EXPECT_EQ(a.pcm, b.pcm) << "layer " << layer << " mode extension " << ext;
    }
  }
}

TEST(Layer12Frames, OneScaleFactorServesAllGranulesWithSelectionTwo) {
  std::mt19937 rng(30);
  Frame f;
  f.layer = 2;
  f.bitrate = 12;
  FillRandom(f, rng, 0.5);
  Frame explicit_three = f;
  for (unsigned ch = 0; ch < 2; ++ch) {
    for (unsigned sb = 0; sb < 32; ++sb) {
      f.selection[ch][sb] = 2;
      explicit_three.selection[ch][sb] = 0;
      uint8_t s = f.scalefactor[ch][sb][0];
      explicit_three.scalefactor[ch][sb][1] = explicit_three.scalefactor[ch][sb][2] = s;
    }
  }
  EXPECT_EQ(DecodeFrames({f}, "scfsi2.mp2").pcm, DecodeFrames({explicit_three}, "scfsi0.mp2").pcm);
}

// Frames that code a single subband of channel 0 with one code everywhere.
Frame SingleSubband(unsigned layer, unsigned sb, unsigned allocation, uint16_t code,
                    uint8_t scalefactor = 20) {
  Frame f;
  f.layer = layer;
  f.bitrate = layer == 1 ? 14 : 12;
  f.mode = 3;
  f.allocation[0][sb] = static_cast<uint8_t>(allocation);
  for (auto& s : f.scalefactor[0][sb]) s = scalefactor;
  for (auto& c : f.code[0][sb]) c = code;
  return f;
}

bool Silent(const Layer12Decoding& d) {
  return std::all_of(d.pcm.begin(), d.pcm.end(), [](int16_t s) { return s == 0; });
}

TEST(Layer12Frames, SilentAndCorruptCodesGiveSilence) {
  // Subband 5 of table B.2a/b: index 1 is 3 steps (5-bit groups), 2 is 5 steps (7 bits),
  // 4 is 9 steps (10 bits).
  struct Case {
    const char* what;
    Frame frame;
    bool silent;
  } cases[] = {
      {"3-step code word 13: digits 1, 1, 1", SingleSubband(2, 5, 1, 13), true},
      {"3-step code word 14: digits 2, 1, 1", SingleSubband(2, 5, 1, 14), false},
      {"3-step code word 27, beyond the table", SingleSubband(2, 5, 1, 27), true},
      {"3-step code word 31", SingleSubband(2, 5, 1, 31), true},
      {"5-step code word 125", SingleSubband(2, 5, 2, 125), true},
      {"5-step code word 62: digits 2, 2, 2", SingleSubband(2, 5, 2, 62), true},
      {"9-step code word 729", SingleSubband(2, 5, 4, 729), true},
      {"9-step code word 1023", SingleSubband(2, 5, 4, 1023), true},
      {"scale factor 63", SingleSubband(2, 5, 6, 3, 63), true},
      {"Layer I allocation 15", SingleSubband(1, 5, 15, 0), true},
      {"Layer I scale factor 63", SingleSubband(1, 5, 7, 200, 63), true},
      {"Layer I allocation 7", SingleSubband(1, 5, 7, 200), false},
  };
  for (const Case& c : cases) {
    Layer12Decoding d = DecodeFrames({c.frame, c.frame}, "silence.mp2");
    ASSERT_EQ(d.frames, 2u) << c.what;
    EXPECT_EQ(Silent(d), c.silent) << c.what;
  }
}

TEST(Layer12Frames, LeftOnlyDecodesChannelZero) {
  std::mt19937 rng(40);
  for (unsigned layer : {1u, 2u}) {
    Frame f;
    f.layer = layer;
    f.bitrate = 14;
    FillRandom(f, rng, 0.5);
    Layer12Decoding both = DecodeFrames({f, f}, "both.mp2");
    Layer12Decoding left = DecodeFrames({f, f}, "left.mp2", 1);
    ASSERT_EQ(left.channels, 1u);
    ASSERT_EQ(left.pcm.size() * 2, both.pcm.size());
    for (size_t i = 0; i < left.pcm.size(); ++i) ASSERT_EQ(left.pcm[i], both.pcm[2 * i]) << i;
  }
}

std::vector<int16_t> Mpg123Float(const std::string& path) {
  const std::string out = path + ".f32";
  if (testing_support::Run("mpg123 -q -e f32 -s " + path + " > " + out + " 2>/dev/null") != 0)
    return {};
  return testing_support::ReadFloatAsPcm(out);
}

// Random frames reach every allocation, class, scale-factor selection and mode; no
// encoder makes Layer I, so this is also the Layer I comparison with a peer decoder.
TEST(Layer12Frames, RandomFramesOfEveryKindMatchMpg123) {
  if (!testing_support::HaveProgram("mpg123")) GTEST_SKIP() << "mpg123 not installed";
  struct Kind {
    const char* name;
    unsigned version, layer, bitrate, frequency, mode;
    bool crc;
  } kinds[] = {
      {"layer1-stereo", 1, 1, 14, 1, 0, false},  {"layer1-joint", 1, 1, 12, 0, 1, true},
      {"layer1-mono", 1, 1, 6, 2, 3, false},     {"layer1-dual", 1, 1, 10, 1, 2, false},
      {"layer2-table-a", 1, 2, 12, 1, 1, false}, {"layer2-table-b", 1, 2, 14, 2, 0, true},
      {"layer2-table-c", 1, 2, 5, 0, 0, false},  {"layer2-table-d", 1, 2, 2, 2, 3, false},
      {"layer2-lsf", 0, 2, 14, 1, 1, false},     {"layer2-lsf-mono", 0, 2, 9, 2, 3, true},
      {"layer1-lsf", 0, 1, 14, 0, 0, false},
  };
  for (const Kind& k : kinds) {
    std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>()(k.name)));
    std::vector<Frame> frames(24);
    for (size_t i = 0; i < frames.size(); ++i) {
      Frame& f = frames[i];
      f.version = k.version;
      f.layer = k.layer;
      f.bitrate = k.bitrate;
      f.frequency = k.frequency;
      f.mode = k.mode;
      f.mode_extension = static_cast<unsigned>(i % 4);
      f.crc = k.crc;
      FillRandom(f, rng, 0.7);
    }
    Layer12Decoding ours = DecodeFrames(frames, std::string(k.name) + ".mpa");
    std::vector<int16_t> reference =
        Mpg123Float(testing_support::TempDir() + "/" + k.name + ".mpa");
    testing_support::PcmDifference diff = testing_support::Compare(ours.pcm, reference);
    std::printf("%-16s %u frames: max diff %d, RMS %.4f steps\n", k.name, ours.frames, diff.max_abs,
                diff.rms);
    EXPECT_EQ(ours.frames, frames.size()) << k.name;
    EXPECT_EQ(ours.pcm.size(), reference.size()) << k.name;
    EXPECT_LE(diff.max_abs, 1) << k.name;
    EXPECT_LE(diff.rms, 0.1) << k.name;
  }
}

}  // namespace
