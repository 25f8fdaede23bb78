// The next-stream queue on the recording wave device, with the library's interface
// in this process: the test plays the device's queue itself, so that it knows
// exactly which sample has been heard. Two streams join on one open device with
// not one sample added or lost, the first one's flag is set and the queries turn
// to the second when the join is heard, and a queued stream is cancelled or refused
// as the interface says.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sonidec.h"
#include "test_support.h"
#include "waveout.h"
#include "waveout_fake.h"

using testing_support::Run;
using testing_support::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

// A lame stream of a tone of the given length.
std::string Mp3(const std::string& name, double seconds, unsigned rate = 44100,
                unsigned channels = 2) {
  const std::string wav = TempDir() + "/" + name + ".wav", mp3 = TempDir() + "/" + name + ".mp3";
  if (Run("sox -n -r " + std::to_string(rate) + " -b 16 -c " + std::to_string(channels) + " '" +
          wav + "' synth " + std::to_string(seconds) + " sine 440 gain -6 2>/dev/null") != 0 ||
      Run("lame --quiet --noreplaygain -V2 '" + wav + "' '" + mp3 + "' 2>/dev/null") != 0) {
    return {};
  }
  return mp3;
}

bool Flag(const uint8_t& flag) {
  return std::atomic_ref<const uint8_t>(flag).load() != 0;
}

template <typename Condition>
bool WaitFor(Condition condition, int timeout_ms = 5000) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool OpenFile(const std::string& file) {
  return ::Open(file.c_str(), false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

// The stream's decoding to a WAV file (on its timeline), as 16-bit samples.
std::vector<int16_t> Decoded(const std::string& file) {
  const std::string wave = file + ".wav";
  uint8_t done = 0;
  if (!OpenFile(file) || !::SetOutputDevice(SONIDEC_OUTPUT_WAVE_FILE, wave.c_str()) ||
      ::Play(0, 0, &done) != 0 || !WaitFor([&] { return Flag(done); }) || !::Close()) {
    return {};
  }
  const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(wave);
  std::vector<int16_t> samples((bytes.size() - 46) / 2);
  std::memcpy(samples.data(), bytes.data() + 46, samples.size() * 2);
  return samples;
}

// Everything the device was given, in order.
std::vector<int16_t> Played(const platform::FakeWaveOut& fake) {
  std::vector<int16_t> all;
  for (const auto& block : fake.Snapshot().blocks) {
    const size_t at = all.size();
    all.resize(at + block.size() / 2);
    std::memcpy(all.data() + at, block.data(), block.size() / 2 * 2);
  }
  return all;
}

class Queue : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = Mp3("a", 1.0);
    b_ = Mp3("b", 1.0);
    ASSERT_FALSE(a_.empty() || b_.empty()) << "sox or lame is missing";
    ASSERT_TRUE(::init());
    ::SetOutputDevice(SONIDEC_OUTPUT_DEVICE, nullptr);
  }
  void TearDown() override { ::deinit(); }

  // Plays the device's queue until `bytes` have been heard in all.
  void HearTo(size_t bytes) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (heard_ < bytes && Clock::now() < until) {
      const size_t n = fake_.Consume(std::min<size_t>(4096, bytes - heard_));
      heard_ += n;
      if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(heard_, bytes) << "the device was given too little";
  }
  // Plays the device's queue until flag is set (at most 10 s).
  void HearUntil(const uint8_t& flag) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!Flag(flag) && Clock::now() < until) {
      heard_ += fake_.Consume(4096);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void StartA() {
    ASSERT_TRUE(OpenFile(a_));
    ::SetOutputDevice(SONIDEC_OUTPUT_DEVICE, nullptr);
    ASSERT_EQ(::Play(0, 0, &a_done_), 0);
  }

  platform::FakeWaveOut fake_{/*consume_on_write=*/false};
  std::string a_, b_;
  uint8_t a_done_ = 0, b_done_ = 0;
  size_t heard_ = 0;
};

TEST_F(Queue, TwoStreamsJoinSampleExactAndTheSecondIsCurrentWhenTheJoinIsHeard) {
  const std::vector<int16_t> a = Decoded(a_), b = Decoded(b_);
  ASSERT_EQ(a.size(), 2u * 44100);
  ASSERT_EQ(b.size(), 2u * 44100);
  StartA();
  ASSERT_TRUE(::QueueNext(b_.c_str(), 0, 0, &b_done_));
  EXPECT_FALSE(::QueueNext(b_.c_str(), 0, 0, &b_done_)) << "one stream is queued at most";
  EXPECT_EQ(::LastError(), SONIDEC_INCORRECT_MODE);

  // 100 ms before the join: everything still describes the first stream.
  HearTo((a.size() - 2 * 4410) * 2);
  EXPECT_FALSE(Flag(a_done_));
  EXPECT_EQ(::GetLength(), 1000);
  EXPECT_NEAR(::GetCurrentPos(), 900, 30);
  // 100 ms after it: the first stream has finished and the second is current.
  HearTo((a.size() + 2 * 4410) * 2);
  ASSERT_TRUE(WaitFor([&] { return Flag(a_done_); })) << "the join was heard";
  EXPECT_EQ(::GetPlayerMode(), SONIDEC_MODE_PLAYING);
  EXPECT_EQ(::GetLength(), 1000);
  EXPECT_NEAR(::GetCurrentPos(), 100, 30);
  EXPECT_FALSE(Flag(b_done_));
  // To the end: the second stream's flag, and mode 2.
  HearUntil(b_done_);
  ASSERT_TRUE(Flag(b_done_));
  EXPECT_EQ(::GetPlayerMode(), SONIDEC_MODE_FINISHED);
  EXPECT_GE(heard_, (a.size() + b.size()) * 2) << "finished once its last sample was heard";

  // One device, given the first stream's samples and then the second's.
  const std::vector<int16_t> played = Played(fake_);
  EXPECT_EQ(fake_.Snapshot().opens, 1u);
  ASSERT_GE(played.size(), a.size() + b.size());
  EXPECT_TRUE(std::equal(a.begin(), a.end(), played.begin()));
  EXPECT_TRUE(std::equal(b.begin(), b.end(), played.begin() + static_cast<long>(a.size())));
  EXPECT_TRUE(std::all_of(played.begin() + static_cast<long>(a.size() + b.size()), played.end(),
                          [](int16_t v) { return v == 0; }))
      << "only the silence of the last block after them";
  ::Close();
}

// The first stream is decoded whole at once; until the device has all but the
// last 800 ms of it to play, a stream queued then still follows it sample-exact.
TEST_F(Queue, AStreamQueuedAfterTheDecodingOfTheRangeStillJoins) {
  const std::vector<int16_t> a = Decoded(a_), b = Decoded(b_);
  StartA();
  ASSERT_TRUE(WaitFor([&] { return fake_.Snapshot().blocks.size() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(::QueueNext(b_.c_str(), 0, 0, &b_done_));
  HearUntil(b_done_);
  ASSERT_TRUE(Flag(a_done_));
  ASSERT_TRUE(Flag(b_done_));
  const std::vector<int16_t> played = Played(fake_);
  ASSERT_GE(played.size(), a.size() + b.size());
  EXPECT_TRUE(std::equal(a.begin(), a.end(), played.begin()));
  EXPECT_TRUE(std::equal(b.begin(), b.end(), played.begin() + static_cast<long>(a.size())));
  ::Close();
}

TEST_F(Queue, ACancelledStreamIsNeverHeardAndStopForgetsOne) {
  const std::vector<int16_t> a = Decoded(a_);
  StartA();
  ASSERT_TRUE(::QueueNext(b_.c_str(), 0, 0, &b_done_));
  EXPECT_TRUE(::CancelNext());
  EXPECT_TRUE(::CancelNext()) << "none queued";
  // 10 ms before the end the device plays on; the flag waits for the last sample.
  HearTo((a.size() - 2 * 441) * 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(Flag(a_done_));
  EXPECT_EQ(::GetPlayerMode(), SONIDEC_MODE_PLAYING);
  HearTo(a.size() * 2);
  ASSERT_TRUE(WaitFor([&] { return Flag(a_done_); }));
  EXPECT_EQ(::GetPlayerMode(), SONIDEC_MODE_FINISHED);
  const std::vector<int16_t> played = Played(fake_);
  EXPECT_TRUE(std::all_of(played.begin() + static_cast<long>(a.size()), played.end(),
                          [](int16_t v) { return v == 0; }));

  ::Stop();
  ASSERT_EQ(::Play(0, 0, &a_done_), 0);
  ASSERT_TRUE(::QueueNext(b_.c_str(), 0, 0, &b_done_));
  ASSERT_TRUE(::Stop());
  EXPECT_TRUE(::CancelNext()) << "Stop forgot the queued stream";
  ::Close();
}

TEST_F(Queue, OnceItsDecodingHasBegunItCannotBeCancelled) {
  StartA();
  ASSERT_TRUE(::QueueNext(b_.c_str(), 0, 0, &b_done_));
  // The decoder runs ahead of the device by two blocks (1.7 s): into the second stream.
  ASSERT_TRUE(WaitFor([&] { return fake_.Snapshot().blocks.size() >= 2; }));
  EXPECT_FALSE(::CancelNext());
  EXPECT_EQ(::LastError(), SONIDEC_INCORRECT_MODE);
  ASSERT_TRUE(::Stop());
  EXPECT_FALSE(Flag(b_done_));
  ::Close();
}

// A seek while the join is not heard yet is in the stream being heard; the queued
// stream then follows the end of that stream again.
TEST_F(Queue, ASeekBeforeTheJoinIsHeardIsInTheStreamHeard) {
  const std::vector<int16_t> b = Decoded(b_);
  StartA();
  ASSERT_TRUE(::QueueNext(b_.c_str(), 0, 0, &b_done_));
  ASSERT_TRUE(WaitFor([&] { return fake_.Snapshot().blocks.size() >= 2; }));
  ASSERT_TRUE(::Seek(200));
  ASSERT_TRUE(WaitFor([&] { return fake_.Snapshot().resets > 0 && ::GetCurrentPos() < 300; }));
  EXPECT_EQ(::GetLength(), 1000);
  HearUntil(b_done_);
  EXPECT_TRUE(Flag(a_done_));
  ASSERT_TRUE(Flag(b_done_));
  // The second stream whole at the end, after the rest of the first (the silence
  // after each end aside).
  std::vector<int16_t> played = Played(fake_), expected = b;
  while (!played.empty() && played.back() == 0) played.pop_back();
  while (!expected.empty() && expected.back() == 0) expected.pop_back();
  ASSERT_GE(played.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                         played.end() - static_cast<long>(expected.size())));
  ::Close();
}

TEST_F(Queue, RefusesWhatCannotJoin) {
  const std::string lsf = Mp3("lsf", 0.5, 22050), mono = Mp3("mono", 0.5, 44100, 1);
  const std::string missing = TempDir() + "/missing.mp3";
  ASSERT_FALSE(lsf.empty() || mono.empty());
  ASSERT_TRUE(OpenFile(a_));
  EXPECT_FALSE(::QueueNext(b_.c_str(), 0, 0, &b_done_)) << "nothing plays";
  EXPECT_EQ(::LastError(), SONIDEC_INCORRECT_MODE);
  ASSERT_EQ(::Play(0, 0, &a_done_), 0);
  struct Case {
    const std::string* file;
    int32_t error;
  };
  for (Case c : {Case{&lsf, SONIDEC_FORMAT_DIFFERS}, Case{&mono, SONIDEC_FORMAT_DIFFERS},
                 Case{&missing, SONIDEC_STREAM_ERROR}}) {
    SCOPED_TRACE(*c.file);
    EXPECT_FALSE(::QueueNext(c.file->c_str(), 0, 0, &b_done_));
    EXPECT_EQ(::LastError(), c.error);
  }
  ASSERT_TRUE(::Stop());

  // To a WAV file there is no device to join on.
  const std::string wave = TempDir() + "/queue.wav";
  ::SetOutputDevice(SONIDEC_OUTPUT_WAVE_FILE, wave.c_str());
  ASSERT_EQ(::Play(0, 0, &a_done_), 0);
  ::Pause(false);
  EXPECT_FALSE(::QueueNext(b_.c_str(), 0, 0, &b_done_));
  EXPECT_EQ(::LastError(), SONIDEC_INCORRECT_MODE);
  ASSERT_TRUE(::Stop());

  // Once the decoding of the range has ended, it is too late.
  ::SetOutputDevice(SONIDEC_OUTPUT_DEVICE, nullptr);
  ASSERT_EQ(::Play(500, 700, &a_done_), 0);
  ASSERT_TRUE(WaitFor([&] { return fake_.Snapshot().queued > 0; }));
  EXPECT_FALSE(::QueueNext(b_.c_str(), 0, 0, &b_done_));
  EXPECT_EQ(::LastError(), SONIDEC_INCORRECT_MODE);
  ::Close();
}

}  // namespace
