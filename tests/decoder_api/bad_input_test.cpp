// Deliberately bad input: each stream ends in a clean error code or in decoded
// sound or silence, in bounded time, never in a crash or a hang.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "api_fixture.h"
#include "test_support.h"

using namespace api_test;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

using Bytes = std::vector<uint8_t>;

// Offsets of the frames of a stream with fixed 4-byte headers, found by following
// the frame lengths from the first header (Layer II/III, MPEG-1 or MPEG-2).
std::vector<size_t> FrameOffsets(const Bytes& b) {
  static const int kbps[2][16] = {
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
  static const int l2kbps[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                 128, 160, 192, 224, 256, 320, 384, 0};
  static const int rates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
  std::vector<size_t> offsets;
  size_t at = 0;
  while (at + 4 <= b.size() && !(b[at] == 0xFF && (b[at + 1] & 0xE0) == 0xE0)) ++at;
  while (at + 4 <= b.size() && b[at] == 0xFF && (b[at + 1] & 0xE0) == 0xE0) {
    int version = (b[at + 1] >> 3) & 1, layer = 4 - ((b[at + 1] >> 1) & 3);
    int index = b[at + 2] >> 4, sf = (b[at + 2] >> 2) & 3, pad = (b[at + 2] >> 1) & 1;
    if (index == 0 || index == 15 || sf == 3 || layer == 4) break;
    int rate = (layer == 2 && version == 1) ? l2kbps[index] : kbps[version][index];
    size_t size = static_cast<size_t>(144000 * rate / rates[version][sf]);
    if (version == 0 && layer == 3) size /= 2;
    size += static_cast<size_t>(pad);
    offsets.push_back(at);
    at += size;
  }
  return offsets;
}

// Decodes bytes through the library to a WAV file and expects a clean end: a
// refusal at Open with "input stream error", or a finished decoding that left a
// valid WAV file, no internal error and no hang.
void ExpectCleanEnd(const std::string& name, const Bytes& bytes) {
  SCOPED_TRACE(name);
  std::string file = TempDir() + "/bad-" + name + ".bin";
  std::string wave = TempDir() + "/bad-" + name + ".wav";
  WriteFileBytes(file, bytes);
  auto& lib = Lib();
  ASSERT_TRUE(lib.init());
  if (!lib.Open(file.c_str(), false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0)) {
    EXPECT_EQ(lib.LastError(), SONIDEC_STREAM_ERROR);
  } else {
    int32_t error = ConvertToWave("", wave);
    EXPECT_NE(error, -1) << "decoding did not end";
    EXPECT_NE(error, SONIDEC_INTERNAL_ERROR);
    EXPECT_TRUE(ReadWave(wave).valid);
  }
  lib.deinit();
}

// Sets n bits at bit offset `bit` (from the most significant bit of byte 0) to value.
void PutBits(Bytes& b, size_t byte_offset, size_t bit, unsigned n, uint32_t value) {
  for (unsigned i = 0; i < n; ++i) {
    size_t at = byte_offset + (bit + i) / 8;
    if (at >= b.size()) return;
    unsigned shift = 7 - static_cast<unsigned>((bit + i) % 8);
    bool set = (value >> (n - 1 - i)) & 1;
    b[at] = static_cast<uint8_t>(set ? (b[at] | (1u << shift)) : (b[at] & ~(1u << shift)));
  }
}

// Applies edit to the side information (after the header) of every frame.
Bytes EditFrames(const Bytes& stream, const std::function<void(Bytes&, size_t)>& edit) {
  Bytes b = stream;
  for (size_t at : FrameOffsets(b)) edit(b, at + 4);
  return b;
}

TEST(BadInput, TinyAndJunkStreams) {
  ExpectCleanEnd("empty", {});
  ExpectCleanEnd("one", {0xFF});
  ExpectCleanEnd("two", {0xFF, 0xFB});
  ExpectCleanEnd("three", {0xFF, 0xFB, 0x90});
  ExpectCleanEnd("all-ff", Bytes(8192, 0xFF));
  std::mt19937 random(7);
  Bytes junk(20000);
  for (auto& x : junk) x = static_cast<uint8_t>(random());
  ExpectCleanEnd("junk", junk);
  // A lone header whose frame is cut short.
  ExpectCleanEnd("lone-header", {0xFF, 0xFB, 0x90, 0x64, 0x00, 0x00});
}

TEST(BadInput, DamagedLayer3Streams) {
  Bytes mp3 = ReadFileBytes(MakeStream("mp3", 1.0));
  ASSERT_FALSE(mp3.empty());
  ASSERT_GT(FrameOffsets(mp3).size(), 30u);
  // Stereo MPEG-1 side information: main_data_begin 9 bits, private 3, scfsi 8, then per
  // granule and channel part2_3_length 12, big_values 9, global_gain 8, ...
  ExpectCleanEnd("truncated-last-frame", Bytes(mp3.begin(), mp3.end() - 100));
  ExpectCleanEnd("main-data-begin-beyond",
                 EditFrames(mp3, [](Bytes& b, size_t s) { PutBits(b, s, 0, 9, 511); }));
  ExpectCleanEnd("part23-zero", EditFrames(mp3, [](Bytes& b, size_t s) {
                   for (size_t g = 0; g < 4; ++g) PutBits(b, s, 20 + g * 59, 12, 0);
                 }));
  ExpectCleanEnd("part23-beyond-frame", EditFrames(mp3, [](Bytes& b, size_t s) {
                   for (size_t g = 0; g < 4; ++g) PutBits(b, s, 20 + g * 59, 12, 4095);
                 }));
  ExpectCleanEnd("big-values-above-288", EditFrames(mp3, [](Bytes& b, size_t s) {
                   for (size_t g = 0; g < 4; ++g) PutBits(b, s, 32 + g * 59, 9, 511);
                 }));
  ExpectCleanEnd("global-gain-and-scalefactors-max", EditFrames(mp3, [](Bytes& b, size_t s) {
                   for (size_t g = 0; g < 4; ++g) {
                     PutBits(b, s, 41 + g * 59, 8, 255);
                     PutBits(b, s, 49 + g * 59, 4, 15);
                   }
                 }));
  // Joint stereo with intensity and middle/side everywhere, over scale factors that
  // are mostly large: intensity positions of 7 and up.
  ExpectCleanEnd("intensity-everywhere", [&] {
    Bytes b = mp3;
    for (size_t at : FrameOffsets(b)) {
      b[at + 3] = static_cast<uint8_t>((b[at + 3] & 0x0F) | 0x70);
      for (size_t i = at + 4 + 32; i < at + 200 && i < b.size(); ++i) b[i] |= 0xE7;
    }
    return b;
  }());
}

TEST(BadInput, DamagedLayer2AndMixedStreams) {
  Bytes mp2 = ReadFileBytes(MakeStream("mp2", 1.0));
  Bytes mp3 = ReadFileBytes(MakeStream("mp3", 1.0));
  ASSERT_FALSE(mp2.empty());
  // Every allocation and scale factor bit set: the largest allocation codes and
  // scale factor 63 everywhere.
  ExpectCleanEnd("layer2-all-ones", EditFrames(mp2, [](Bytes& b, size_t s) {
                   for (size_t i = s; i < s + 120 && i < b.size(); ++i) b[i] = 0xFF;
                 }));
  ExpectCleanEnd("layer2-truncated", Bytes(mp2.begin(), mp2.end() - 333));
  // Layer changes within a stream are followed; a change of sampling frequency is not.
  Bytes mixed = mp2;
  mixed.insert(mixed.end(), mp3.begin(), mp3.end());
  ExpectCleanEnd("layer-change", mixed);
  Bytes rate_change = mp3;
  for (size_t at : FrameOffsets(rate_change))
    if (at > rate_change.size() / 2) rate_change[at + 2] ^= 0x04;
  ExpectCleanEnd("frequency-change", rate_change);
}

TEST(BadInput, RandomDamage) {
  for (const char* kind : {"mp3", "mp2", "mp3-lsf", "mp3-mono"}) {
    Bytes clean = ReadFileBytes(MakeStream(kind, 1.0));
    ASSERT_FALSE(clean.empty());
    std::mt19937 random(42);
    for (int round = 0; round < 4; ++round) {
      Bytes b = clean;
      for (size_t i = 0; i < b.size() / 50; ++i) b[random() % b.size()] ^= 1u << (random() % 8);
      ExpectCleanEnd(std::string(kind) + "-flips-" + std::to_string(round), b);
    }
  }
}

}  // namespace
