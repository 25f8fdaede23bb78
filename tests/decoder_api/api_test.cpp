// The exported interface: modes and transitions, error codes, ranges, seeking,
// pausing, caller-supplied streams and both outputs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

#include "api_fixture.h"
#include "sonidec_exports.h"
#include "test_support.h"

using namespace api_test;
using testing_support::ReadFileBytes;

using testing_support::TempDir;

namespace {

class Api : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Lib().init());
    ASSERT_EQ(Lib().LastError(), 0);
  }
  void TearDown() override { Lib().deinit(); }

  void OpenFile(const std::string& file) {
    ASSERT_FALSE(file.empty()) << "the encoder is missing";
    ASSERT_TRUE(
        Lib().Open(file.c_str(), false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0))
        << Lib().LastError();
  }
  static int32_t Mode() { return Lib().GetPlayerMode(); }
  // Waits until the player mode becomes mode (polling), up to timeout_ms.
  static bool WaitForMode(int32_t mode, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 5) {
      if (Mode() == mode) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Mode() == mode;
  }
};

TEST(Exports, TheLibraryExportsExactlyItsInterface) {
  std::string list = TempDir() + "/exports.txt";
  ASSERT_EQ(testing_support::Run(std::string("nm -D --defined-only '") + SONIDEC_LIBRARY +
                                 "' | awk '$2 ~ /^[TtWwDdBbVv]$/ {print $3}' > '" + list + "'"),
            0);
  std::vector<uint8_t> bytes = ReadFileBytes(list);
  std::set<std::string> names;
  std::string name;
  for (uint8_t c : bytes) {
    if (c == '\n') {
      if (!name.empty()) names.insert(name);
      name.clear();
    } else {
      name += static_cast<char>(c);
    }
  }
  std::set<std::string> expected = {"init",
                                    "deinit",
                                    "UseScaleFactor",
                                    "SetSndDevice",
                                    "SetOutputDevice",
                                    "LastError",
                                    "GetCurrentPos",
                                    "GetLength",
                                    "GetStereoMode",
                                    "GetLayer",
                                    "GetBitrate",
                                    "GetFrequency",
                                    "Seekable",
                                    "ResetPlayerMode",
                                    "GetPlayerMode",
                                    "SetPriority",
                                    "Seek",
                                    "Open",
                                    "Play",
                                    "Pause",
                                    "Restart",
                                    "Stop",
                                    "Close",
                                    "UseGapless",
                                    "QueueNext",
                                    "CancelNext",
                                    "SetVolume"};
  EXPECT_EQ(names, expected);
  // The table its callers bind from names the same functions.
  std::set<std::string> table;
#define SONIDEC_NAME(name, player) table.insert(#name);
  SONIDEC_EXPORTS(SONIDEC_NAME)
#undef SONIDEC_NAME
  EXPECT_EQ(table, expected);
}

TEST(Lifecycle, InitTwiceAndDeinitWithoutInit) {
  auto& lib = Lib();
  EXPECT_TRUE(lib.deinit());
  EXPECT_EQ(lib.GetPlayerMode(), -1);
  EXPECT_EQ(lib.LastError(), SONIDEC_INCORRECT_MODE);
  EXPECT_TRUE(lib.init());
  EXPECT_FALSE(lib.init());
  EXPECT_EQ(lib.LastError(), SONIDEC_INCORRECT_MODE);
  EXPECT_EQ(lib.LastError(), 0) << "LastError hands a code out once";
  EXPECT_EQ(lib.GetPlayerMode(), SONIDEC_MODE_CLOSED);
  EXPECT_EQ(lib.GetLength(), -1);
  EXPECT_TRUE(lib.deinit());
  EXPECT_TRUE(lib.deinit());
}

TEST_F(Api, CallsThatNeedAStreamFailInModeZero) {
  auto& lib = Lib();
  struct Case {
    const char* name;
    bool failed;
  };
  uint8_t flag = 0;
  Case cases[] = {
      {"GetCurrentPos", lib.GetCurrentPos() == -1 && lib.LastError() == 2},
      {"GetStereoMode", lib.GetStereoMode() == -1 && lib.LastError() == 2},
      {"GetLayer", lib.GetLayer() == -1 && lib.LastError() == 2},
      {"GetBitrate", lib.GetBitrate() == -1 && lib.LastError() == 2},
      {"GetFrequency", lib.GetFrequency() == -1 && lib.LastError() == 2},
      {"Seekable", lib.Seekable() == 0 && lib.LastError() == 2},
      {"Play", lib.Play(0, 0, &flag) == 0 && lib.LastError() == 2},
      {"Restart", !lib.Restart() && lib.LastError() == 2},
      {"Stop", !lib.Stop() && lib.LastError() == 2},
      {"Pause", !lib.Pause(false) && lib.LastError() == 2},
      {"Close", !lib.Close() && lib.LastError() == 2},
      {"Seek", !lib.Seek(0) && lib.LastError() == 2},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.failed) << c.name;
  EXPECT_EQ(Mode(), SONIDEC_MODE_CLOSED);
}

TEST_F(Api, SettingsCalls) {
  auto& lib = Lib();
  EXPECT_TRUE(lib.SetSndDevice(-1));
  EXPECT_EQ(lib.LastError(), 0);
  EXPECT_FALSE(lib.SetSndDevice(1000));
  EXPECT_EQ(lib.LastError(), SONIDEC_OUTPUT_FAILURE);
  EXPECT_TRUE(lib.SetOutputDevice(3, "ignored.wav"));
  EXPECT_TRUE(lib.SetPriority(-1));
  EXPECT_TRUE(lib.UseScaleFactor(false, 1.0f));
  EXPECT_EQ(lib.LastError(), 0);
}

TEST_F(Api, OpenFailuresReportInputStreamError) {
  auto& lib = Lib();
  std::string junk = TempDir() + "/junk.bin";
  testing_support::WriteFileBytes(junk, std::vector<uint8_t>(5000, 0x55));
  const char* names[] = {nullptr, "/nonexistent/song.mp3", junk.c_str(), "/"};
  for (const char* name : names) {
    EXPECT_FALSE(lib.Open(name, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0))
        << (name ? name : "(null)");
    EXPECT_EQ(lib.LastError(), SONIDEC_STREAM_ERROR) << (name ? name : "(null)");
    EXPECT_EQ(Mode(), SONIDEC_MODE_CLOSED);
  }
}

TEST_F(Api, StreamInformation) {
  OpenFile(MakeStream("mp3", 2.0));
  auto& lib = Lib();
  EXPECT_EQ(Mode(), SONIDEC_MODE_OPEN);
  EXPECT_EQ(lib.GetLayer(), 3);
  EXPECT_EQ(lib.GetFrequency(), 44100);
  EXPECT_EQ(lib.GetBitrate(), 128000);
  EXPECT_EQ(lib.Seekable(), 1);
  EXPECT_NEAR(lib.GetLength(), 2000, 120);
  EXPECT_EQ(lib.LastError(), 0);
  EXPECT_TRUE(lib.Close());
  EXPECT_EQ(Mode(), SONIDEC_MODE_CLOSED);
  EXPECT_EQ(lib.GetLength(), -1);

  OpenFile(MakeStream("mp2-mono", 1.0));
  EXPECT_EQ(lib.GetLayer(), 2);
  EXPECT_EQ(lib.GetStereoMode(), 3);
  EXPECT_EQ(lib.GetBitrate(), 96000);
}

// A lame stream converts to exactly its source's samples (its info frame records
// what the encoder added); a twolame stream, which has no such record, to whole frames.
TEST_F(Api, ConvertingWritesAWaveFileOfTheTimelineAndFinishes) {
  struct Case {
    const char* kind;
    uint16_t channels;
    uint32_t frame_samples;
    bool source_count;
  };
  for (Case c : {Case{"mp3", 2, 1152, true}, Case{"mp3-mono", 1, 1152, true},
                 Case{"mp2", 2, 1152, false}, Case{"mp3-lsf", 2, 576, true}}) {
    SCOPED_TRACE(c.kind);
    std::string wave = TempDir() + "/" + c.kind + ".wav";
    OpenFile(MakeStream(c.kind, 1.0));
    int32_t length = Lib().GetLength();
    EXPECT_EQ(ConvertToWave("", wave), 0) << "the end of a stream is no error";
    EXPECT_EQ(Mode(), SONIDEC_MODE_FINISHED);
    WaveFile w = ReadWave(wave);
    ASSERT_TRUE(w.valid);
    uint32_t rate = std::string(c.kind) == "mp3-lsf" ? 22050 : 44100;
    EXPECT_EQ(w.format, 1);
    EXPECT_EQ(w.channels, c.channels);
    EXPECT_EQ(w.rate, rate);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.block_align, 2 * c.channels);
    EXPECT_EQ(w.bytes_per_second, rate * 2 * c.channels);
    EXPECT_EQ(w.fmt_size, 18u);
    EXPECT_EQ(w.extra, 0);
    EXPECT_EQ(w.riff_size, 4 + 8 + 18 + 8 + w.data_size);
    uint32_t frame_bytes = c.frame_samples * 2 * c.channels;
    double seconds = static_cast<double>(w.data_size) / w.bytes_per_second;
    if (c.source_count) {
      EXPECT_EQ(w.data_size, rate * 2u * c.channels) << "1 s of source";
      EXPECT_NEAR(seconds * 1000, length, 1);
    } else {
      EXPECT_EQ(w.data_size % frame_bytes, 0u);
      EXPECT_NEAR(seconds * 1000, length, 120);
    }
    int peak = 0;
    for (int16_t s : w.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 4000) << "the sine tones are in the output";

    Lib().ResetPlayerMode();
    EXPECT_EQ(Mode(), SONIDEC_MODE_OPEN);
    EXPECT_TRUE(Lib().Close());
  }
}

TEST_F(Api, PlayRanges) {
  auto& lib = Lib();
  std::string file = MakeStream("mp2", 3.0);
  std::string wave = TempDir() + "/range.wav";
  OpenFile(file);
  const double frame_ms = 26.12245;
  const uint32_t frame_bytes = 1152 * 4;
  // 1000..2000 ms: frames 38 to 76.
  ConvertToWave("", wave, 1000, 2000);
  WaveFile w = ReadWave(wave);
  ASSERT_TRUE(w.valid);
  EXPECT_EQ(w.data_size / frame_bytes,
            static_cast<uint32_t>(2000 / frame_ms) - static_cast<uint32_t>(1000 / frame_ms) + 1);
  // start >= end keeps the previous start frame.
  lib.ResetPlayerMode();
  ConvertToWave("", wave, 2500, 2500);
  w = ReadWave(wave);
  EXPECT_EQ(w.data_size / frame_bytes,
            static_cast<uint32_t>(2500 / frame_ms) - static_cast<uint32_t>(1000 / frame_ms) + 1);
  // Restart plays the same range again.
  uint32_t before = w.data_size;
  ASSERT_TRUE(lib.Restart());
  ASSERT_TRUE(WaitForMode(SONIDEC_MODE_FINISHED, 20000));
  w = ReadWave(wave);
  EXPECT_NEAR(static_cast<double>(w.data_size), before, frame_bytes);
}

TEST_F(Api, ScaleFactorScalesTheOutput) {
  std::string file = MakeStream("mp3", 1.0);
  std::string full = TempDir() + "/full.wav", half = TempDir() + "/half.wav";
  OpenFile(file);
  ConvertToWave("", full);
  Lib().ResetPlayerMode();
  Lib().UseScaleFactor(true, 16384.0f);
  ConvertToWave("", half);
  WaveFile a = ReadWave(full), b = ReadWave(half);
  ASSERT_EQ(a.samples.size(), b.samples.size());
  int worst = 0;
  for (size_t i = 0; i < a.samples.size(); ++i)
    worst = std::max(worst, std::abs(a.samples[i] - 2 * b.samples[i]));
  EXPECT_LE(worst, 2);
}

TEST_F(Api, ConvertingAStreamIntoItsOwnFileIsRefused) {
  std::string copy = TempDir() + "/self.mp3";
  std::vector<uint8_t> original = ReadFileBytes(MakeStream("mp3", 1.0));
  testing_support::WriteFileBytes(copy, original);
  OpenFile(copy);
  std::string same_file_other_name = TempDir() + "/./self.mp3";
  Lib().SetOutputDevice(SONIDEC_OUTPUT_WAVE_FILE, same_file_other_name.c_str());
  uint8_t flag = 0;
  EXPECT_EQ(Lib().Play(0, 0, &flag), 1);
  EXPECT_EQ(Lib().LastError(), SONIDEC_OUTPUT_FAILURE);
  EXPECT_EQ(Mode(), SONIDEC_MODE_OPEN);
  EXPECT_EQ(ReadFileBytes(copy), original);
}

// A caller-supplied stream over memory. The user value picks the stream.
struct MemoryStream {
  std::vector<uint8_t> bytes;
  size_t position = 0;
  bool not_seekable = false;
  int closed = 0;
};
MemoryStream g_memory;

void MemOpen(uint32_t, bool* not_seekable, uint32_t* handle) {
  *not_seekable = g_memory.not_seekable;
  g_memory.position = 0;
  *handle = 77;
}
void MemClose(uint32_t, uint32_t handle) {
  if (handle == 77) ++g_memory.closed;
}
void MemRewind(uint32_t, uint32_t, bool* ok) {
  g_memory.position = 0;
  *ok = true;
}
void MemRead(uint32_t, uint32_t, void* buffer, uint32_t count, uint32_t* count_read, bool* ok) {
  size_t n = std::min<size_t>(count, g_memory.bytes.size() - g_memory.position);
  std::memcpy(buffer, g_memory.bytes.data() + g_memory.position, n);
  g_memory.position += n;
  *count_read = static_cast<uint32_t>(n);
  *ok = true;
}
void MemSeek(uint32_t, uint32_t, int32_t offset, int32_t origin, uint32_t* new_position) {
  long target = (origin == 0 ? 0 : static_cast<long>(g_memory.position)) + offset;
  if (target < 0 || static_cast<size_t>(target) > g_memory.bytes.size()) {
    *new_position = origin == 0 ? 0xFFFFFFFFu : 0;
    return;
  }
  g_memory.position = static_cast<size_t>(target);
  *new_position = static_cast<uint32_t>(target);
}
void MemSize(uint32_t, uint32_t, uint32_t* size) {
  *size = static_cast<uint32_t>(g_memory.bytes.size());
}

TEST_F(Api, CallerSuppliedStreams) {
  auto& lib = Lib();
  std::string file = MakeStream("mp3", 1.0);
  std::string from_file = TempDir() + "/from-file.wav", from_memory = TempDir() + "/mem.wav";
  OpenFile(file);
  ConvertToWave("", from_file);
  lib.Close();

  for (bool not_seekable : {false, true}) {
    SCOPED_TRACE(not_seekable ? "not seekable" : "seekable");
    g_memory = MemoryStream{ReadFileBytes(file), 0, not_seekable, 0};
    ASSERT_TRUE(
        lib.Open(nullptr, true, MemOpen, MemClose, MemRewind, MemRead, MemSeek, MemSize, 123));
    EXPECT_EQ(lib.Seekable(), not_seekable ? 0 : 1);
    EXPECT_EQ(lib.Seek(100), false);
    EXPECT_EQ(lib.LastError(), not_seekable ? SONIDEC_NOT_SEEKABLE : SONIDEC_INCORRECT_MODE);
    ConvertToWave("", from_memory);
    EXPECT_EQ(ReadWave(from_memory).samples, ReadWave(from_file).samples);
    EXPECT_TRUE(lib.Close());
    EXPECT_EQ(g_memory.closed, 1);
  }

  // An open callback that returns handle 0 is a stream that cannot be opened.
  auto refuse = [](uint32_t, bool*, uint32_t* handle) { *handle = 0; };
  EXPECT_FALSE(lib.Open(nullptr, true, refuse, MemClose, MemRewind, MemRead, MemSeek, MemSize, 0));
  EXPECT_EQ(lib.LastError(), SONIDEC_STREAM_ERROR);
}

TEST_F(Api, DevicePlaybackPausesSeeksAndStops) {
  auto& lib = Lib();
  // Long enough that the decoder, which runs up to three device blocks ahead of
  // the sound, is still playing when the test resumes and seeks.
  OpenFile(MakeStream("mp3", 12.0));
  lib.SetSndDevice(-1);
  lib.SetOutputDevice(SONIDEC_OUTPUT_DEVICE, nullptr);
  lib.SetPriority(0);
  uint8_t flag = 0;
  ASSERT_EQ(lib.Play(0, 0, &flag), 0);
  ASSERT_EQ(lib.LastError(), 0);
  EXPECT_EQ(Mode(), SONIDEC_MODE_PLAYING);

  EXPECT_FALSE(lib.Seek(100000)) << "beyond the length";
  EXPECT_EQ(lib.LastError(), 0);

  EXPECT_TRUE(lib.Pause(false));
  ASSERT_TRUE(WaitForMode(SONIDEC_MODE_PAUSED, 2000));
  // The sound system plays out the one audio period it holds; then the position
  // holds still: nothing is decoded while paused.
  int32_t paused_at = lib.GetCurrentPos();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int still = 0;
  while (still < 5 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int32_t now = lib.GetCurrentPos();
    still = now == paused_at ? still + 1 : 0;
    paused_at = now;
  }
  EXPECT_EQ(still, 5) << "nothing is decoded while paused";
  EXPECT_TRUE(lib.Pause(true));
  ASSERT_TRUE(WaitForMode(SONIDEC_MODE_PLAYING, 2000));

  ASSERT_TRUE(lib.Seek(8000));
  for (int i = 0; i < 400 && lib.GetCurrentPos() < 8000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(lib.GetCurrentPos(), 8000);

  auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(lib.Stop());
  auto took = std::chrono::steady_clock::now() - before;
  EXPECT_LT(took, std::chrono::milliseconds(500)) << "a stop discards the queued sound";
  EXPECT_EQ(Mode(), SONIDEC_MODE_OPEN);
  EXPECT_EQ(flag, 0);
  EXPECT_FALSE(lib.Stop());
  EXPECT_EQ(lib.LastError(), SONIDEC_INCORRECT_MODE);
}

TEST_F(Api, StopWhilePausedAndPlayingToTheEnd) {
  auto& lib = Lib();
  OpenFile(MakeStream("mp2", 8.0));
  lib.SetOutputDevice(SONIDEC_OUTPUT_DEVICE, nullptr);
  uint8_t flag = 0;
  ASSERT_EQ(lib.Play(0, 0, &flag), 0);
  lib.Pause(false);
  ASSERT_TRUE(WaitForMode(SONIDEC_MODE_PAUSED, 2000));
  EXPECT_TRUE(lib.Stop());
  EXPECT_EQ(Mode(), SONIDEC_MODE_OPEN);
  EXPECT_TRUE(lib.Close());

  // A song shorter than one device block still plays to its end.
  OpenFile(MakeStream("mp2", 1.0));
  ASSERT_EQ(lib.Play(0, 0, &flag), 0);
  EXPECT_TRUE(WaitForFlag(flag, 10000));
  EXPECT_EQ(Mode(), SONIDEC_MODE_FINISHED);
  EXPECT_TRUE(lib.Stop()) << "Stop in mode 2 returns to mode 1";
  EXPECT_EQ(Mode(), SONIDEC_MODE_OPEN);
}

// The device output in processes of their own, through the sonidec tool, so that
// each can choose its audio driver.
TEST(Tool, PlaysToTheDiskDriverAndReportsAMissingDevice) {
  std::string file = MakeStream("mp3", 1.0);
  ASSERT_FALSE(file.empty());
  std::string disk = TempDir() + "/disk.raw", log = TempDir() + "/tool.log";
  ASSERT_EQ(testing_support::Run("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + disk +
                                 "' '" SONIDEC_TOOL "' play '" + file + "' 2>'" + log + "'"),
            0);
  std::vector<uint8_t> played = ReadFileBytes(disk);
  EXPECT_GT(played.size(), 44100u * 2) << "at least a second of sound reached the device";
  size_t loud = 0;
  for (size_t i = 0; i + 1 < played.size(); i += 2)
    if (std::abs(static_cast<int16_t>(played[i] | (played[i + 1] << 8))) > 4000) ++loud;
  EXPECT_GT(loud, 1000u);

  EXPECT_EQ(testing_support::Run("SDL_AUDIODRIVER=no-such-driver '" SONIDEC_TOOL "' play '" + file +
                                 "' 2>'" + log + "'"),
            1);
  std::vector<uint8_t> text = ReadFileBytes(log);
  EXPECT_NE(std::string(text.begin(), text.end()).find("Output device failure"), std::string::npos);
}

TEST(Tool, InfoHelpAndUsage) {
  std::string file = MakeStream("mp3", 1.0);
  std::string out = TempDir() + "/info.txt";
  ASSERT_EQ(testing_support::Run("'" SONIDEC_TOOL "' info '" + file + "' >'" + out + "'"), 0);
  std::vector<uint8_t> bytes = ReadFileBytes(out);
  std::string info(bytes.begin(), bytes.end());
  EXPECT_NE(info.find("III"), std::string::npos);
  EXPECT_NE(info.find("44100 Hz"), std::string::npos);
  EXPECT_NE(info.find("128 kbit/s"), std::string::npos);
  EXPECT_EQ(testing_support::Run("'" SONIDEC_TOOL "' --help >/dev/null"), 0);
  EXPECT_EQ(testing_support::Run("'" SONIDEC_TOOL "' convert 2>/dev/null"), 2);
  EXPECT_EQ(testing_support::Run("'" SONIDEC_TOOL "' info /nonexistent.mp3 2>/dev/null"), 1);
}

}  // namespace
