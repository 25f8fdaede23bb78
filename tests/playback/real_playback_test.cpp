// The song player with the real decoder library and real GStreamer devices,
// headless: MPEG audio on SDL's dummy driver, everything else on paced fake
// sinks. The end of a song is noticed, repeats play, pause, resume and seek work.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "orfeola_player.h"
#include "test_support.h"
#include "window_messages.h"

using namespace platform;

namespace {

class RealPlayback : public testing::Test {
 protected:
  void SetUp() override { player = std::make_unique<OrfeolaPlayer>(&parent, SONIDEC_LIBRARY); }
  bool WaitEnded(int count, int timeout_ms) {
    return test::WaitUntil([&] { return parent.Count(WM_SONGENDED) >= count; }, timeout_ms);
  }
  test::MessageLog parent;
  std::unique_ptr<OrfeolaPlayer> player;
};

struct SongKind {
  const char* fixture;
  int length_ms;  // expected within 10%; 0: not checked
};

class EveryKind : public RealPlayback, public testing::WithParamInterface<SongKind> {};

TEST_P(EveryKind, PlaysToItsNoticedEnd) {
  const std::string file = test::Fixture(GetParam().fixture);
  if (file.empty()) GTEST_SKIP() << "the tool that makes " << GetParam().fixture << " failed";
  player->Play(SongsListItem("Song", file, 0));
  ASSERT_TRUE(player->Playing());
  if (GetParam().length_ms > 0) {
    EXPECT_NEAR(player->Length, GetParam().length_ms, GetParam().length_ms / 10);
  }
  ASSERT_TRUE(WaitEnded(1, 15000));
  EXPECT_FALSE(player->Playing());
  test::RunEvents(100);
  EXPECT_EQ(parent.Count(WM_SONGENDED), 1) << "one end per song";
}

INSTANTIATE_TEST_SUITE_P(RealPlayback, EveryKind,
                         testing::Values(SongKind{"tone.mp3", 1000}, SongKind{"tone.mp2", 1000},
                                         SongKind{"tone.mp1", 1000}, SongKind{"tone.wav", 1000},
                                         SongKind{"tune.mid", 500}, SongKind{"tune.mod", 960},
                                         SongKind{"clip.mpg", 1000}, SongKind{"tone.flac", 1000},
                                         SongKind{"tone.ogg", 1000}, SongKind{"tone.opus", 1000},
                                         SongKind{"tone.m4a", 1000}, SongKind{"tone.wma", 1000},
                                         SongKind{"tone.wv", 1000}, SongKind{"tone.mka", 1000},
                                         SongKind{"tone.weba", 1000}),
                         [](const testing::TestParamInfo<SongKind>& kind) {
                           std::string name = kind.param.fixture;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

TEST_F(RealPlayback, RepeatCountTwoPlaysThreeTimesAndEndsOnce) {
  for (const char* name : {"short.mp3", "short.wav"}) {
    SCOPED_TRACE(name);
    parent.entries.clear();
    SongsListItem entry("Short", test::Fixture(name), 2);
    QElapsedTimer clock;
    clock.start();
    player->Play(entry);
    ASSERT_TRUE(WaitEnded(1, 10000));
    // Three plays of 0.3 s each.
    EXPECT_GE(clock.elapsed(), 800);
    test::RunEvents(300);
    EXPECT_EQ(parent.Count(WM_SONGENDED), 1);
    EXPECT_EQ(entry.RepeatCount, 2);
    EXPECT_EQ(player->GetCurrentSong().RepeatCount, 0);
  }
}

TEST_F(RealPlayback, PauseResumeAndClampedSeeksOfBothEngines) {
  // The compressed formats are songs of no type of their own (UnknownType),
  // opened by MCI from their extension.
  for (const char* name :
       {"song128.mp3", "long.wav", "long.flac", "long.ogg", "long.opus", "long.m4a"}) {
    SCOPED_TRACE(name);
    const std::string file = test::Fixture(name);
    ASSERT_FALSE(file.empty());
    player->Play(SongsListItem("Song", file, 0));
    const int32_t length = player->Length;
    EXPECT_TRUE(player->IsSeekable());
    test::RunEvents(300);
    EXPECT_GT(player->GetPosition(), 100);

    player->Pause();
    test::RunEvents(1000);
    const int32_t paused_at = player->GetPosition();
    test::RunEvents(300);
    EXPECT_EQ(player->GetPosition(), paused_at);

    // A seek while paused leaves the song playing, heard from the target on.
    const auto near = [&](int32_t ms) {
      return test::WaitUntil(
          [&] { return player->GetPosition() >= ms && player->GetPosition() < ms + 1500; }, 2000);
    };
    player->Seek(length / 2);
    EXPECT_FALSE(player->Paused());
    EXPECT_TRUE(near(length / 2)) << player->GetPosition();
    const int32_t after_seek = player->GetPosition();
    EXPECT_TRUE(test::WaitUntil([&] { return player->GetPosition() > after_seek; }, 3000));
    player->Seek(-5000);
    EXPECT_TRUE(near(0)) << player->GetPosition();
    player->Seek(length + 60000);
    ASSERT_TRUE(WaitEnded(1, 3000));
    parent.entries.clear();
  }
}

TEST_F(RealPlayback, MpegSongConvertsIntoAWaveFile) {
  const std::string target = test::FixtureDir() + "/converted.wav";
  std::filesystem::remove(target);
  player->Play(SongsListItem("Tone", test::Fixture("tone.mp3"), 0), target.c_str());
  ASSERT_TRUE(WaitEnded(1, 10000));
  std::ifstream in(target, std::ios::binary);
  char riff[12] = {};
  in.read(riff, sizeof riff);
  EXPECT_EQ(std::string(riff, 4), "RIFF");
  EXPECT_EQ(std::string(riff + 8, 4), "WAVE");
  // About one second of 16-bit stereo at 44.1 kHz.
  EXPECT_NEAR(static_cast<double>(std::filesystem::file_size(target)), 176400.0, 20000.0);
}

}  // namespace
