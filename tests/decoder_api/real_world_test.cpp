// Files as people own them: variable bit rate with and without an info frame, tags
// at both ends, files cut inside a frame, junk between frames, MPEG-2.5 and free
// format. Each is compared with mpg123's gapless decoding (aligned by correlation),
// which like ours leaves out what an info frame records as the encoder's delay and
// padding: the length, every frame of the audio, no clipping that the reference
// lacks, and repositioning to the frame that plays at the requested time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <tuple>

#include "api_fixture.h"
#include "test_support.h"

using namespace api_test;
using testing_support::ReadFileBytes;
using testing_support::Run;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

using Bytes = std::vector<uint8_t>;

bool HaveTools() {
  for (const char* tool : {"sox", "lame", "mpg123"})
    if (!testing_support::HaveProgram(tool)) return false;
  return true;
}

// A music-like signal (a sweep, a tone and noise) at a rate, cached per process. The
// noise is the same in every run (sox -R), so that every run tests the same frames.
std::string Signal(unsigned rate, double seconds) {
  static std::map<std::string, std::string> made;
  std::string key = std::to_string(rate) + "-" + std::to_string(static_cast<int>(seconds));
  if (auto it = made.find(key); it != made.end()) return it->second;
  std::string wav = TempDir() + "/signal-" + key + ".wav";
  std::string command = "sox -R -n -r " + std::to_string(rate) + " -b 16 -c 2 '" + wav +
                        "' synth " + std::to_string(seconds) +
                        " sine 220-880 sine 330 pinknoise tremolo 3 40 gain -9 2>/dev/null";
  made[key] = Run(command) == 0 ? wav : "";
  return made[key];
}

// lame's encoding of the signal with the given options, cached per process.
std::string Lame(const std::string& name, const std::string& options, unsigned rate = 44100,
                 double seconds = 30) {
  static std::map<std::string, std::string> made;
  if (auto it = made.find(name); it != made.end()) return it->second;
  std::string wav = Signal(rate, seconds);
  std::string mp3 = TempDir() + "/" + name + ".mp3";
  made[name] = !wav.empty() && Run("lame --quiet --noreplaygain " + options + " '" + wav + "' '" +
                                   mp3 + "' 2>/dev/null") == 0
                   ? mp3
                   : "";
  return made[name];
}

struct Decoding {
  int32_t length_ms = -1;
  int32_t bitrate = 0;
  int32_t error = 0;
  WaveFile wave;
};

Decoding Convert(const std::string& file, uint32_t start_ms = 0) {
  Decoding d;
  auto& lib = Lib();
  EXPECT_TRUE(lib.init());
  std::string wave = TempDir() + "/ours.wav";
  std::remove(wave.c_str());
  if (lib.Open(file.c_str(), false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0)) {
    d.length_ms = lib.GetLength();
    d.bitrate = lib.GetBitrate();
    d.error = ConvertToWave("", wave, start_ms, 0);
    d.wave = ReadWave(wave);
  } else {
    d.error = lib.LastError();
  }
  lib.deinit();
  return d;
}

struct Reference {
  std::vector<int16_t> pcm;
  unsigned rate = 0, channels = 0;
};

Reference Mpg123(const std::string& file) {
  Reference r;
  std::string wave = TempDir() + "/reference.wav";
  std::remove(wave.c_str());
  if (Run("mpg123 -q -w '" + wave + "' '" + file + "' </dev/null 2>/dev/null") != 0) return r;
  WaveFile w = ReadWave(wave);
  r.pcm = w.samples;
  r.rate = w.rate;
  r.channels = w.channels;
  return r;
}

size_t Clipped(const std::vector<int16_t>& pcm) {
  size_t n = 0;
  for (int16_t s : pcm) n += s == 32767 || s == -32768;
  return n;
}

// Our decoding of file against mpg123's: the whole length, every frame, the bar.
void ExpectMatchesReference(const std::string& file, unsigned frame_samples) {
  ASSERT_FALSE(file.empty()) << "the test stream could not be made";
  Reference ref = Mpg123(file);
  ASSERT_GT(ref.pcm.size(), 0u);
  Decoding ours = Convert(file);
  ASSERT_TRUE(ours.wave.valid) << "error " << ours.error;
  EXPECT_EQ(ours.wave.rate, ref.rate);
  ASSERT_EQ(ours.wave.channels, ref.channels);
  const double frame_ms = 1000.0 * frame_samples / ref.rate;
  const double true_ms = 1000.0 * ref.pcm.size() / ref.channels / ref.rate;
  EXPECT_NEAR(ours.length_ms, true_ms, frame_ms) << "reported length";
  const long frame = static_cast<long>(frame_samples) * ref.channels;
  long lag = testing_support::BestLag(ref.pcm, ours.wave.samples, ref.channels, 2 * frame, 50000);
  auto d = testing_support::Compare(ref.pcm, ours.wave.samples, lag);
  std::printf("%-28s length %d ms (true %.0f)  %zu/%zu samples  lag %ld  max %d  RMS %.3f\n",
              file.substr(file.rfind('/') + 1).c_str(), ours.length_ms, true_ms,
              ours.wave.samples.size(), ref.pcm.size(), lag, d.max_abs, d.rms);
  // Every frame of the reference is in ours (the last one may differ where mpg123
  // flushes its overlap).
  EXPECT_GE(static_cast<long>(d.compared), static_cast<long>(ref.pcm.size()) - 2 * frame);
  EXPECT_LE(d.max_abs, 1);
  EXPECT_LE(d.rms, 0.75);
  EXPECT_LE(Clipped(ours.wave.samples), Clipped(ref.pcm));
}

void AppendTag(Bytes& to, const Bytes& tag) {
  to.insert(to.end(), tag.begin(), tag.end());
}

// Random bytes full of sync patterns, as compressed picture data is.
Bytes Picture(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(random());
  for (size_t i = 0; i + 4 < n; i += 97) {
    b[i] = 0xFF;
    b[i + 1] = 0xFB;
  }
  return b;
}

Bytes Id3v2(size_t picture_bytes, unsigned seed) {
  Bytes body = {'A', 'P', 'I', 'C'};
  size_t frame = picture_bytes + 14;
  // A version 3 frame size is a plain 32-bit number, so it may hold 0xFF bytes.
  for (int i = 3; i >= 0; --i) body.push_back(static_cast<uint8_t>(frame >> (8 * i)));
  body.insert(body.end(), {0, 0, 0, 'i', 'm', 'a', 'g', 'e', '/', 'j', 'p', 'e', 'g', 0, 3, 0});
  AppendTag(body, Picture(picture_bytes, seed));
  Bytes tag = {'I', 'D', '3', 3, 0, 0};
  size_t size = body.size();
  for (int i = 3; i >= 0; --i) tag.push_back(static_cast<uint8_t>((size >> (7 * i)) & 0x7F));
  AppendTag(tag, body);
  return tag;
}

Bytes Id3v1() {
  Bytes tag(128, 0);
  std::memcpy(tag.data(), "TAGA title", 10);
  return tag;
}

Bytes Apev2(size_t picture_bytes) {
  auto le32 = [](Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  Bytes items;
  le32(items, static_cast<uint32_t>(picture_bytes));
  le32(items, 2);  // binary item
  for (char c : std::string("Cover Art (Front)")) items.push_back(static_cast<uint8_t>(c));
  items.push_back(0);
  AppendTag(items, Picture(picture_bytes, 7));
  auto block = [&](uint32_t flags) {
    Bytes b = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
    le32(b, 2000);
    le32(b, static_cast<uint32_t>(items.size() + 32));
    le32(b, 1);
    le32(b, flags);
    b.resize(b.size() + 8, 0);
    return b;
  };
  Bytes tag = block(0xA0000000u);  // header present, this is the header
  AppendTag(tag, items);
  AppendTag(tag, block(0x80000000u));
  return tag;
}

std::string Write(const std::string& name, const Bytes& bytes) {
  std::string path = TempDir() + "/" + name;
  WriteFileBytes(path, bytes);
  return path;
}

// Offset of the n-th frame header of a lame stream (by following the frame sizes).
size_t FrameOffset(const Bytes& b, size_t start, int n) {
  static const int kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  size_t at = start;
  for (int i = 0; i < n && at + 4 <= b.size(); ++i) {
    int index = b[at + 2] >> 4, pad = (b[at + 2] >> 1) & 1;
    at += static_cast<size_t>(144000 * kbps[index] / 44100 + pad);
  }
  return at;
}

// The 12 s constant-rate ("cbr-info") or variable-rate ("v2") stream.
std::string Short(const std::string& kind) {
  return kind == "v2" ? Lame("v2-12s", "-V2", 44100, 12)
                      : Lame("cbr_info-12s", "-b 128", 44100, 12);
}

class RealWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTools()) GTEST_SKIP() << "sox, lame or mpg123 missing";
  }
};

struct LameCase {
  const char* name;
  const char* options;
  unsigned rate;
};

class LameStreams : public ::testing::TestWithParam<LameCase> {
 protected:
  void SetUp() override {
    if (!HaveTools()) GTEST_SKIP() << "sox, lame or mpg123 missing";
  }
};

TEST_P(LameStreams, PlayWholeWithTheirLength) {
  const LameCase& c = GetParam();
  ExpectMatchesReference(Lame(std::string(c.name) + "-12s", c.options, c.rate, 12), 1152);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LameStreams,
    ::testing::Values(LameCase{"v0", "-V0", 44100}, LameCase{"v2", "-V2", 44100},
                      LameCase{"v5", "-V5", 44100}, LameCase{"abr96", "--abr 96", 44100},
                      LameCase{"v2_noinfo", "-t -V2", 44100}, LameCase{"v5_32k", "-V5", 32000},
                      LameCase{"v4_48k", "-V4", 48000}, LameCase{"cbr_info", "-b 128", 44100},
                      LameCase{"cbr_noinfo", "-t -b 160", 44100}),
    [](const ::testing::TestParamInfo<LameCase>& param) { return std::string(param.param.name); });

TEST_F(RealWorld, VariableRateReportsItsAverageBitRate) {
  std::string file = Lame("v0-12s", "-V0", 44100, 12);
  ASSERT_FALSE(file.empty());
  Decoding d = Convert(file);
  double bytes = static_cast<double>(ReadFileBytes(file).size());
  EXPECT_NEAR(d.bitrate, bytes * 8 / (d.length_ms / 1000.0), 3000);
  // sonidec info says so.
  std::string out = TempDir() + "/info.txt";
  ASSERT_EQ(testing_support::Run("'" SONIDEC_TOOL "' info '" + file + "' >'" + out + "'"), 0);
  Bytes text = ReadFileBytes(out);
  EXPECT_NE(std::string(text.begin(), text.end()).find("bit rate:      variable, "),
            std::string::npos);
  EXPECT_EQ(Convert(Short("cbr-info")).bitrate, 128000);
  EXPECT_EQ(Convert(Lame("cbr_noinfo-12s", "-t -b 160", 44100, 12)).bitrate, 160000);
}

TEST_F(RealWorld, TagsAtBothEndsAreNotAudio) {
  for (const char* kind : {"cbr-info", "v2"}) {
    SCOPED_TRACE(kind);
    Bytes audio = ReadFileBytes(Short(kind));
    ASSERT_FALSE(audio.empty());
    // Two ID3v2 tags, the first with a large picture, in front; APEv2 with a picture,
    // Lyrics3 and ID3v1 behind.
    Bytes tagged = Id3v2(300000, 1);
    AppendTag(tagged, Id3v2(2000, 2));
    AppendTag(tagged, audio);
    AppendTag(tagged, Apev2(60000));
    AppendTag(tagged, Id3v1());
    ExpectMatchesReference(Write(std::string(kind) + "-tagged.mp3", tagged), 1152);

    Bytes lyrics = audio;
    std::string text = "LYRICSBEGININDsome lyrics";
    lyrics.insert(lyrics.end(), text.begin(), text.end());
    char size[8];
    std::snprintf(size, sizeof size, "%06zu", text.size());
    lyrics.insert(lyrics.end(), size, size + 6);
    for (char ch : std::string("LYRICS200")) lyrics.push_back(static_cast<uint8_t>(ch));
    AppendTag(lyrics, Id3v1());
    Decoding plain = Convert(Short(kind));
    Decoding with_lyrics = Convert(Write(std::string(kind) + "-lyrics.mp3", lyrics));
    EXPECT_EQ(with_lyrics.length_ms, plain.length_ms);
    EXPECT_EQ(with_lyrics.wave.samples, plain.wave.samples);
  }
}

// A file cut inside a frame at its start (the info frame and part of the audio gone).
class CutFiles : public ::testing::TestWithParam<std::tuple<const char*, size_t>> {
 protected:
  void SetUp() override {
    if (!HaveTools()) GTEST_SKIP() << "sox, lame or mpg123 missing";
  }
};

TEST_P(CutFiles, PlayWhatIsLeft) {
  const auto& [kind, cut] = GetParam();
  Bytes audio = ReadFileBytes(Short(kind));
  ASSERT_GT(audio.size(), cut);
  ExpectMatchesReference(
      Write("cut.mp3", Bytes(audio.begin() + static_cast<long>(cut), audio.end())), 1152);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, CutFiles,
    ::testing::Combine(::testing::Values("cbr-info", "v2"),
                       ::testing::Values(size_t{1}, size_t{200}, size_t{417 + 5},
                                         size_t{417 * 7 + 301})),
    [](const ::testing::TestParamInfo<std::tuple<const char*, size_t>>& param) {
      std::string name =
          std::string(std::get<0>(param.param)) + "_at_" + std::to_string(std::get<1>(param.param));
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

TEST_F(RealWorld, JunkBetweenFramesChangesNothing) {
  Bytes audio = ReadFileBytes(Short("cbr-info"));
  ASSERT_FALSE(audio.empty());
  // Random junk between frames.
  Bytes junky;
  size_t previous = 0;
  for (int n = 100; n <= 1000; n += 100) {
    size_t at = FrameOffset(audio, 0, n);
    junky.insert(junky.end(), audio.begin() + previous, audio.begin() + at);
    std::mt19937 random(n);
    Bytes junk(37 + n / 10);
    for (auto& x : junk) x = static_cast<uint8_t>(random());
    AppendTag(junky, junk);
    previous = at;
  }
  junky.insert(junky.end(), audio.begin() + previous, audio.end());
  // The junk changes nothing: the bit reservoir holds frame data only. (mpg123
  // resets its reservoir after junk, so it is no reference here, apart from the length.)
  std::string junk_file = Write("junk.mp3", junky);
  Decoding clean = Convert(Short("cbr-info"));
  Decoding with_junk = Convert(junk_file);
  EXPECT_EQ(with_junk.length_ms, clean.length_ms);
  EXPECT_EQ(with_junk.wave.samples, clean.wave.samples);
  EXPECT_EQ(with_junk.wave.samples.size(), Mpg123(junk_file).pcm.size());
}

TEST_F(RealWorld, Mpeg25AndFreeFormat) {
  struct Case {
    const char* name;
    const char* options;
    unsigned rate;
  } cases[] = {
      {"mpeg25-8k", "-b 16 -m m", 8000},
      {"mpeg25-11k", "-V5", 11025},
      {"mpeg25-12k", "-b 32", 12000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectMatchesReference(Lame(c.name, c.options, c.rate, 12), 576);
  }
  SCOPED_TRACE("free format");
  ExpectMatchesReference(Lame("free", "--freeformat -b 200", 44100, 12), 1152);
}

TEST_F(RealWorld, StreamsWithNoConfirmedHeaderAreRefused) {
  std::string wav = Signal(44100, 2);
  ASSERT_FALSE(wav.empty());
  Bytes noise = Picture(200000, 3);
  for (const std::string& file :
       {Write("wave.mp3", ReadFileBytes(wav)), Write("noise.mp3", noise)}) {
    SCOPED_TRACE(file);
    Decoding d = Convert(file);
    EXPECT_EQ(d.error, SONIDEC_STREAM_ERROR);
    EXPECT_FALSE(d.wave.valid) << "no output";
  }
}

// The frame at which a playback from a position starts: our first frames (after the
// three that the bit reservoir and the overlap make differ) are looked up among the
// frames of the playback from the start.
// Play(ms) starts with the frame that plays at ms of the timeline: its first
// sample is at most one frame before ms.
TEST_F(RealWorld, PlayingFromAPositionStartsAtThatFrame) {
  Bytes v2 = ReadFileBytes(Lame("v2", "-V2"));
  Bytes tagged = Id3v2(100000, 5);
  AppendTag(tagged, v2);
  AppendTag(tagged, Apev2(30000));
  const std::string files[] = {Lame("v2", "-V2"), Lame("cbr-info", "-b 128"),
                               Lame("v5-32k", "-V5", 32000), Write("v2-tagged.mp3", tagged)};
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    Decoding whole = Convert(file);
    ASSERT_TRUE(whole.wave.valid);
    const long frame = 1152L;
    for (uint32_t ms : {25000u, 10000u}) {
      Decoding d = Convert(file, ms);
      ASSERT_TRUE(d.wave.valid);
      const long at = static_cast<long>(int64_t{ms} * whole.wave.rate / 1000);
      const long start = StartSample(whole.wave, d.wave, frame, at - frame / 2);
      EXPECT_LE(start, at) << ms << " ms";
      EXPECT_GT(start, at - frame) << ms << " ms";
      // And it plays from there to the end.
      EXPECT_EQ(d.wave.samples.size(), whole.wave.samples.size() - start * whole.wave.channels);
    }
  }
}

// A stream that cannot be repositioned and has no info frame: its length is an
// estimate at first, which the playback makes exact by the end.
TEST_F(RealWorld, AnEstimatedLengthBecomesExactByTheEnd) {
  std::string file = Lame("v0_noinfo-12s", "-t -V0", 44100, 12);
  ASSERT_FALSE(file.empty());
  Decoding exact = Convert(file);
  auto& lib = Lib();
  ASSERT_TRUE(lib.init());
  ASSERT_TRUE(OpenUnseekable(ReadFileBytes(file)));
  EXPECT_EQ(lib.Seekable(), 0);
  const int32_t estimate = lib.GetLength();
  EXPECT_NE(estimate, exact.length_ms) << "the first frame does not tell a variable rate";
  std::string wave = TempDir() + "/estimated.wav";
  EXPECT_EQ(ConvertToWave("", wave), 0);
  EXPECT_EQ(lib.GetLength(), exact.length_ms);
  EXPECT_EQ(ReadWave(wave).samples, exact.wave.samples);
  // Played again from the start (read again through the callbacks), the same.
  std::remove(wave.c_str());
  ASSERT_TRUE(lib.Restart());
  for (int i = 0; i < 4000 && lib.GetPlayerMode() != SONIDEC_MODE_FINISHED; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  lib.Close();
  EXPECT_EQ(ReadWave(wave).samples, exact.wave.samples);
  lib.deinit();
}

class Playing : public RealWorld {
 protected:
  void SetUp() override {
    RealWorld::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(Lib().init());
  }
  void TearDown() override {
    if (!IsSkipped()) Lib().deinit();
  }
  // A completion flag, which the decoding thread writes while this thread reads it.
  static bool Set(uint8_t& flag) { return std::atomic_ref<uint8_t>(flag).load() != 0; }
  static bool WaitFor(const std::function<bool()>& condition, int timeout_ms = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  void Open(const std::string& file) {
    ASSERT_TRUE(
        Lib().Open(file.c_str(), false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0))
        << Lib().LastError();
  }
};

// While it plays (paused, so that the test sees each step), seeks land on the frame
// that plays at the time asked for, GetCurrentPos says so, and a later seek wins.
TEST_F(Playing, SeeksLandOnTheFrameAndTheLatestWins) {
  auto& lib = Lib();
  for (const std::string& file : {Lame("v2", "-V2"), Lame("v0", "-V0")}) {
    SCOPED_TRACE(file);
    Open(file);
    const double frame_ms = 1152000.0 / 44100;
    uint8_t flag = 0;
    lib.SetOutputDevice(SONIDEC_OUTPUT_WAVE_FILE, (TempDir() + "/seek.wav").c_str());
    ASSERT_EQ(lib.Play(0, 0, &flag), 0);
    ASSERT_TRUE(lib.Pause(false));
    ASSERT_TRUE(WaitFor([&] { return lib.GetPlayerMode() == SONIDEC_MODE_PAUSED || Set(flag); }));
    ASSERT_EQ(lib.GetPlayerMode(), SONIDEC_MODE_PAUSED) << "the song ended before the pause";
    for (uint32_t ms : {25000u, 10000u, 29000u}) {
      ASSERT_TRUE(lib.Seek(ms));
      ASSERT_TRUE(WaitFor([&] {
        int32_t at = lib.GetCurrentPos();
        return at <= static_cast<int32_t>(ms) && at > ms - frame_ms;
      })) << "at "
          << lib.GetCurrentPos() << " after a seek to " << ms;
    }
    // Two seeks in a row: the second one wins.
    ASSERT_TRUE(lib.Seek(20000));
    ASSERT_TRUE(lib.Seek(5000));
    ASSERT_TRUE(WaitFor([&] { return lib.GetCurrentPos() <= 5000; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(lib.GetCurrentPos(), 5000);
    EXPECT_GT(lib.GetCurrentPos(), 5000 - frame_ms);
    // Past the reported length is refused; to the length is the end.
    EXPECT_FALSE(lib.Seek(static_cast<uint32_t>(lib.GetLength()) + 1));
    ASSERT_TRUE(lib.Pause(true));
    EXPECT_TRUE(WaitFor([&] { return Set(flag); }, 20000));
    EXPECT_EQ(lib.GetPlayerMode(), SONIDEC_MODE_FINISHED);
    EXPECT_NEAR(lib.GetCurrentPos(), lib.GetLength(), frame_ms);
    EXPECT_TRUE(lib.Close());
  }
}

// Fast forward held to the end, as the song player does it (seeks in steps, clamped
// to the length): the song ends once, at its end, and stays ended.
TEST_F(Playing, FastForwardHeldToTheEndEndsOnce) {
  auto& lib = Lib();
  for (const std::string& file : {Lame("v2", "-V2"), Short("cbr-info")}) {
    SCOPED_TRACE(file);
    Open(file);
    lib.SetSndDevice(-1);
    lib.SetOutputDevice(SONIDEC_OUTPUT_DEVICE, nullptr);
    uint8_t flag = 0;
    ASSERT_EQ(lib.Play(0, 0, &flag), 0);
    const int32_t length = lib.GetLength();
    int32_t target = 0;
    while (!Set(flag) && lib.GetPlayerMode() == SONIDEC_MODE_PLAYING) {
      target = std::min(target + 3000, length);
      lib.Seek(static_cast<uint32_t>(target));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(WaitFor([&] { return Set(flag); }));
    EXPECT_EQ(lib.GetPlayerMode(), SONIDEC_MODE_FINISHED);
    EXPECT_NEAR(lib.GetCurrentPos(), length, 1152000.0 / 44100);
    EXPECT_FALSE(lib.Seek(1000)) << "a finished song is not repositioned";
    EXPECT_EQ(lib.LastError(), SONIDEC_INCORRECT_MODE);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Set(flag));
    EXPECT_EQ(lib.GetPlayerMode(), SONIDEC_MODE_FINISHED);
    EXPECT_TRUE(lib.Close());
  }
}

// A pause asked for in the last turns of a song that then ends by itself, and the
// completion flag of the song before, never reach the next playback.
TEST_F(Playing, NoStalePauseOrCompletionFlag) {
  auto& lib = Lib();
  std::string file = MakeStream("mp3", 0.5);
  ASSERT_FALSE(file.empty());
  for (int round = 0; round < 3; ++round) {
    Open(file);
    lib.SetOutputDevice(SONIDEC_OUTPUT_WAVE_FILE, (TempDir() + "/stale.wav").c_str());
    uint8_t flag = 0;
    ASSERT_EQ(lib.Play(0, 0, &flag), 0);
    ASSERT_TRUE(WaitFor([&] { return Set(flag); }));
    lib.Pause(false);  // too late: the song has ended, or ends before the toggle is taken
    // Play in mode 2 starts unfinished and playing.
    uint8_t second = 0;
    ASSERT_EQ(lib.Play(0, 0, &second), 0);
    EXPECT_FALSE(Set(second));
    EXPECT_NE(lib.GetPlayerMode(), SONIDEC_MODE_PAUSED);
    ASSERT_TRUE(WaitFor([&] { return Set(second); }));
    // Stop, then Play: again unfinished.
    EXPECT_TRUE(lib.Stop());
    uint8_t third = 0;
    ASSERT_EQ(lib.Play(0, 0, &third), 0);
    EXPECT_FALSE(Set(third));
    ASSERT_TRUE(WaitFor([&] { return Set(third); }));
    // A pause left pending by the song before does not pause the next song.
    lib.Pause(false);
    EXPECT_TRUE(lib.Close());
    Open(file);
    uint8_t next = 0;
    ASSERT_EQ(lib.Play(0, 0, &next), 0);
    EXPECT_TRUE(WaitFor([&] { return Set(next); })) << "the next song did not play";
    EXPECT_TRUE(lib.Close());
  }
}

}  // namespace
