// TMMPlayer and ZOLVMMPlayer against the scripted MCI driver: the commands,
// flags and parameter blocks each operation sends, and how failures are reported.
#include <gtest/gtest.h>

#include <functional>

#include "app_error.h"
#include "mci_fake.h"
#include "tmmplayer.h"
#include "zolvmmplayer.h"

using namespace platform;

namespace {

// Records the captions instead of showing boxes.
class RecordingPlayer : public TMMPlayer {
 public:
  using TMMPlayer::TMMPlayer;
  std::vector<std::string> captions;
  void ReportError(const char* caption) override {
    captions.push_back(caption);
    TMMPlayer::ReportError(caption);
  }
  std::vector<std::pair<MCIDEVICEID, DWORD_PTR>> yields;
  uint32_t OnYield(MCIDEVICEID device, DWORD_PTR data) override {
    yields.emplace_back(device, data);
    return 0;
  }
};

class TMMPlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ =
        TMMPlayer::SetErrorBox([this](HWND, const std::string& text, const std::string& caption) {
          boxes.push_back(caption + ": " + text);
        });
  }
  void TearDown() override { TMMPlayer::SetErrorBox(previous_); }
  FakeMciDriver mci;
  std::vector<std::string> boxes;
  TMMPlayer::ErrorBox previous_;
};

struct OperationCase {
  const char* name;
  uint32_t command;
  const char* caption;
  std::function<MCIERROR(TMMPlayer&)> call;
};

const std::vector<OperationCase>& NeedOpenOperations() {
  static const std::vector<OperationCase> cases = {
      {"Close", MCI_CLOSE, "MCI Close Error", [](TMMPlayer& p) { return p.Close(); }},
      {"Play", MCI_PLAY, "MCI Play Error", [](TMMPlayer& p) { return p.Play(0); }},
      {"PlayRange", MCI_PLAY, "MCI Play Error",
       [](TMMPlayer& p) { return p.PlayRange(1, 2, 0, false); }},
      {"Stop", MCI_STOP, "MCI Stop Error", [](TMMPlayer& p) { return p.Stop(); }},
      {"Pause", MCI_PAUSE, "MCI Pause Error", [](TMMPlayer& p) { return p.Pause(0); }},
      {"Seek", MCI_SEEK, "MCI Seek Error", [](TMMPlayer& p) { return p.Seek(5, 0); }},
      {"Record", MCI_RECORD, "MCI Record Error", [](TMMPlayer& p) { return p.Record(0); }},
      {"RecordRange", MCI_RECORD, "MCI Record Error",
       [](TMMPlayer& p) { return p.Record(1, 2, 0); }},
      {"Save", MCI_SAVE, "MCI Save Error", [](TMMPlayer& p) { return p.Save("x.wav", 0); }},
      {"Load", MCI_LOAD, "MCI Load Error", [](TMMPlayer& p) { return p.Load("x.wav", 0); }},
      {"Cue", MCI_CUE, "MCI Cue Error", [](TMMPlayer& p) { return p.Cue(0); }},
      {"Delete", MCI_DELETE, "MCI Delete Error", [](TMMPlayer& p) { return p.Delete(1, 2); }},
      {"Cut", MCI_CUT, "MCI Clipboard Cut Error", [](TMMPlayer& p) { return p.Cut(0); }},
      {"Copy", MCI_COPY, "MCI Clipboard Copy Error", [](TMMPlayer& p) { return p.Copy(0); }},
      {"Paste", MCI_PASTE, "MCI Clipboard Paste Error", [](TMMPlayer& p) { return p.Paste(0); }},
      {"Status", MCI_STATUS, "MCI Status Error",
       [](TMMPlayer& p) { return p.Status(MCI_STATUS_LENGTH); }},
      {"TrackStatus", MCI_STATUS, "MCI Status Error",
       [](TMMPlayer& p) { return p.TrackStatus(MCI_STATUS_LENGTH, 2); }},
      {"GetDevCaps", MCI_GETDEVCAPS, "MCI Error", [](TMMPlayer& p) { return p.GetDevCaps(4); }},
      {"GetInstallName", MCI_SYSINFO, "MCI Error",
       [](TMMPlayer& p) {
         char buffer[TMMPlayer::kInfoSize + 1];
         return p.GetInstallName(buffer);
       }},
  };
  return cases;
}

TEST_F(TMMPlayerTest, ClosedObjectAnswersNotReadyWithoutSendingOrReporting) {
  RecordingPlayer player(nullptr, nullptr, true);
  player.ErrorCode = 1234;
  for (const OperationCase& c : NeedOpenOperations()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(player), MCIERR_DEVICE_NOT_READY);
  }
  EXPECT_TRUE(mci.calls.empty());
  EXPECT_EQ(player.ErrorCode, 1234u);
  EXPECT_TRUE(player.captions.empty());
  EXPECT_FALSE(player.IsOpen);
}

TEST_F(TMMPlayerTest, EveryFailureIsKeptReturnedAndReportedUnderItsCaption) {
  for (const OperationCase& c : NeedOpenOperations()) {
    SCOPED_TRACE(c.name);
    RecordingPlayer player(nullptr, nullptr, true);
    ASSERT_EQ(player.Open("song.wav", nullptr), 0u);
    mci.errors[c.command] = MCIERR_HARDWARE;
    mci.errors[MCI_INFO] = MCIERR_HARDWARE;
    const MCIERROR result = c.call(player);
    mci.errors.clear();
    // Status-like calls hand back the code in place of the value.
    EXPECT_EQ(result, MCIERR_HARDWARE);
    EXPECT_EQ(player.ErrorCode, MCIERR_HARDWARE);
    ASSERT_FALSE(player.captions.empty());
    EXPECT_EQ(player.captions.back(), c.caption);
    char text[256];
    mciGetErrorStringA(MCIERR_HARDWARE, text, sizeof text);
    EXPECT_EQ(boxes.back(), std::string(c.caption) + ": " + text);
    if (c.command == MCI_CLOSE) {
      EXPECT_FALSE(player.IsOpen);
    }
  }
}

TEST_F(TMMPlayerTest, FailuresAreSilentWithoutReportErrors) {
  TMMPlayer player(nullptr, nullptr, false);
  mci.errors[MCI_OPEN] = MCIERR_FILE_NOT_FOUND;
  EXPECT_EQ(player.Open("missing.wav", nullptr), MCIERR_FILE_NOT_FOUND);
  EXPECT_FALSE(player.IsOpen);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TMMPlayerTest, OpenSendsTypeAndElementFlagsAndKeepsTheDevice) {
  QObject window;
  TMMPlayer player(&window, nullptr, true);
  ASSERT_EQ(player.Open("a.mid", nullptr), 0u);
  ASSERT_EQ(player.Open(nullptr, "cdaudio"), 0u);
  const auto opens = mci.CallsOf(MCI_OPEN);
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0].flags, MCI_OPEN_ELEMENT);
  EXPECT_EQ(opens[0].element, "a.mid");
  EXPECT_EQ(opens[0].callback, &window);
  EXPECT_EQ(opens[1].flags, MCI_OPEN_TYPE);
  EXPECT_EQ(opens[1].type, "cdaudio");
  // The second open does not close the first: callers close first.
  EXPECT_TRUE(mci.CallsOf(MCI_CLOSE).empty());
  EXPECT_EQ(player.DeviceId, 2u);

  ASSERT_EQ(player.OpenInWindow(nullptr, "digitalvideo", &window, 0x40000000, MCI_WAIT), 0u);
  EXPECT_EQ(mci.calls.back().flags,
            MCI_WAIT | MCI_ANIM_OPEN_WS | MCI_ANIM_OPEN_PARENT | MCI_OPEN_ELEMENT | MCI_OPEN_TYPE);
}

TEST_F(TMMPlayerTest, ConstructorsOpenAndPlay) {
  TMMPlayer typed(nullptr, "sequencer", true);
  EXPECT_TRUE(typed.IsOpen);
  TMMPlayer playing(nullptr, "song.wav", nullptr, MCI_NOTIFY, true);
  EXPECT_TRUE(playing.IsOpen);
  EXPECT_EQ(mci.calls.back().command, MCI_PLAY);
  EXPECT_EQ(mci.calls.back().flags, MCI_NOTIFY);
  mci.errors[MCI_OPEN] = MCIERR_INVALID_DEVICE_NAME;
  RecordingPlayer failed(nullptr, "nosuchdevice", false);
  EXPECT_FALSE(failed.IsOpen);
}

TEST_F(TMMPlayerTest, CloseOnClosedObjectAndDestructionClosesTheDevice) {
  {
    TMMPlayer player(nullptr, "song.wav", nullptr, 0, true);
    EXPECT_EQ(player.Close(), 0u);
    EXPECT_EQ(player.Close(), MCIERR_DEVICE_NOT_READY);
    EXPECT_FALSE(player.IsOpen);
    EXPECT_EQ(player.Open("song.wav", nullptr), 0u);
  }
  EXPECT_EQ(mci.CallsOf(MCI_CLOSE).size(), 2u);
  EXPECT_TRUE(mci.open_devices.empty());
}

TEST_F(TMMPlayerTest, PlayRangeFlagsAndTheLengthInPlaceOfAZeroEnd) {
  struct Case {
    uint32_t from, to;
    bool fromCurrent;
    uint32_t flags, sentFrom, sentTo;
    bool asksLength;
  };
  const Case cases[] = {
      {0, 0, false, MCI_NOTIFY | MCI_FROM | MCI_TO, 0, 0, false},
      {5000, 0, false, MCI_NOTIFY | MCI_FROM | MCI_TO, 5000, 9000, true},
      {0, 0, true, MCI_NOTIFY | MCI_TO, 0, 9000, true},
      {1000, 2000, false, MCI_NOTIFY | MCI_FROM | MCI_TO, 1000, 2000, false},
  };
  mci.length = 9000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << "-" << c.to << " current " << c.fromCurrent);
    TMMPlayer player(nullptr, "song.wav", nullptr, 0, true);
    mci.calls.clear();
    EXPECT_EQ(player.PlayRange(c.from, c.to, MCI_NOTIFY, c.fromCurrent), 0u);
    const auto plays = mci.CallsOf(MCI_PLAY);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].flags, c.flags);
    EXPECT_EQ(plays[0].from, c.sentFrom);
    EXPECT_EQ(plays[0].to, c.sentTo);
    EXPECT_EQ(mci.CallsOf(MCI_STATUS).size(), c.asksLength ? 1u : 0u);
  }
}

TEST_F(TMMPlayerTest, SeekToZeroKeepsTheCallersFlagsAndElsewhereWaits) {
  TMMPlayer player(nullptr, "song.wav", nullptr, 0, true);
  player.Seek(0, MCI_SEEK_TO_START);
  player.Seek(1000, MCI_SEEK_TO_START);
  const auto seeks = mci.CallsOf(MCI_SEEK);
  ASSERT_EQ(seeks.size(), 2u);
  EXPECT_EQ(seeks[0].flags, MCI_SEEK_TO_START);
  EXPECT_EQ(seeks[1].flags, MCI_TO | MCI_WAIT);
  EXPECT_EQ(seeks[1].to, 1000u);
}

TEST_F(TMMPlayerTest, DeviceOpenErrorClosesSilently) {
  RecordingPlayer player(nullptr, nullptr, true);
  player.DeviceId = 7;
  mci.errors[MCI_OPEN] = MCIERR_DEVICE_OPEN;
  EXPECT_EQ(player.Open("song.wav", nullptr), MCIERR_DEVICE_OPEN);
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(mci.CallsOf(MCI_CLOSE).size(), 1u);
  EXPECT_EQ(mci.CallsOf(MCI_CLOSE)[0].device, 7u);

  // The song player's variant closes the same way and raises nothing.
  ZOLVMMPlayer zolv(nullptr, nullptr, true);
  EXPECT_NO_THROW(zolv.Open("song.wav", nullptr));
}

TEST_F(TMMPlayerTest, ZolvPlayerRaisesTheMciErrorText) {
  ZOLVMMPlayer player(nullptr, nullptr, true);
  mci.errors[MCI_OPEN] = MCIERR_EXTENSION_NOT_FOUND;
  char expected[256];
  mciGetErrorStringA(MCIERR_EXTENSION_NOT_FOUND, expected, sizeof expected);
  try {
    player.Open("song.xyz", nullptr);
    FAIL() << "no error raised";
  } catch (const AppError& error) {
    EXPECT_STREQ(error.Message(), expected);
    EXPECT_STREQ(player.ErrorText, expected);
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TMMPlayerTest, SetSendsTheValueInTheFieldOfItsFlag) {
  TMMPlayer player(nullptr, nullptr, true);
  // Sent even while closed.
  player.Set(MCI_SET_TIME_FORMAT, MCI_FORMAT_TMSF);
  player.Set(MCI_SET_AUDIO | MCI_SET_OFF, MCI_SET_AUDIO_LEFT);
  const auto sets = mci.CallsOf(MCI_SET);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].time_format, MCI_FORMAT_TMSF);
  EXPECT_EQ(sets[0].audio, 0u);
  EXPECT_EQ(sets[1].time_format, 0u);
  EXPECT_EQ(sets[1].audio, MCI_SET_AUDIO_LEFT);
  player.Resume();
  EXPECT_EQ(mci.calls.back().command, MCI_RESUME);
  EXPECT_EQ(mci.calls.back().flags, MCI_WAIT);
}

TEST_F(TMMPlayerTest, StatusReturnsTheValueOrTheErrorCode) {
  TMMPlayer player(nullptr, "song.wav", nullptr, 0, false);
  mci.track_lengths[3] = MCI_MAKE_MSF(3, 25, 40);
  EXPECT_EQ(player.TrackStatus(MCI_STATUS_LENGTH, 3), MCI_MAKE_MSF(3, 25, 40));
  EXPECT_EQ(mci.calls.back().flags, MCI_STATUS_ITEM | MCI_TRACK);
  EXPECT_EQ(mci.calls.back().track, 3u);
  mci.mode = MCI_MODE_PLAY;
  EXPECT_TRUE(player.IsPlaying());
  mci.mode = MCI_MODE_PAUSE;
  EXPECT_FALSE(player.IsPlaying());
  mci.errors[MCI_STATUS] = MCIERR_OUTOFRANGE;
  EXPECT_EQ(player.Status(MCI_STATUS_POSITION), MCIERR_OUTOFRANGE);
  EXPECT_EQ(player.ErrorCode, MCIERR_OUTOFRANGE);
}

TEST_F(TMMPlayerTest, SaveWithoutANameUsesTheDevicesOwnAndLoadNeedsOne) {
  TMMPlayer player(nullptr, "song.wav", nullptr, 0, true);
  EXPECT_EQ(player.Save(nullptr, 0), MCIERR_FILENAME_REQUIRED);
  EXPECT_TRUE(mci.CallsOf(MCI_SAVE).empty());
  EXPECT_EQ(mci.CallsOf(MCI_INFO).at(0).flags, MCI_INFO_FILE);
  EXPECT_EQ(mci.CallsOf(MCI_INFO).at(0).return_size, 255u);
  mci.info_file = "own.wav";
  EXPECT_EQ(player.Save(nullptr, MCI_WAIT), 0u);
  EXPECT_EQ(mci.CallsOf(MCI_SAVE).at(0).file, "own.wav");
  EXPECT_EQ(player.Load("", 0), MCIERR_DEVICE_NOT_READY);
  EXPECT_EQ(player.Load(nullptr, 0), MCIERR_DEVICE_NOT_READY);
  EXPECT_TRUE(mci.CallsOf(MCI_LOAD).empty());
  player.Delete(10, 0);
  EXPECT_EQ(mci.calls.back().flags, MCI_FROM);
  player.Delete(10, 20);
  EXPECT_EQ(mci.calls.back().flags, MCI_FROM | MCI_TO);
}

TEST_F(TMMPlayerTest, SetVolumeActsOnTheVolumeOfTheDevicesKind) {
  struct Case {
    uint32_t type;
    bool changes;
    MciDriver::VolumeKind kind;
  };
  const Case cases[] = {
      {MCI_DEVTYPE_WAVEFORM_AUDIO, true, MciDriver::VolumeKind::Wave},
      {MCI_DEVTYPE_DIGITAL_VIDEO, true, MciDriver::VolumeKind::Wave},
      {MCI_DEVTYPE_SEQUENCER, true, MciDriver::VolumeKind::Midi},
      {MCI_DEVTYPE_CD_AUDIO, true, MciDriver::VolumeKind::Aux},
      {MCI_DEVTYPE_OTHER, false, MciDriver::VolumeKind::Wave},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    mci.volumes.clear();
    mci.device_type = c.type;
    TMMPlayer player(nullptr, "song.wav", nullptr, 0, true);
    EXPECT_EQ(player.SetVolume(50), 0u);
    if (!c.changes) {
      EXPECT_TRUE(mci.volumes.empty());
      continue;
    }
    ASSERT_EQ(mci.volumes.size(), 1u);
    EXPECT_EQ(mci.volumes[0].first, c.kind);
    EXPECT_EQ(mci.volumes[0].second, 0x7FFF7FFFu);
  }
  TMMPlayer player(nullptr, nullptr, true);
  EXPECT_EQ(player.SetWaveVolume(100, 50), 0u);
  EXPECT_EQ(player.GetWaveVolume(), 0xFFFF7FFFu);
}

// sndPlaySoundA reaches the driver, the scripted one like GStreamer's: files,
// memory images and the stop; a wave resource that is not there never does.
TEST_F(TMMPlayerTest, SoundsGoThroughTheDriver) {
  EXPECT_TRUE(sndPlaySoundA("ding.wav", SND_ASYNC));
  mci.sound_result = false;
  const char image[] = "RIFF";
  EXPECT_FALSE(sndPlaySoundA(image, SND_MEMORY | SND_SYNC, 4));
  mci.sound_result = true;
  EXPECT_TRUE(sndPlaySoundA(nullptr, 0));
  ASSERT_EQ(mci.sounds.size(), 3u);
  EXPECT_EQ(mci.sounds[0].file, "ding.wav");
  EXPECT_EQ(mci.sounds[0].flags, SND_ASYNC);
  EXPECT_EQ(mci.sounds[1].bytes, 4u);
  EXPECT_EQ(mci.sounds[1].flags, SND_MEMORY | SND_SYNC);
  EXPECT_EQ(mci.sounds[2].file, "");
  EXPECT_EQ(mci.sounds[2].bytes, 0u);
  TMMPlayer player(nullptr, nullptr, true);
  EXPECT_FALSE(player.PlayWaveResource("NOSUCH", ":/nowhere", SND_ASYNC));
  EXPECT_EQ(mci.sounds.size(), 3u);
}

TEST_F(TMMPlayerTest, YieldProcedureCallsTheOwnerWithItsData) {
  RecordingPlayer player(nullptr, "song.wav", nullptr, 0, true);
  EXPECT_TRUE(player.SetYieldProc(true, 42, true));
  DWORD_PTR data = 0;
  const YIELDPROC procedure = player.GetYieldProc(&data);
  ASSERT_EQ(procedure, &TMMPlayer::YieldProc);
  EXPECT_EQ(procedure(player.DeviceId, data), 0u);
  ASSERT_EQ(player.yields.size(), 1u);
  EXPECT_EQ(player.yields[0].first, player.DeviceId);
  EXPECT_EQ(player.yields[0].second, 42u);
  EXPECT_TRUE(player.SetYieldProc(false, 0, false));
  EXPECT_EQ(player.GetYieldProc(nullptr), nullptr);
  EXPECT_EQ(player.YieldFunction, nullptr);
}

}  // namespace
