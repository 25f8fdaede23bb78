// The song player goes on by itself with the song made ready: MPEG songs are
// joined on the decoder's stream (the scripted library's QueueNext), other
// songs are opened ahead and started at the end, and what was made ready is
// replaced, held or dropped as the calls ask.
#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "mci_fake.h"
#include "orfeola_player.h"
#include "test_support.h"
#include "window_messages.h"

using namespace platform;

namespace {

class NextSongTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.wav", "e.wav"})
      std::ofstream(Path(name)) << "x";
    player = std::make_unique<OrfeolaPlayer>(&parent, FAKE_SONIDEC);
  }
  std::string Path(const char* name) { return test::FixtureDir() + "/" + name; }
  SongsListItem Song(const char* name, uint8_t repeat = 0) {
    return SongsListItem(name, Path(name), repeat);
  }
  std::string Log() { return fake.Log(); }
  // Whether the log holds call.
  bool Logged(const std::string& call) { return Log().find(call) != std::string::npos; }
  bool WaitFor(uint32_t message, int count) {
    return test::WaitUntil([&] { return parent.Count(message) >= count; }, 2000);
  }

  test::FakeLibrary fake{FAKE_SONIDEC};
  FakeMciDriver mci;
  test::MessageLog parent;
  std::unique_ptr<OrfeolaPlayer> player;
};

TEST_F(NextSongTest, MpegSongsOfOneFormatJoinOnTheStreamRepeatsIncluded) {
  const SongsListItem a = Song("a.mp3", 1), b = Song("b.mp3");
  player->Play(a);
  // The repeat is queued at once; the song made ready waits for it.
  EXPECT_TRUE(Logged("QueueNext(" + Path("a.mp3") + ")"));
  player->PrepareNext(&b);
  EXPECT_FALSE(Logged("QueueNext(" + Path("b.mp3") + ")"));

  fake.ClearLog();
  fake.Finish();  // the first play heard to its end: the repeat goes on
  ASSERT_TRUE(test::WaitUntil([&] { return Logged("QueueNext(" + Path("b.mp3") + ")"); }, 2000));
  EXPECT_EQ(parent.Count(WM_SONGCHANGED), 0) << "a repeat is no new song";
  EXPECT_EQ(player->GetCurrentSong().RepeatCount, 0);

  fake.ClearLog();
  fake.Finish();
  ASSERT_TRUE(WaitFor(WM_SONGCHANGED, 1));
  EXPECT_EQ(player->StartedKey(), &b);
  EXPECT_EQ(player->GetCurrentSong().Title, "b.mp3");
  EXPECT_TRUE(player->Playing());
  // Not one call that would stop, reopen or restart the stream at the join.
  for (const char* call : {"Stop", "Close", "Open(", "Play(", "Restart"})
    EXPECT_FALSE(Logged(call)) << call << " in " << Log();

  fake.Finish();  // nothing was made ready after b
  ASSERT_TRUE(WaitFor(WM_SONGENDED, 1));
  EXPECT_FALSE(player->Playing());
  EXPECT_EQ(parent.Count(WM_SONGCHANGED), 1);
}

TEST_F(NextSongTest, TheSongMadeReadyIsReplacedOrHeldOnItsWay) {
  const SongsListItem a = Song("a.mp3"), b = Song("b.mp3"), c = Song("c.mp3");
  player->Play(a);
  player->PrepareNext(&b);
  fake.ClearLog();
  player->PrepareNext(&b);  // the same song again changes nothing
  EXPECT_EQ(Log(), "");
  player->PrepareNext(&c);
  EXPECT_EQ(Log(), "CancelNext;QueueNext(" + Path("c.mp3") + ");");

  // Once the queued song is being decoded it cannot be taken back: it plays,
  // and the player says which one it started.
  fake.SetQueueing(false, true);
  fake.ClearLog();
  player->PrepareNext(&b);
  EXPECT_EQ(Log(), "CancelNext;");
  fake.Finish();
  ASSERT_TRUE(WaitFor(WM_SONGCHANGED, 1));
  EXPECT_EQ(player->StartedKey(), &c);
  EXPECT_EQ(player->GetCurrentSong().Title, "c.mp3");

  // Stop drops what was queued: nothing of it is heard, nothing is reported.
  fake.SetQueueing(false, false);
  player->PrepareNext(&b);
  fake.ClearLog();
  player->Stop();
  EXPECT_EQ(Log(), "Stop;Close;");
  fake.Finish();
  test::RunEvents(150);
  EXPECT_EQ(parent.Count(WM_SONGCHANGED), 1);
  EXPECT_EQ(parent.Count(WM_SONGENDED), 0);
}

TEST_F(NextSongTest, OtherChangesStartTheSongMadeReadyAtTheEnd) {
  struct Case {
    const char* current;
    const char* next;
    bool formatDiffers;
  };
  for (const Case& c : {Case{"a.mp3", "d.wav", false}, Case{"d.wav", "a.mp3", false},
                        Case{"d.wav", "e.wav", false}, Case{"a.mp3", "b.mp3", true}}) {
    SCOPED_TRACE(std::string(c.current) + " -> " + c.next);
    parent.entries.clear();
    mci.calls.clear();
    fake.SetQueueing(c.formatDiffers, false);
    const SongsListItem current = Song(c.current), next = Song(c.next);
    const bool currentMpeg = current.GetSongType() == MpegAudio;
    const bool nextMpeg = next.GetSongType() == MpegAudio;
    player->Play(current);
    fake.ClearLog();
    player->PrepareNext(&next);
    // Opened ahead (an MCI device, or the decoder's stream while an MCI song
    // plays), but nothing of it is heard before the current song ends.
    if (!nextMpeg) {
      EXPECT_EQ(mci.CallsOf(MCI_OPEN).back().element, Path(c.next));
    } else if (!currentMpeg) {
      EXPECT_TRUE(Logged("Open(" + Path(c.next) + ")"));
    }
    const size_t plays = mci.CallsOf(MCI_PLAY).size();
    EXPECT_FALSE(Logged("Play("));
    test::RunEvents(60);
    EXPECT_EQ(mci.CallsOf(MCI_PLAY).size(), plays);

    fake.ClearLog();
    if (currentMpeg)
      fake.Finish();
    else
      ASSERT_TRUE(mci.FinishPlay());
    ASSERT_TRUE(WaitFor(WM_SONGCHANGED, 1));
    EXPECT_EQ(parent.Count(WM_SONGENDED), 0);
    if (nextMpeg) {
      EXPECT_TRUE(Logged("Play(0,0)"));
    } else {
      EXPECT_EQ(mci.CallsOf(MCI_PLAY).size(), plays + 1);
    }
    EXPECT_EQ(player->GetCurrentSong().Title, c.next);
    player->Stop();
    EXPECT_TRUE(mci.open_devices.empty());
  }
}

TEST_F(NextSongTest, AConversionQueuesNothingAndVolumeReachesEveryEngine) {
  const SongsListItem a = Song("a.mp3"), b = Song("b.mp3");
  player->Play(a, (test::FixtureDir() + "/out.wav").c_str());
  player->PrepareNext(&b);
  EXPECT_FALSE(Logged("QueueNext"));
  player->Stop();

  mci.volumes.clear();
  for (const auto& [asked, percent, word] :
       {std::tuple{40, 40, 0x66666666u}, std::tuple{150, 100, 0xFFFFFFFFu},
        std::tuple{-5, 0, 0u}}) {
    SCOPED_TRACE(asked);
    player->SetVolume(asked);
    EXPECT_EQ(player->Volume(), percent);
    EXPECT_EQ(fake.Volume(), percent);
    ASSERT_EQ(mci.volumes.size(), 3u);  // wave, MIDI and auxiliary levels
    for (const auto& [kind, volume] : mci.volumes) EXPECT_EQ(volume, word);
    mci.volumes.clear();
  }
}

}  // namespace
