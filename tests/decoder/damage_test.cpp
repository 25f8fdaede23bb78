// Damaged streams against mpg123 as a black-box peer: streams made at test time by
// lame (Layer III, constant and variable rate) and twolame (Layer II), damaged in
// seeded ways (random junk blocks, runs of zeros, flipped side-information bits),
// decoded through the decoder's stages. A damaged stream must never give more
// full-scale samples than mpg123 gives for it, nor a shorter output than mpg123's
// less two frames. Then the CRC table: Layer II frames with a wrong CRC keep their
// place on the timeline and decode as mpg123 decodes them.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "conformance_vectors.h"
#include "l12_decode.h"
#include "l3_decode.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool HaveTools() {
  for (const char* tool : {"sox", "lame", "twolame", "mpg123"})
    if (!testing_support::HaveProgram(tool)) return false;
  return true;
}

// A 6 s stream of a music-like signal (sox in its repeatable mode), made once per run.
std::string Stream(const std::string& name, const std::string& encode) {
  static std::map<std::string, std::string> made;
  if (auto found = made.find(name); found != made.end()) return found->second;
  const std::string dir = testing_support::TempDir();
  const std::string wav = dir + "/damage-signal.wav", out = dir + "/" + name;
  const std::string command =
      "sox -q -R -n -r 44100 -c 2 -b 16 " + wav +
      " synth 6 sine 220 sine 1330 pinknoise tremolo 3 60 fade 0.05 6 0.3 vol 0.6 && " + encode +
      " " + wav + " " + out + " 2>/dev/null";
  made[name] = testing_support::Run(command) == 0 ? out : "";
  return made[name];
}

// Offsets and sizes of the frames of a plain MPEG-1 Layer II or III stream at 44.1 kHz.
struct Span {
  size_t offset, size;
};
std::vector<Span> Frames(const Bytes& b) {
  static const unsigned kKbps[2][15] = {
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},    // Layer III
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384}};  // Layer II
  std::vector<Span> frames;
  for (size_t at = 0; at + 4 <= b.size();) {
    const unsigned layer_bits = (b[at + 1] >> 1) & 3, index = b[at + 2] >> 4;
    if (b[at] != 0xFF || (layer_bits != 1 && layer_bits != 2) || index == 0 || index == 15) break;
    const size_t size = 144000u * kKbps[layer_bits - 1][index] / 44100 + ((b[at + 2] >> 1) & 1);
    frames.push_back({at, size});
    at += size;
  }
  return frames;
}

enum class Damage { junk, zeros, side_bits };

Bytes Damaged(Bytes b, Damage kind, unsigned seed) {
  std::mt19937 random(seed);
  auto between = [&](size_t lo, size_t hi) { return lo + random() % (hi - lo); };
  const std::vector<Span> frames = Frames(b);
  switch (kind) {
    case Damage::junk: {
      Bytes junk(between(100, 3000));
      for (uint8_t& x : junk) x = static_cast<uint8_t>(random());
      b.insert(b.begin() + static_cast<long>(between(b.size() / 10, b.size() * 9 / 10)),
               junk.begin(), junk.end());
      break;
    }
    case Damage::zeros:
      b.insert(b.begin() + static_cast<long>(between(b.size() / 10, b.size() * 9 / 10)), 20000, 0);
      break;
    case Damage::side_bits:
      // One bit in the first 32 bytes after the header (the side information of
      // Layer III, the allocation and selection of Layer II) of five frames.
      for (int i = 0; i < 5; ++i) {
        const Span& f = frames[between(2, frames.size() - 2)];
        const size_t bit = between(0, 32 * 8);
        b[f.offset + 4 + bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
      }
      break;
  }
  return b;
}

size_t Clipped(const std::vector<int16_t>& pcm) {
  size_t n = 0;
  for (int16_t s : pcm) n += s == 32767 || s == -32768;
  return n;
}

// mpg123's decoding, searching the whole stream for frames after junk.
std::vector<int16_t> Mpg123(const std::string& path) {
  const std::string pcm = path + ".pcm";
  if (testing_support::Run("mpg123 -q --no-gapless --resync-limit -1 -s -e s16 " + path + " > " +
                           pcm + " 2>/dev/null") != 0)
    return {};
  return testing_support::ReadPcm16(pcm);
}

TEST(DamagedStreams, NoMoreFullScaleThanMpg123AndNoShorterOutput) {
  if (!HaveTools()) GTEST_SKIP() << "sox, lame, twolame or mpg123 missing";
  struct Source {
    const char* name;
    const char* encode;
    unsigned layer;
  };
  const Source sources[] = {{"cbr.mp3", "lame --quiet -b 128", 3},
                            {"vbr.mp3", "lame --quiet -V 2", 3},
                            {"layer2.mp2", "twolame --quiet -b 192", 2}};
  const struct {
    Damage kind;
    const char* name;
  } damages[] = {{Damage::junk, "junk block"},
                 {Damage::zeros, "20000 zeros"},
                 {Damage::side_bits, "side-information bits"}};
  const size_t frame = 1152 * 2;
  std::printf("%-11s %-22s %4s %9s %9s %9s %9s\n", "stream", "damage", "seed", "clipped", "mpg123",
              "samples", "mpg123");
  for (const Source& source : sources) {
    const std::string path = Stream(source.name, source.encode);
    ASSERT_FALSE(path.empty()) << source.name;
    const Bytes clean = testing_support::ReadFileBytes(path);
    for (const auto& damage : damages) {
      for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(std::string(source.name) + ", " + damage.name + ", seed " +
                     std::to_string(seed));
        const std::string damaged = testing_support::TempDir() + "/damaged-" + source.name;
        testing_support::WriteFileBytes(damaged, Damaged(clean, damage.kind, seed));
        const std::vector<int16_t> peer = Mpg123(damaged);
        ASSERT_FALSE(peer.empty());
        const std::vector<int16_t> ours = source.layer == 3
                                              ? testing_support::DecodeLayer3(damaged).pcm
                                              : testing_support::DecodeLayer12(damaged).pcm;
        std::printf("%-11s %-22s %4u %9zu %9zu %9zu %9zu\n", source.name, damage.name, seed,
                    Clipped(ours), Clipped(peer), ours.size(), peer.size());
        EXPECT_LE(Clipped(ours), Clipped(peer));
        EXPECT_GE(ours.size() + 2 * frame, peer.size());
      }
    }
  }
}

// The CRC word of every n-th protected Layer II frame made wrong: the frames keep
// their place (the output is as long as mpg123's, which does not check the CRC) and
// decode as mpg123 decodes them. The two conformance streams that carry such frames
// give their audio.
TEST(DamagedStreams, FramesWithAWrongCrcKeepTheirPlace) {
  if (!HaveTools()) GTEST_SKIP() << "sox, lame, twolame or mpg123 missing";
  const std::string path = Stream("crc.mp2", "twolame --quiet -p -b 192");
  ASSERT_FALSE(path.empty());
  const Bytes clean = testing_support::ReadFileBytes(path);
  const std::vector<Span> frames = Frames(clean);
  ASSERT_GT(frames.size(), 100u);
  ASSERT_EQ(clean[frames[0].offset + 1] & 1, 0) << "twolame wrote no CRC";
  for (size_t every : {size_t{1}, size_t{10}}) {
    SCOPED_TRACE("every " + std::to_string(every) + " frames wrong");
    Bytes wrong = clean;
    for (size_t i = 0; i < frames.size(); i += every) wrong[frames[i].offset + 4] ^= 0x5A;
    const std::string damaged = testing_support::TempDir() + "/wrong-crc.mp2";
    testing_support::WriteFileBytes(damaged, wrong);
    const testing_support::Layer12Decoding ours = testing_support::DecodeLayer12(damaged);
    const std::vector<int16_t> peer = Mpg123(damaged);
    EXPECT_EQ(ours.frames, frames.size());
    ASSERT_EQ(ours.pcm.size(), peer.size());
    const testing_support::PcmDifference d = testing_support::Compare(peer, ours.pcm);
    EXPECT_LE(d.max_abs, 1);
  }

  const std::string dir = testing_support::ConformanceDir();
  if (dir.empty()) GTEST_SKIP() << "conformance folder absent: nonstandard vectors skipped";
  for (const char* name : {"l2-nonstandard-free_format", "l2-nonstandard-fl1_fl2_ff"}) {
    const testing_support::Layer12Decoding d =
        testing_support::DecodeLayer12(dir + "/" + name + ".bit");
    const std::vector<int16_t> reference = testing_support::ReadPcm16(dir + "/" + name + ".pcm");
    EXPECT_EQ(d.frames, d.frames_read) << name;
    EXPECT_GE(d.pcm.size(), reference.size()) << name;
    size_t loud = 0;
    for (int16_t s : d.pcm) loud += s > 1000 || s < -1000;
    EXPECT_GT(loud, d.pcm.size() / 10) << name << " gives audio";
  }
}

}  // namespace
