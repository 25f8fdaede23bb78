// MAPlayer against the scripted decoder library: binding, the error texts and
// the state rules around the library's calls.
#include <gtest/gtest.h>

#include <string>

#include "app_error.h"
#include "maplayer.h"
#include "test_support.h"

namespace {

using test::ErrorOf;

class MAPlayerTest : public testing::Test {
 protected:
  test::FakeLibrary fake{FAKE_SONIDEC};
  std::string Log() { return fake.Log(); }
};

TEST_F(MAPlayerTest, BindingFailuresLeaveNoLibraryAndSayWhy) {
  struct Case {
    const char* library;
    std::function<void(test::FakeLibrary&)> script;
    std::string error;
  };
  const Case cases[] = {
      {"/nonexistent/SONIDEC.DLL", nullptr, "Unable to load module /nonexistent/SONIDEC.DLL"},
      {FAKE_SONIDEC_NO_SEEK, nullptr, "Invalid MPEG Library!"},
      {FAKE_SONIDEC, [](test::FakeLibrary& f) { f.SetInit(false, 3); }, "Input stream error"},
      {FAKE_SONIDEC, [](test::FakeLibrary& f) { f.SetInit(false, 0); },
       "MPEG Initialization Error!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    fake.Reset();
    if (c.script) c.script(fake);
    EXPECT_EQ(ErrorOf([&] { MAPlayer player(c.library); }), c.error);
  }
  // The library without GetStereoMode binds: that export is not looked up.
  EXPECT_EQ(ErrorOf([] { MAPlayer player(FAKE_SONIDEC_NO_STEREO); }), "(no error)");
}

TEST_F(MAPlayerTest, SonidecDllIsLookedForBesideTheProgram) {
  const std::vector<std::string> names = platform::ModuleCandidates("SONIDEC.DLL");
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0].substr(names[0].rfind('/') + 1), "libsonidec.so");
  EXPECT_NE(names[1].find("/lib/orfeola/libsonidec.so"), std::string::npos);
}

TEST_F(MAPlayerTest, ErrorCodesMapToTheirTexts) {
  const std::pair<int32_t, const char*> cases[] = {
      {1, "Internal decoder error"},
      {2, "Incorrect mode"},
      {3, "Input stream error"},
      {4, "Input stream is non-seekable"},
      {5, "Output device failure"},
      {6, "Error performing MPEG operation!"},
      {7, "Error performing MPEG operation!"},
  };
  MAPlayer player(FAKE_SONIDEC);
  for (const auto& [code, text] : cases) {
    SCOPED_TRACE(code);
    fake.SetError("Open", code);
    EXPECT_EQ(ErrorOf([&] { player.Open("a.mp3", false); }), text);
    EXPECT_FALSE(player.Opened);
  }
  fake.SetError("Open", 0);
  EXPECT_EQ(player.LastErrorText(), nullptr);
  // The error is read once: LastError clears it.
  fake.SetError("GetLayer", 4);
  EXPECT_EQ(ErrorOf([&] { player.GetLayer(); }), "Input stream is non-seekable");
  EXPECT_EQ(player.LastErrorText(), nullptr);
}

TEST_F(MAPlayerTest, StartCallsInOrderAndSecondPlayChangesNothing) {
  MAPlayer player(FAKE_SONIDEC);
  fake.ClearLog();
  player.Open("song.mp3", false);
  EXPECT_EQ(Log(), "Open(song.mp3);GetLength;");
  EXPECT_EQ(player.Length, 3000);
  EXPECT_EQ(player.PlayCount, 1);
  fake.ClearLog();
  player.Play(0, 0, "out.wav");
  EXPECT_EQ(Log(), "SetPriority(0);SetOutputDevice(2,out.wav);Play(0,0);");
  EXPECT_TRUE(player.Playing);
  EXPECT_FALSE(player.Finished);
  fake.ClearLog();
  player.Play(0, 0, nullptr);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(player.PlayCount, 2);
}

TEST_F(MAPlayerTest, PlayOnAPausedStreamResumesAndIgnoresTheRange) {
  MAPlayer player(FAKE_SONIDEC);
  player.PlayFile("song.mp3", 0, 0, nullptr);
  player.Pause(true);
  EXPECT_TRUE(player.Paused);
  fake.ClearLog();
  player.Play(500, 900, "other.wav");
  EXPECT_EQ(Log(), "Pause(1);");
  EXPECT_FALSE(player.Paused);
}

TEST_F(MAPlayerTest, TheEndIsAcknowledgedOnceAndAReplayRestarts) {
  MAPlayer player(FAKE_SONIDEC);
  player.PlayFile("song.mp3", 0, 0, nullptr);
  EXPECT_TRUE(player.IsPlaying());
  fake.Finish();
  fake.ClearLog();
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(Log(), "ResetPlayerMode;");
  EXPECT_FALSE(player.Playing);
  // Stopping what has ended is a mode error.
  EXPECT_EQ(ErrorOf([&] { player.Stop(); }), "Incorrect mode");
  fake.ClearLog();
  player.Play(0, 0, nullptr);
  EXPECT_EQ(Log(), "Restart;");
  EXPECT_TRUE(player.Playing);
  EXPECT_EQ(player.PlayCount, 3);
}

TEST_F(MAPlayerTest, ModeRulesOfPauseStopAndOpen) {
  MAPlayer player(FAKE_SONIDEC);
  EXPECT_EQ(ErrorOf([&] { player.Play(0, 0, nullptr); }), "MPEG stream is not opened!");
  EXPECT_EQ(ErrorOf([&] { player.Restart(); }), "MPEG stream is not opened!");
  EXPECT_EQ(ErrorOf([&] { player.Pause(true); }), "Incorrect mode");
  EXPECT_EQ(ErrorOf([&] { player.Pause(false); }), "(no error)");
  EXPECT_EQ(ErrorOf([&] { player.Stop(); }), "Incorrect mode");

  player.PlayFile("song.mp3", 0, 0, nullptr);
  fake.ClearLog();
  EXPECT_EQ(ErrorOf([&] { player.Open("", false); }), "Cannot play non-specified stream");
  EXPECT_EQ(Log(), "Close;");
  EXPECT_FALSE(player.Opened);
  EXPECT_EQ(player.PlayCount, 0);

  // A failed first start leaves the next Play a full first start.
  player.Open("song.mp3", false);
  fake.SetError("Play", 5);
  EXPECT_EQ(ErrorOf([&] { player.Play(0, 0, nullptr); }), "Output device failure");
  EXPECT_FALSE(player.Playing);
  EXPECT_EQ(player.PlayCount, 1);
  fake.SetError("Play", 0);
  fake.ClearLog();
  player.Play(0, 0, nullptr);
  EXPECT_EQ(Log(), "SetPriority(0);SetOutputDevice(0,null);Play(0,0);");
  fake.ClearLog();
  player.Stop();
  EXPECT_EQ(Log(), "Stop;");
  EXPECT_TRUE(player.Finished);
}

TEST_F(MAPlayerTest, PlayerModeAndPriorityMapping) {
  MAPlayer player(FAKE_SONIDEC);
  const std::pair<int32_t, int32_t> modes[] = {{0, 0}, {4, 4}, {9, 1}, {5, 1}};
  for (const auto& [library, seen] : modes) {
    fake.SetMode(library);
    EXPECT_EQ(player.GetPlayerMode(), seen) << library;
  }
  const std::pair<int32_t, int32_t> levels[] = {{0, -15}, {1, -2}, {2, -1}, {3, 0},
                                                {4, 1},   {5, 2},  {6, 15}, {7, 0}};
  for (const auto& [level, priority] : levels) {
    player.SetPriorityLevel(level);
    EXPECT_EQ(player.Priority, priority) << level;
    EXPECT_EQ(player.GetPriorityLevel(), level == 7 ? 3 : level);
  }
  fake.ClearLog();
  player.SetPriorityLevel(6);
  EXPECT_EQ(Log(), "SetPriority(15);");
}

TEST_F(MAPlayerTest, UnbindingClosesTheStreamAndRetriesDeinitOnce) {
  {
    MAPlayer player(FAKE_SONIDEC);
    player.PlayFile("song.mp3", 0, 0, nullptr);
    fake.SetDeinitFalse(5);
    fake.ClearLog();
  }
  EXPECT_EQ(Log(), "Close;deinit;deinit;");
  MAPlayer player(FAKE_SONIDEC);
  player.Unbind();
  EXPECT_EQ(player.Library, nullptr);
  EXPECT_EQ(ErrorOf([&] { player.GetLength(); }), "MPEG library not loaded");
  EXPECT_STREQ(player.LastErrorText(), "MPEG library not loaded");
}

}  // namespace
