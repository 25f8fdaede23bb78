// The song player against the scripted MCI driver and the scripted decoder
// library: engine choice, CD-track arithmetic, repeats, the end of a song and
// the messages to the parent.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app_error.h"
#include "mci_fake.h"
#include "orfeola_player.h"
#include "test_support.h"
#include "window_messages.h"

using namespace platform;

namespace {

using test::ErrorOf;

class OrfeolaPlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"song.wav", "song.mp3", "song.mid"})
      std::ofstream(test::FixtureDir() + "/" + name) << "x";
    player = std::make_unique<OrfeolaPlayer>(&parent, FAKE_SONIDEC);
  }
  std::string Path(const char* name) { return test::FixtureDir() + "/" + name; }
  std::vector<FakeMciDriver::Call> Plays() { return mci.CallsOf(MCI_PLAY); }

  test::FakeLibrary fake{FAKE_SONIDEC};
  FakeMciDriver mci;
  test::MessageLog parent;
  std::unique_ptr<OrfeolaPlayer> player;
};

TEST_F(OrfeolaPlayerTest, CdTrackPlaysToItsExactEndAndPositionsDropFrames) {
  mci.track_lengths[7] = MCI_MAKE_MSF(3, 25, 40);
  SongsListItem track("Track 7", "/media/cdrom/Track07.cda", 0);
  player->Play(track);
  EXPECT_TRUE(player->Playing());
  EXPECT_EQ(player->Length, 205000);
  EXPECT_EQ(player->GetCdTrack(), 7);
  const auto opens = mci.CallsOf(MCI_OPEN);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].type, "cdaudio");
  EXPECT_EQ(opens[0].flags, MCI_OPEN_TYPE);
  const auto sets = mci.CallsOf(MCI_SET);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].time_format, MCI_FORMAT_MSF);
  EXPECT_EQ(sets[1].time_format, MCI_FORMAT_TMSF);
  ASSERT_EQ(Plays().size(), 1u);
  EXPECT_EQ(Plays()[0].flags, MCI_NOTIFY | MCI_FROM | MCI_TO);
  EXPECT_EQ(Plays()[0].from, MCI_MAKE_TMSF(7, 0, 0, 0));
  EXPECT_EQ(Plays()[0].to, MCI_MAKE_TMSF(7, 3, 25, 40));

  mci.position = MCI_MAKE_TMSF(7, 1, 2, 50);
  EXPECT_EQ(player->GetPosition(), 62000);
  EXPECT_TRUE(player->IsSeekable());

  // Seeks are clamped to the track and go in TMSF; each leaves the track playing to its end.
  const std::pair<int32_t, uint32_t> seeks[] = {{-5000, MCI_MAKE_TMSF(7, 0, 0, 0)},
                                                {999999, MCI_MAKE_TMSF(7, 3, 25, 0)},
                                                {62500, MCI_MAKE_TMSF(7, 1, 2, 0)}};
  for (const auto& [ms, tmsf] : seeks) {
    SCOPED_TRACE(ms);
    mci.calls.clear();
    player->Seek(ms);
    ASSERT_EQ(mci.CallsOf(MCI_SEEK).size(), 1u);
    EXPECT_EQ(mci.CallsOf(MCI_SEEK)[0].to, tmsf);
    EXPECT_EQ(mci.CallsOf(MCI_SEEK)[0].flags, MCI_TO | MCI_WAIT);
    ASSERT_EQ(Plays().size(), 1u);
    EXPECT_EQ(Plays()[0].flags, MCI_NOTIFY | MCI_TO);
    EXPECT_EQ(Plays()[0].to, MCI_MAKE_TMSF(7, 3, 25, 40));
    EXPECT_FALSE(player->Paused());
  }
}

TEST_F(OrfeolaPlayerTest, RepeatCountTwoPlaysThreeTimesAndEndsOnce) {
  mci.length = 1000;
  SongsListItem entry("Song", Path("song.wav"), 2);
  player->Play(entry);
  for (int play = 1; play <= 3; ++play) {
    SCOPED_TRACE(play);
    // Each repeat's device is opened while the play before it is heard.
    EXPECT_EQ(static_cast<int>(mci.CallsOf(MCI_OPEN).size()), std::min(play + 1, 3));
    EXPECT_EQ(static_cast<int>(Plays().size()), play);
    EXPECT_EQ(parent.Count(WM_SONGENDED), 0);
    ASSERT_TRUE(mci.FinishPlay());
    test::RunEvents(30);
  }
  EXPECT_TRUE(test::WaitUntil([&] { return parent.Count(WM_SONGENDED) == 1; }, 1000));
  test::RunEvents(50);
  EXPECT_EQ(parent.Count(WM_SONGENDED), 1);
  EXPECT_EQ(mci.CallsOf(MCI_OPEN).size(), 3u);
  EXPECT_FALSE(player->Playing());
  EXPECT_EQ(entry.RepeatCount, 2);
  EXPECT_TRUE(mci.open_devices.empty());
}

TEST_F(OrfeolaPlayerTest, OnlyTheSuccessfulEndOfTheCurrentDeviceCounts) {
  player->Play(SongsListItem("Song", Path("song.wav"), 0));
  const MCIDEVICEID device = *mci.open_devices.begin();
  for (uint32_t code : {MCI_NOTIFY_SUPERSEDED, MCI_NOTIFY_ABORTED, MCI_NOTIFY_FAILURE})
    PostMessage(player.get(), MM_MCINOTIFY, code, static_cast<LPARAM>(device));
  // A notification from a device that an earlier song had open.
  PostMessage(player.get(), MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(device + 9));
  test::RunEvents(50);
  EXPECT_TRUE(player->Playing());
  EXPECT_EQ(parent.Count(WM_SONGENDED), 0);
  PostMessage(player.get(), MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(device));
  EXPECT_TRUE(test::WaitUntil([&] { return parent.Count(WM_SONGENDED) == 1; }, 1000));
}

TEST_F(OrfeolaPlayerTest, MissingSongIsAnErrorBeforeAnyEngineIsTouched) {
  EXPECT_EQ(ErrorOf([&] { player->Play(SongsListItem("Lost Tune", Path("lost.wav"), 0)); }),
            "The song, Lost Tune does not exist!");
  EXPECT_TRUE(mci.calls.empty());
  EXPECT_FALSE(player->Playing());
  EXPECT_EQ(player->GetPosition(), 0);
  EXPECT_FALSE(player->IsSeekable());
}

TEST_F(OrfeolaPlayerTest, PlayWhilePlayingChangesNothingAndPauseThenSeekPlays) {
  mci.length = 8000;
  player->Play(SongsListItem("Song", Path("song.wav"), 0));
  EXPECT_EQ(player->Length, 8000);
  mci.calls.clear();
  player->Play(SongsListItem("Other", Path("song.mid"), 0));
  EXPECT_TRUE(mci.calls.empty());

  player->Pause();
  EXPECT_TRUE(player->Paused());
  EXPECT_EQ(mci.calls.back().command, MCI_PAUSE);
  EXPECT_EQ(mci.calls.back().flags, MCI_WAIT);
  mci.calls.clear();
  player->Seek(9000);
  EXPECT_EQ(mci.CallsOf(MCI_SEEK).at(0).to, 8000u);
  EXPECT_EQ(mci.CallsOf(MCI_SET).at(0).time_format, MCI_FORMAT_MILLISECONDS);
  EXPECT_EQ(Plays().at(0).flags, MCI_NOTIFY);
  EXPECT_FALSE(player->Paused());
  EXPECT_EQ(player->GetCdTrack(), -1);

  // Play on a paused song resumes it.
  player->Pause();
  mci.calls.clear();
  player->Play(SongsListItem("Other", Path("song.mid"), 0));
  EXPECT_EQ(Plays().size(), 1u);
  EXPECT_TRUE(mci.CallsOf(MCI_OPEN).empty());
  EXPECT_FALSE(player->Paused());
}

TEST_F(OrfeolaPlayerTest, AFailedReplayReachesTheParentAsShowError) {
  player->Play(SongsListItem("Song", Path("song.wav"), 1));
  mci.errors[MCI_PLAY] = MCIERR_INVALID_FILE;
  ASSERT_TRUE(mci.FinishPlay());
  ASSERT_TRUE(test::WaitUntil([&] { return parent.Count(WM_SHOWERROR) == 1; }, 1000));
  char text[256];
  mciGetErrorStringA(MCIERR_INVALID_FILE, text, sizeof text);
  EXPECT_EQ(parent.entries.back().text, text);
  EXPECT_EQ(parent.Count(WM_SONGENDED), 0);
  EXPECT_FALSE(player->Playing());
}

TEST_F(OrfeolaPlayerTest, MpegSongEndIsNoticedAndItsReplayGoesToTheDevice) {
  SongsListItem entry("Song", Path("song.mp3"), 1);
  fake.ClearLog();
  player->Play(entry, "/tmp/out.wav");
  EXPECT_TRUE(mci.calls.empty());
  EXPECT_EQ(std::string(fake.Log()),
            "Open(" + Path("song.mp3") +
                ");GetLength;GetLength;SetPriority(0);SetOutputDevice(2,/tmp/out.wav);Play(0,0);");
  EXPECT_EQ(player->Length, 3000);
  EXPECT_TRUE(player->IsSeekable());
  EXPECT_EQ(player->GetCdTrack(), -1);
  fake.SetPosition(1234);
  EXPECT_EQ(player->GetPosition(), 1234);

  fake.ClearLog();
  player->Pause();
  player->Seek(-5000);
  // A seek pauses, seeks and resumes: the library flips the mode at once.
  EXPECT_EQ(std::string(fake.Log()), "Pause(0);Seek(0);Pause(1);");
  EXPECT_TRUE(player->Playing());
  EXPECT_FALSE(player->Paused());
  // While it plays, the decoder repositions without a pause.
  fake.ClearLog();
  player->Seek(99999);
  EXPECT_EQ(std::string(fake.Log()), "Seek(3000);");

  fake.ClearLog();
  fake.Finish();
  ASSERT_TRUE(test::WaitUntil(
      [&] { return std::string(fake.Log()).find("Play(0,0)") != std::string::npos; }, 1000));
  EXPECT_NE(std::string(fake.Log()).find("SetOutputDevice(0,null)"), std::string::npos);
  EXPECT_EQ(parent.Count(WM_SONGENDED), 0);
  fake.Finish();
  EXPECT_TRUE(test::WaitUntil([&] { return parent.Count(WM_SONGENDED) == 1; }, 1000));
  test::RunEvents(150);
  EXPECT_EQ(parent.Count(WM_SONGENDED), 1);
  EXPECT_FALSE(player->Playing());
}

TEST_F(OrfeolaPlayerTest, StopClosesTheEngineInUse) {
  player->Play(SongsListItem("Song", Path("song.mp3"), 0));
  fake.ClearLog();
  player->Stop();
  EXPECT_EQ(std::string(fake.Log()), "Stop;Close;");
  EXPECT_FALSE(player->Playing());
  player->Play(SongsListItem("Song", Path("song.wav"), 0));
  mci.mode = MCI_MODE_PLAY;
  mci.calls.clear();
  player->Stop();
  ASSERT_EQ(mci.calls.size(), 3u);
  EXPECT_EQ(mci.calls[1].command, MCI_STOP);
  EXPECT_EQ(mci.calls[2].command, MCI_CLOSE);
}

TEST(OrfeolaPlayerSetup, AMissingLibraryFailsTheSetUp) {
  QWidget parent;
  try {
    OrfeolaPlayer player(&parent, "/nonexistent/SONIDEC.DLL");
    FAIL() << "no error raised";
  } catch (const AppError& error) {
    EXPECT_STREQ(error.Message(), "Unable to load module /nonexistent/SONIDEC.DLL");
  }
}

}  // namespace
