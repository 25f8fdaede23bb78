// The two outputs: the WAV file (header fields, whole frames, failures that must
// surface) and the sound-device output's block ring, driven against the
// recording wave device so that every block handed to the device is visible.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "errors.h"
#include "mci_buffer.h"
#include "mmio.h"
#include "test_support.h"
#include "wavefile_obuffer.h"
#include "waveout.h"
#include "waveout_fake.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
std::string Tag(const std::vector<uint8_t>& b, size_t at) {
  return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

// A recognisable, never-zero sample for sample frame n of channel c.
int16_t Pattern(uint64_t n, unsigned c) {
  return static_cast<int16_t>(1 + (n * 37 + c * 12345) % 30000);
}

// Feeds frames the way the synthesis filters do: channel by channel in
// 32-sample time slots, then one write_buffer per frame. Frames listed in
// short_frames get only their first time slot.
void FeedFrames(sonidec::Obuffer& out, unsigned channels, uint32_t samples_per_frame,
                uint32_t frames, uint64_t* next_sample,
                const std::vector<uint32_t>& short_frames = {}) {
  for (uint32_t f = 0; f < frames; ++f) {
    bool is_short = std::find(short_frames.begin(), short_frames.end(), f) != short_frames.end();
    uint32_t slots = is_short ? 1 : samples_per_frame / 32;
    for (uint32_t slot = 0; slot < slots; ++slot) {
      for (unsigned c = 0; c < channels; ++c) {
        int16_t values[32];
        for (unsigned i = 0; i < 32; ++i) values[i] = Pattern(*next_sample + slot * 32 + i, c);
        out.append32(c, values);
      }
    }
    *next_sample += samples_per_frame;
    out.write_buffer(0);
  }
}

// ---------------------------------------------------------------- WAV file

struct WavCase {
  const char* name;
  unsigned channels;
  uint32_t frequency;
  uint32_t samples_per_frame;
};

class WavefileTest : public testing::TestWithParam<WavCase> {};

// Header fields, chunk sizes, and the data chunk as whole frames: a frame whose
// decoder delivered fewer samples is still written whole, padded with silence.
TEST_P(WavefileTest, WritesRiffWaveWithWholeFrames) {
  const WavCase& c = GetParam();
  std::string path = TempDir() + "/wav-" + c.name + ".wav";
  const uint32_t frames = 7;
  {
    sonidec::Wavefile_Obuffer out(c.channels, c.frequency, c.samples_per_frame, path.c_str());
    uint64_t n = 0;
    FeedFrames(out, c.channels, c.samples_per_frame, frames, &n, {3});
    out.finish();
  }
  std::vector<uint8_t> b = ReadFileBytes(path);
  const uint32_t data = frames * c.samples_per_frame * c.channels * 2;
  ASSERT_EQ(b.size(), 46u + data);
  EXPECT_EQ(Tag(b, 0), "RIFF");
  EXPECT_EQ(Le32(b, 4), b.size() - 8);
  EXPECT_EQ(Tag(b, 8), "WAVE");
  EXPECT_EQ(Tag(b, 12), "fmt ");
  EXPECT_EQ(Le32(b, 16), 18u);
  EXPECT_EQ(Le16(b, 20), 1);  // PCM
  EXPECT_EQ(Le16(b, 22), c.channels);
  EXPECT_EQ(Le32(b, 24), c.frequency);
  EXPECT_EQ(Le32(b, 28), c.frequency * c.channels * 2);
  EXPECT_EQ(Le16(b, 32), c.channels * 2);
  EXPECT_EQ(Le16(b, 34), 16);
  EXPECT_EQ(Le16(b, 36), 0);
  EXPECT_EQ(Tag(b, 38), "data");
  EXPECT_EQ(Le32(b, 42), data);

  size_t mismatches = 0;
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t s = 0; s < c.samples_per_frame; ++s) {
      for (unsigned ch = 0; ch < c.channels; ++ch) {
        uint64_t n = uint64_t{f} * c.samples_per_frame + s;
        int16_t want = (f == 3 && s >= 32) ? 0 : Pattern(n, ch);
        auto got = static_cast<int16_t>(Le16(b, 46 + 2 * (n * c.channels + ch)));
        mismatches += got != want;
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, WavefileTest,
                         testing::Values(WavCase{"mono44", 1, 44100, 1152},
                                         WavCase{"stereo48", 2, 48000, 1152},
                                         WavCase{"stereoLayer1", 2, 32000, 384},
                                         WavCase{"monoLsf", 1, 22050, 576}),
                         [](const auto& p) { return std::string(p.param.name); });

// Without finish() the destructor still fixes the sizes; an empty stream gives
// a valid file with an empty data chunk; an existing file is truncated.
TEST(Wavefile, DestructorFinishesAndExistingFileIsTruncated) {
  std::string path = TempDir() + "/wav-destructor.wav";
  testing_support::WriteFileBytes(path, std::vector<uint8_t>(100000, 0xAB));
  { sonidec::Wavefile_Obuffer out(2, 44100, 1152, path.c_str()); }
  std::vector<uint8_t> b = ReadFileBytes(path);
  ASSERT_EQ(b.size(), 46u);
  EXPECT_EQ(Le32(b, 4), 38u);
  EXPECT_EQ(Le32(b, 42), 0u);

  {
    sonidec::Wavefile_Obuffer out(1, 44100, 1152, path.c_str());
    uint64_t n = 0;
    FeedFrames(out, 1, 1152, 2, &n);
  }
  b = ReadFileBytes(path);
  ASSERT_EQ(b.size(), 46u + 2 * 2304);
  EXPECT_EQ(Le32(b, 42), 2u * 2304);
}

TEST(Wavefile, CannotCreateIsOutputDeviceFailure) {
  std::string path = TempDir() + "/no-such-folder/out.wav";
  try {
    sonidec::Wavefile_Obuffer out(2, 44100, 1152, path.c_str());
    FAIL() << "created " << path;
  } catch (const sonidec::TMPEGError& e) {
    EXPECT_STREQ(e.what(), "Output device failure");
  }
}

// Ignores SIGXFSZ and lowers the file-size limit for the scope's duration.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

// A full disk surfaces while frames are written, and again when the sizes are
// fixed, instead of leaving a short file that claims success.
TEST(Wavefile, FullDiskSurfaces) {
  struct Target {
    const char* what;
    std::string path;
    rlim_t limit;  // 0: no limit
  };
  std::vector<Target> targets = {{"file-size limit", TempDir() + "/wav-limited.wav", 100000},
                                 {"/dev/full", "/dev/full", 0}};
  for (const Target& t : targets) {
    SCOPED_TRACE(t.what);
    std::unique_ptr<FileSizeLimit> limit;
    if (t.limit) limit = std::make_unique<FileSizeLimit>(t.limit);
    sonidec::Wavefile_Obuffer out(2, 44100, 1152, t.path.c_str());
    uint64_t n = 0;
    int written = 0;
    bool failed = false;
    for (; written < 200 && !failed; ++written) {
      try {
        FeedFrames(out, 2, 1152, 1, &n);
      } catch (const sonidec::TMPEGError& e) {
        EXPECT_STREQ(e.what(), "Output device failure");
        failed = true;
      }
    }
    EXPECT_TRUE(failed);
    EXPECT_LT(written, 200);
    EXPECT_THROW(out.finish(), sonidec::TMPEGError);
    EXPECT_NO_THROW(out.finish());  // once reported, done
  }
}

// Odd chunk sizes get a pad byte that the size leaves out; nested sizes include it.
TEST(Mmio, AscendPadsOddChunksAndFixesSizes) {
  using namespace platform;
  std::string path = TempDir() + "/mmio-odd.riff";
  MMIOINFO info{};
  info.cchBuffer = 16;  // small, so that sizes are fixed across flushed buffers
  HMMIO h = mmioOpenA(path.c_str(), &info, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
  ASSERT_NE(h, nullptr);
  MMCKINFO riff{}, odd{}, even{};
  riff.fccType = mmioFOURCC('T', 'E', 'S', 'T');
  odd.ckid = mmioFOURCC('o', 'd', 'd', ' ');
  even.ckid = mmioFOURCC('e', 'v', 'e', 'n');
  ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), 0u);
  ASSERT_EQ(mmioCreateChunk(h, &odd, 0), 0u);
  ASSERT_EQ(mmioWrite(h, "abcdefghijklmnopqrstu", 21), 21);
  ASSERT_EQ(mmioAscend(h, &odd, 0), 0u);
  EXPECT_EQ(odd.cksize, 21u);
  ASSERT_EQ(mmioCreateChunk(h, &even, 0), 0u);
  MMIOINFO direct{};
  ASSERT_EQ(mmioGetInfo(h, &direct, 0), 0u);
  for (int i = 0; i < 40; ++i) {
    if (direct.pchNext == direct.pchEndWrite) {
      direct.dwFlags |= MMIO_DIRTY;
      ASSERT_EQ(mmioAdvance(h, &direct, MMIO_WRITE), 0u);
    }
    *direct.pchNext++ = static_cast<char>('0' + i % 10);
  }
  direct.dwFlags |= MMIO_DIRTY;
  ASSERT_EQ(mmioSetInfo(h, &direct, 0), 0u);
  ASSERT_EQ(mmioAscend(h, &even, 0), 0u);
  ASSERT_EQ(mmioAscend(h, &riff, 0), 0u);
  ASSERT_EQ(mmioClose(h, 0), 0u);

  std::vector<uint8_t> b = ReadFileBytes(path);
  ASSERT_EQ(b.size(), 12u + 8 + 22 + 8 + 40);
  EXPECT_EQ(Le32(b, 4), b.size() - 8);
  EXPECT_EQ(Le32(b, 16), 21u);
  EXPECT_EQ(b[20 + 21], 0);  // pad
  EXPECT_EQ(Tag(b, 42), "even");
  EXPECT_EQ(Le32(b, 46), 40u);
  EXPECT_EQ(b[50 + 39], '9');
}

// ---------------------------------------------------------------- sound device

constexpr uint32_t kFramesPerBlock = 32;

struct BlockCase {
  const char* name;
  unsigned channels;
  uint32_t samples_per_frame;
  uint32_t frames;
};

class DeviceBlocksTest : public testing::TestWithParam<BlockCase> {};

// Every block has 32 frames of the stream's own length; the blocks carry every
// sample in order, and the last part-filled block is padded with silence. A song
// shorter than one block is still played.
TEST_P(DeviceBlocksTest, BlocksCarryEverySampleInOrder) {
  const BlockCase& c = GetParam();
  platform::FakeWaveOut fake(/*consume_on_write=*/true);
  uint64_t n = 0;
  {
    sonidec::MCIbuffer out(c.channels, 44100, c.samples_per_frame, -1);
    FeedFrames(out, c.channels, c.samples_per_frame, c.frames, &n);
  }
  platform::FakeWaveOut::Record r = fake.Snapshot();
  const size_t block_bytes = c.channels * 2 * c.samples_per_frame * kFramesPerBlock;
  ASSERT_EQ(r.blocks.size(), (c.frames + kFramesPerBlock - 1) / kFramesPerBlock);
  size_t mismatches = 0;
  for (size_t k = 0; k < r.blocks.size(); ++k) {
    ASSERT_EQ(r.blocks[k].size(), block_bytes) << "block " << k;
    for (size_t i = 0; i < block_bytes / 2; ++i) {
      uint64_t sample = k * block_bytes / 2 + i;
      uint64_t frame_sample = sample / c.channels;
      int16_t want = frame_sample < n ? Pattern(frame_sample, sample % c.channels) : 0;
      auto got = static_cast<int16_t>(Le16(r.blocks[k], 2 * i));
      mismatches += got != want;
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(r.closes, 1u);
  EXPECT_EQ(r.resets, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, DeviceBlocksTest,
    testing::Values(BlockCase{"shortSong", 2, 1152, 10}, BlockCase{"oneBlock", 2, 1152, 32},
                    BlockCase{"twoBlocks", 1, 1152, 64}, BlockCase{"blocksAndRest", 2, 1152, 100},
                    BlockCase{"layer1", 2, 384, 70}, BlockCase{"lowFrequencies", 1, 576, 97}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DeviceOutput, OpensTheDeviceWithTheStreamFormat) {
  platform::FakeWaveOut fake(true, /*devices=*/2);
  { sonidec::MCIbuffer out(1, 22050, 576, 1); }
  platform::FakeWaveOut::Record r = fake.Snapshot();
  EXPECT_EQ(r.last_device, 1u);
  EXPECT_EQ(r.format.wFormatTag, 1);
  EXPECT_EQ(r.format.nChannels, 1);
  EXPECT_EQ(r.format.nSamplesPerSec, 22050u);
  EXPECT_EQ(r.format.nAvgBytesPerSec, 44100u);
  EXPECT_EQ(r.format.nBlockAlign, 2);
  EXPECT_EQ(r.format.wBitsPerSample, 16);
  { sonidec::MCIbuffer out(2, 44100, 1152, -1); }
  EXPECT_EQ(fake.Snapshot().last_device, platform::WAVE_MAPPER);
}

TEST(DeviceOutput, RefusesMissingDevicesAsOutputDeviceFailure) {
  platform::FakeWaveOut fake(true, /*devices=*/2);
  auto expect_failure = [](int32_t device) {
    try {
      sonidec::MCIbuffer out(2, 44100, 1152, device);
      ADD_FAILURE() << "opened device " << device;
    } catch (const sonidec::TMPEGError& e) {
      EXPECT_STREQ(e.what(), "Output device failure");
    }
  };
  expect_failure(2);  // above the last device
  fake.FailNextOpen(platform::MMSYSERR_ALLOCATED);
  expect_failure(0);
  platform::FakeWaveOut none(true, /*devices=*/0);
  expect_failure(0);
  EXPECT_EQ(fake.Snapshot().opens, 0u);
}

// True when f finished within ms.
bool FinishesWithin(std::future<void>& f, int ms) {
  return f.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

// Plays everything the device holds until f has finished, so that a failing
// test ends instead of hanging.
void PlayUntilDone(platform::FakeWaveOut& fake, std::future<void>& f) {
  while (!FinishesWithin(f, 10)) fake.Consume(SIZE_MAX);
}

// Decoding waits for the device: the third block waits until the first has
// been played, and a normal end waits until everything has been played and the
// device could be closed.
TEST(DeviceOutput, DecodingIsPacedByTheDeviceAndTheEndIsPlayedOut) {
  platform::FakeWaveOut fake(/*consume_on_write=*/false);
  const size_t block_bytes = 2 * 2 * 1152 * kFramesPerBlock;
  auto out = std::make_unique<sonidec::MCIbuffer>(2, 44100, 1152, -1);
  uint64_t n = 0;
  FeedFrames(*out, 2, 1152, 95, &n);
  EXPECT_EQ(fake.Snapshot().queued, 2u);  // the first two blocks went together

  auto third = std::async(std::launch::async, [&] { FeedFrames(*out, 2, 1152, 1, &n); });
  EXPECT_FALSE(FinishesWithin(third, 150));
  EXPECT_EQ(fake.Snapshot().queued, 3u);
  fake.Consume(block_bytes);
  EXPECT_TRUE(FinishesWithin(third, 2000));
  PlayUntilDone(fake, third);

  FeedFrames(*out, 2, 1152, 5, &n);
  auto end = std::async(std::launch::async, [&] { out.reset(); });
  EXPECT_FALSE(FinishesWithin(end, 150));
  EXPECT_EQ(fake.Snapshot().queued, 3u);  // the part-filled block was added
  EXPECT_EQ(fake.Consume(3 * block_bytes), 3 * block_bytes);
  EXPECT_TRUE(FinishesWithin(end, 2000));
  PlayUntilDone(fake, end);
  platform::FakeWaveOut::Record r = fake.Snapshot();
  EXPECT_EQ(r.blocks.size(), 4u);
  EXPECT_EQ(r.closes, 1u);
}

// A reposition discards the queued blocks at once and restarts the count, so
// the next two full blocks again go to the device together.
TEST(DeviceOutput, ClearDiscardsQueuedBlocksAndRestartsTheCount) {
  platform::FakeWaveOut fake(/*consume_on_write=*/false);
  auto out = std::make_unique<sonidec::MCIbuffer>(2, 44100, 1152, -1);
  uint64_t n = 0;
  FeedFrames(*out, 2, 1152, 80, &n);
  ASSERT_EQ(fake.Snapshot().queued, 2u);

  auto clear = std::async(std::launch::async, [&] { out->clear_buffer(); });
  EXPECT_TRUE(FinishesWithin(clear, 1000));
  PlayUntilDone(fake, clear);
  platform::FakeWaveOut::Record r = fake.Snapshot();
  EXPECT_EQ(r.queued, 0u);
  EXPECT_EQ(r.resets, 1u);

  FeedFrames(*out, 2, 1152, 63, &n);
  EXPECT_EQ(fake.Snapshot().blocks.size(), 2u);
  FeedFrames(*out, 2, 1152, 1, &n);
  r = fake.Snapshot();
  EXPECT_EQ(r.blocks.size(), 4u);
  EXPECT_EQ(r.queued, 2u);
  // The first block after the clear starts with the first frame after it.
  EXPECT_EQ(static_cast<int16_t>(Le16(r.blocks[2], 0)), Pattern(80 * 1152, 0));

  out->set_stop_flag();
  auto stop = std::async(std::launch::async, [&] { out.reset(); });
  EXPECT_TRUE(FinishesWithin(stop, 1000));
  PlayUntilDone(fake, stop);
}

// A stop discards what is queued and returns without waiting for the device.
TEST(DeviceOutput, StopReturnsWithoutWaiting) {
  platform::FakeWaveOut fake(/*consume_on_write=*/false);
  auto out = std::make_unique<sonidec::MCIbuffer>(2, 44100, 1152, -1);
  uint64_t n = 0;
  FeedFrames(*out, 2, 1152, 70, &n);
  out->set_stop_flag();
  auto stop = std::async(std::launch::async, [&] { out.reset(); });
  EXPECT_TRUE(FinishesWithin(stop, 1000));
  PlayUntilDone(fake, stop);
  platform::FakeWaveOut::Record r = fake.Snapshot();
  EXPECT_EQ(r.blocks.size(), 2u);  // the part-filled block was not played
  EXPECT_GE(r.resets, 1u);
  EXPECT_EQ(r.closes, 1u);
  EXPECT_FALSE(r.open);
}

// With the stop request or the reposition watched, either ends a wait for the
// device as soon as the link wakes it, and discards the queue: between blocks,
// and (a stop only) while the end is being played out.
TEST(DeviceOutput, WatchedRequestsEndWaitsAtOnce) {
  platform::FakeWaveOut fake(/*consume_on_write=*/false);
  struct Case {
    const char* name;
    bool at_end;
    bool stop;  // else a reposition
  };
  for (const Case& c : {Case{"stop between blocks", false, true},
                        Case{"stop while playing out the end", true, true},
                        Case{"reposition between blocks", false, false}}) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> stop_request{false};
    std::atomic<uint64_t> seek_request{7ull << 32};
    sonidec::DeviceLink link;
    auto out = std::make_unique<sonidec::MCIbuffer>(2, 44100, 1152, -1, &link);
    out->watch_requests(&stop_request, &seek_request);
    uint64_t n = 0;
    FeedFrames(*out, 2, 1152, c.at_end ? 70 : 95, &n);
    auto wait = std::async(std::launch::async, [&] {
      if (c.at_end) {
        out.reset();
      } else {
        FeedFrames(*out, 2, 1152, 1, &n);
      }
    });
    EXPECT_FALSE(FinishesWithin(wait, 100));
    if (c.stop) {
      stop_request = true;
    } else {
      seek_request = (8ull << 32) | 1000;  // a new request number
    }
    link.Wake();
    EXPECT_TRUE(FinishesWithin(wait, 500));
    PlayUntilDone(fake, wait);
    EXPECT_EQ(fake.Snapshot().queued, 0u);
    out.reset();
    EXPECT_FALSE(fake.Snapshot().open);
  }
}

// A reposition pending at the end of a stream is not one to wait for: the end
// is still played out.
TEST(DeviceOutput, PendingRepositionDoesNotCutTheEndShort) {
  platform::FakeWaveOut fake(/*consume_on_write=*/false);
  std::atomic<uint64_t> seek_request{1ull << 32};
  auto out = std::make_unique<sonidec::MCIbuffer>(2, 44100, 1152, -1);
  out->watch_requests(nullptr, &seek_request);
  uint64_t n = 0;
  FeedFrames(*out, 2, 1152, 40, &n);
  seek_request = 2ull << 32;
  auto end = std::async(std::launch::async, [&] { out.reset(); });
  EXPECT_FALSE(FinishesWithin(end, 100));
  EXPECT_EQ(fake.Snapshot().queued, 2u);
  PlayUntilDone(fake, end);
  EXPECT_EQ(fake.Snapshot().resets, 0u);
}

// The caller's link to the device: a pause holds the queue (the device plays
// nothing) until the resume; the time queued is what was given to the output
// and not yet played, whole blocks and the part-filled one alike; a clear
// empties it; without a device there is nothing queued.
TEST(DeviceOutput, LinkPausesTheDeviceAndTellsWhatIsNotHeardYet) {
  platform::FakeWaveOut fake(/*consume_on_write=*/false);
  sonidec::DeviceLink link;
  const uint32_t rate = 44100, spf = 1152;
  const size_t block_bytes = 2 * 2 * spf * kFramesPerBlock;
  auto ms = [&](uint64_t frames) { return static_cast<uint32_t>(frames * spf * 1000 / rate); };
  EXPECT_EQ(link.QueuedMs(), 0u);
  auto out = std::make_unique<sonidec::MCIbuffer>(2, rate, spf, -1, &link);
  uint64_t n = 0;
  FeedFrames(*out, 2, spf, 70, &n);  // two blocks queued, 6 frames in the third
  EXPECT_EQ(link.QueuedMs(), ms(70));
  EXPECT_EQ(fake.Consume(block_bytes / 2), block_bytes / 2);
  EXPECT_EQ(link.QueuedMs(), ms(70 - 16));

  link.Pause();
  EXPECT_TRUE(fake.Snapshot().paused);
  EXPECT_EQ(fake.Consume(block_bytes), 0u) << "a paused device plays nothing";
  EXPECT_EQ(link.QueuedMs(), ms(70 - 16));
  EXPECT_EQ(fake.Snapshot().queued, 2u);
  link.Resume();
  EXPECT_FALSE(fake.Snapshot().paused);
  EXPECT_EQ(fake.Consume(block_bytes), block_bytes);
  EXPECT_EQ(link.QueuedMs(), ms(70 - 48));

  out->clear_buffer();
  EXPECT_EQ(link.QueuedMs(), 0u);
  FeedFrames(*out, 2, spf, 10, &n);
  EXPECT_EQ(link.QueuedMs(), ms(10));
  out->set_stop_flag();
  out.reset();
  EXPECT_EQ(link.QueuedMs(), 0u);
  link.Pause();  // no device: nothing to do
  EXPECT_EQ(fake.Snapshot().pauses, 1u);
}

}  // namespace
