// The MCI devices over GStreamer, playing files made at test time on paced
// fake sinks: every kind of medium to its end, pause, resume, seek, ranges,
// notifications, and the errors (missing file, unknown extension, damaged
// file, missing plug-in).
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

#include "mci.h"
#include "media_support.h"
#include "video_window.h"
#include "window_messages.h"

using namespace platform;

namespace {

std::string ErrorText(MCIERROR code) {
  char text[256];
  mciGetErrorStringA(code, text, sizeof text);
  return text;
}

MCIERROR OpenElement(const std::string& file, MCIDEVICEID* id, HWND callback = nullptr) {
  MCI_OPEN_PARMSA open;
  open.dwCallback = reinterpret_cast<DWORD_PTR>(callback);
  open.lpstrElementName = file.c_str();
  const MCIERROR result =
      mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
  *id = open.wDeviceID;
  return result;
}

uint32_t StatusOf(MCIDEVICEID id, uint32_t item) {
  MCI_STATUS_PARMS status;
  status.dwItem = item;
  EXPECT_EQ(mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)),
            0u);
  return static_cast<uint32_t>(status.dwReturn);
}

MCIERROR PlayRange(MCIDEVICEID id, HWND window, uint32_t flags, uint32_t from = 0,
                   uint32_t to = 0) {
  MCI_PLAY_PARMS play;
  play.dwCallback = reinterpret_cast<DWORD_PTR>(window);
  play.dwFrom = from;
  play.dwTo = to;
  return mciSendCommandA(id, MCI_PLAY, flags, reinterpret_cast<DWORD_PTR>(&play));
}

MCIERROR SetFormat(MCIDEVICEID id, uint32_t format) {
  MCI_SET_PARMS set;
  set.dwTimeFormat = format;
  return mciSendCommandA(id, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set));
}

void Close(MCIDEVICEID id) {
  mciSendCommandA(id, MCI_CLOSE, 0, 0);
}

// Takes GStreamer elements out of autoplugging, as if their plug-ins were not
// installed, for as long as it lives: the registry is the process's, so the
// tests that run after this one get the elements back.
class Uninstalled {
 public:
  explicit Uninstalled(std::initializer_list<const char*> features) {
    gst_init(nullptr, nullptr);
    for (const char* name : features) {
      if (GstPluginFeature* f = gst_registry_lookup_feature(gst_registry_get(), name)) {
        taken_.emplace_back(f, gst_plugin_feature_get_rank(f));
        gst_plugin_feature_set_rank(f, GST_RANK_NONE);
      }
    }
  }
  ~Uninstalled() {
    for (auto& [feature, rank] : taken_) {
      gst_plugin_feature_set_rank(feature, rank);
      gst_object_unref(feature);
    }
  }
  Uninstalled(const Uninstalled&) = delete;
  Uninstalled& operator=(const Uninstalled&) = delete;

 private:
  std::vector<std::pair<GstPluginFeature*, guint>> taken_;
};

struct MediumCase {
  const char* fixture;
  uint32_t devtype;
  uint32_t length_ms;  // expected, within 10%
};

class MediaPlayback : public testing::TestWithParam<MediumCase> {};

TEST_P(MediaPlayback, PlaysToTheEndAndNotifiesSuccess) {
  const MediumCase& c = GetParam();
  const std::string file = test::Fixture(c.fixture);
  if (file.empty()) GTEST_SKIP() << "could not make " << c.fixture;
  test::MessageLog window;
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenElement(file, &id), 0u) << ErrorText(OpenElement(file, &id));
  MCI_GETDEVCAPS_PARMS caps;
  caps.dwItem = MCI_GETDEVCAPS_DEVICE_TYPE;
  ASSERT_EQ(
      mciSendCommandA(id, MCI_GETDEVCAPS, MCI_GETDEVCAPS_ITEM, reinterpret_cast<DWORD_PTR>(&caps)),
      0u);
  EXPECT_EQ(caps.dwReturn, c.devtype);
  const uint32_t length = StatusOf(id, MCI_STATUS_LENGTH);
  EXPECT_NEAR(length, c.length_ms, c.length_ms / 10.0);
  EXPECT_EQ(StatusOf(id, MCI_STATUS_MODE), MCI_MODE_STOP);

  ASSERT_EQ(PlayRange(id, &window, MCI_NOTIFY), 0u);
  EXPECT_EQ(StatusOf(id, MCI_STATUS_MODE), MCI_MODE_PLAY);
  ASSERT_TRUE(test::WaitUntil([&] { return window.Count(MM_MCINOTIFY) > 0; }, 10000));
  EXPECT_EQ(window.Codes(MM_MCINOTIFY), std::vector<WPARAM>{MCI_NOTIFY_SUCCESSFUL});
  EXPECT_EQ(window.entries[0].lParam, static_cast<LPARAM>(id));
  EXPECT_EQ(StatusOf(id, MCI_STATUS_MODE), MCI_MODE_STOP);
  EXPECT_EQ(StatusOf(id, MCI_STATUS_POSITION), length);
  Close(id);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, MediaPlayback,
                         testing::Values(MediumCase{"tone.wav", MCI_DEVTYPE_WAVEFORM_AUDIO, 1000},
                                         MediumCase{"tone.aiff", MCI_DEVTYPE_WAVEFORM_AUDIO, 1000},
                                         MediumCase{"tone.au", MCI_DEVTYPE_WAVEFORM_AUDIO, 1000},
                                         MediumCase{"tune.mid", MCI_DEVTYPE_SEQUENCER, 500},
                                         MediumCase{"tune.mod", MCI_DEVTYPE_OTHER, 960},
                                         MediumCase{"clip.mpg", MCI_DEVTYPE_DIGITAL_VIDEO, 1000},
                                         MediumCase{"tone.flac", MCI_DEVTYPE_OTHER, 1000},
                                         MediumCase{"tone.ogg", MCI_DEVTYPE_OTHER, 1000},
                                         MediumCase{"tone.opus", MCI_DEVTYPE_OTHER, 1000},
                                         MediumCase{"tone.m4a", MCI_DEVTYPE_OTHER, 1000},
                                         MediumCase{"tone.wma", MCI_DEVTYPE_OTHER, 1000},
                                         MediumCase{"tone.wv", MCI_DEVTYPE_OTHER, 1000},
                                         MediumCase{"tone.mka", MCI_DEVTYPE_OTHER, 1000},
                                         MediumCase{"tone.weba", MCI_DEVTYPE_OTHER, 1000}),
                         [](const testing::TestParamInfo<MediumCase>& param) {
                           std::string name = param.param.fixture;
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

TEST(MciDevice, PauseResumeAndSeekKeepThePosition) {
  const std::string file = test::Fixture("long.wav");
  ASSERT_FALSE(file.empty());
  test::MessageLog window;
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenElement(file, &id), 0u);
  ASSERT_EQ(PlayRange(id, &window, MCI_NOTIFY), 0u);
  test::RunEvents(300);
  ASSERT_EQ(mciSendCommandA(id, MCI_PAUSE, MCI_WAIT, 0), 0u);
  EXPECT_EQ(StatusOf(id, MCI_STATUS_MODE), MCI_MODE_PAUSE);
  const uint32_t paused_at = StatusOf(id, MCI_STATUS_POSITION);
  EXPECT_GT(paused_at, 100u);
  test::RunEvents(300);
  EXPECT_NEAR(StatusOf(id, MCI_STATUS_POSITION), paused_at, 30);

  ASSERT_EQ(mciSendCommandA(id, MCI_RESUME, MCI_WAIT, 0), 0u);
  EXPECT_EQ(StatusOf(id, MCI_STATUS_MODE), MCI_MODE_PLAY);

  // A seek stops the play (its notification is aborted); a new play goes on from there.
  MCI_SEEK_PARMS seek;
  seek.dwTo = 2500;
  ASSERT_EQ(mciSendCommandA(id, MCI_SEEK, MCI_TO | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&seek)),
            0u);
  EXPECT_EQ(StatusOf(id, MCI_STATUS_MODE), MCI_MODE_STOP);
  EXPECT_NEAR(StatusOf(id, MCI_STATUS_POSITION), 2500, 30);
  seek.dwTo = 9000;
  EXPECT_EQ(mciSendCommandA(id, MCI_SEEK, MCI_TO | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&seek)),
            MCIERR_OUTOFRANGE);
  ASSERT_EQ(PlayRange(id, &window, MCI_NOTIFY), 0u);
  ASSERT_TRUE(test::WaitUntil([&] { return window.Count(MM_MCINOTIFY) >= 2; }, 3000));
  EXPECT_EQ(window.Codes(MM_MCINOTIFY),
            (std::vector<WPARAM>{MCI_NOTIFY_ABORTED, MCI_NOTIFY_SUCCESSFUL}));
  Close(id);
}

TEST(MciDevice, RangesInMillisecondsAndMsfAndTheirNotifications) {
  const std::string file = test::Fixture("long.wav");
  ASSERT_FALSE(file.empty());
  test::MessageLog window;
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenElement(file, &id), 0u);
  // A second play with notify supersedes the first; a stop aborts the second.
  ASSERT_EQ(PlayRange(id, &window, MCI_NOTIFY), 0u);
  ASSERT_EQ(PlayRange(id, &window, MCI_NOTIFY | MCI_FROM, 1000), 0u);
  ASSERT_EQ(mciSendCommandA(id, MCI_STOP, MCI_WAIT, 0), 0u);
  test::RunEvents(50);
  EXPECT_EQ(window.Codes(MM_MCINOTIFY),
            (std::vector<WPARAM>{MCI_NOTIFY_SUPERSEDED, MCI_NOTIFY_ABORTED}));
  window.entries.clear();

  // 0.5 s to 0.8 s: ends at 800 ms.
  ASSERT_EQ(PlayRange(id, &window, MCI_NOTIFY | MCI_FROM | MCI_TO, 500, 800), 0u);
  ASSERT_TRUE(test::WaitUntil([&] { return window.Count(MM_MCINOTIFY) == 1; }, 3000));
  EXPECT_EQ(window.Codes(MM_MCINOTIFY), std::vector<WPARAM>{MCI_NOTIFY_SUCCESSFUL});
  EXPECT_NEAR(StatusOf(id, MCI_STATUS_POSITION), 800, 30);

  // The same in MSF: 0:02:00 to 0:02:30 (2.4 s).
  window.entries.clear();
  ASSERT_EQ(SetFormat(id, MCI_FORMAT_MSF), 0u);
  EXPECT_EQ(StatusOf(id, MCI_STATUS_LENGTH), MCI_MAKE_MSF(0, 3, 0));
  ASSERT_EQ(PlayRange(id, &window, MCI_NOTIFY | MCI_FROM | MCI_TO, MCI_MAKE_MSF(0, 2, 0),
                      MCI_MAKE_MSF(0, 2, 30)),
            0u);
  ASSERT_TRUE(test::WaitUntil([&] { return window.Count(MM_MCINOTIFY) == 1; }, 3000));
  EXPECT_EQ(StatusOf(id, MCI_STATUS_POSITION), MCI_MAKE_MSF(0, 2, 30));

  // An empty range is done at once; an end before the start or beyond the medium is an error.
  ASSERT_EQ(SetFormat(id, MCI_FORMAT_MILLISECONDS), 0u);
  window.entries.clear();
  ASSERT_EQ(PlayRange(id, &window, MCI_NOTIFY | MCI_FROM | MCI_TO, 0, 0), 0u);
  test::RunEvents(30);
  EXPECT_EQ(window.Codes(MM_MCINOTIFY), std::vector<WPARAM>{MCI_NOTIFY_SUCCESSFUL});
  EXPECT_EQ(PlayRange(id, &window, MCI_FROM | MCI_TO, 900, 800), MCIERR_OUTOFRANGE);
  EXPECT_EQ(PlayRange(id, &window, MCI_TO, 0, 60000), MCIERR_OUTOFRANGE);
  EXPECT_EQ(SetFormat(id, MCI_FORMAT_TMSF), MCIERR_BAD_TIME_FORMAT);
  Close(id);
}

TEST(MciDevice, QueriesOfInfoSysinfoAndCapabilities) {
  const std::string file = test::Fixture("tone.wav");
  ASSERT_FALSE(file.empty());
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenElement(file, &id), 0u);
  char text[256] = {};
  MCI_INFO_PARMSA info;
  info.lpstrReturn = text;
  info.dwRetSize = sizeof text;
  ASSERT_EQ(mciSendCommandA(id, MCI_INFO, MCI_INFO_FILE, reinterpret_cast<DWORD_PTR>(&info)), 0u);
  EXPECT_EQ(std::string(text), file);
  info.dwRetSize = 4;
  EXPECT_EQ(mciSendCommandA(id, MCI_INFO, MCI_INFO_FILE, reinterpret_cast<DWORD_PTR>(&info)),
            MCIERR_PARAM_OVERFLOW);

  MCI_SYSINFO_PARMSA install;
  install.lpstrReturn = text;
  install.dwRetSize = sizeof text;
  ASSERT_EQ(mciSendCommandA(id, MCI_SYSINFO, MCI_SYSINFO_INSTALLNAME,
                            reinterpret_cast<DWORD_PTR>(&install)),
            0u);
  EXPECT_STREQ(text, "waveaudio");
  for (const auto& [item, want] :
       {std::pair{MCI_GETDEVCAPS_CAN_PLAY, 1u}, std::pair{MCI_GETDEVCAPS_CAN_RECORD, 0u},
        std::pair{MCI_GETDEVCAPS_HAS_VIDEO, 0u}}) {
    MCI_GETDEVCAPS_PARMS caps;
    caps.dwItem = item;
    ASSERT_EQ(mciSendCommandA(id, MCI_GETDEVCAPS, MCI_GETDEVCAPS_ITEM,
                              reinterpret_cast<DWORD_PTR>(&caps)),
              0u);
    EXPECT_EQ(caps.dwReturn, want) << item;
  }
  EXPECT_EQ(StatusOf(id, MCI_STATUS_NUMBER_OF_TRACKS), 1u);

  MCI_SYSINFO_PARMSA sys;
  sys.lpstrReturn = text;
  sys.dwRetSize = sizeof text;
  sys.wDeviceType = MCI_DEVTYPE_WAVEFORM_AUDIO;
  ASSERT_EQ(mciSendCommandA(MCI_ALL_DEVICE_ID, MCI_SYSINFO, MCI_SYSINFO_QUANTITY | MCI_SYSINFO_OPEN,
                            reinterpret_cast<DWORD_PTR>(&sys)),
            0u);
  EXPECT_STREQ(text, "1");
  Close(id);
}

TEST(MciDevice, EditingAndRecordingAreNotSupported) {
  const std::string file = test::Fixture("tone.wav");
  ASSERT_FALSE(file.empty());
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenElement(file, &id), 0u);
  MCI_RECORD_PARMS block;
  for (uint32_t command :
       {MCI_RECORD, MCI_SAVE, MCI_LOAD, MCI_CUE, MCI_DELETE, MCI_CUT, MCI_COPY, MCI_PASTE}) {
    EXPECT_EQ(mciSendCommandA(id, command, 0, reinterpret_cast<DWORD_PTR>(&block)),
              MCIERR_UNSUPPORTED_FUNCTION)
        << command;
  }
  Close(id);
  EXPECT_EQ(mciSendCommandA(id, MCI_PLAY, 0, 0), MCIERR_INVALID_DEVICE_ID);
}

TEST(MciDevice, OpenErrorsHaveTheirOwnCodesAndTexts) {
  const std::string bad = test::Fixture("bad.wav");
  const std::string unknown = test::FixtureDir() + "/notes.txt";
  std::ofstream(unknown) << "text";
  struct Case {
    std::string file;
    MCIERROR code;
  };
  const Case cases[] = {
      {test::FixtureDir() + "/missing.wav", MCIERR_FILE_NOT_FOUND},
      {unknown, MCIERR_EXTENSION_NOT_FOUND},
      {bad, MCIERR_INVALID_FILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MCIDEVICEID id = 0;
    EXPECT_EQ(OpenElement(c.file, &id), c.code);
    EXPECT_FALSE(ErrorText(c.code).empty());
  }
  // Every code the layer returns has a text of its own.
  const MCIERROR codes[] = {
      MCIERR_INVALID_DEVICE_ID,    MCIERR_UNRECOGNIZED_COMMAND, MCIERR_HARDWARE,
      MCIERR_INVALID_DEVICE_NAME,  MCIERR_DEVICE_OPEN,          MCIERR_CANNOT_LOAD_DRIVER,
      MCIERR_PARAM_OVERFLOW,       MCIERR_DRIVER_INTERNAL,      MCIERR_MISSING_PARAMETER,
      MCIERR_UNSUPPORTED_FUNCTION, MCIERR_FILE_NOT_FOUND,       MCIERR_DEVICE_NOT_READY,
      MCIERR_EXTENSION_NOT_FOUND,  MCIERR_OUTOFRANGE,           MCIERR_FLAGS_NOT_COMPATIBLE,
      MCIERR_BAD_TIME_FORMAT,      MCIERR_INVALID_FILE,         MCIERR_NULL_PARAMETER_BLOCK,
      MCIERR_FILENAME_REQUIRED,    MCIERR_DEVICE_NOT_INSTALLED};
  std::set<std::string> texts;
  for (MCIERROR code : codes) texts.insert(ErrorText(code));
  EXPECT_EQ(texts.size(), std::size(codes));
  EXPECT_EQ(ErrorText(12345), "");
}

TEST(MciDevice, AMissingPlugInFailsTheOpenAndIsNamed) {
  const Uninstalled missing({"wavparse"});
  const std::string file = test::Fixture("tone.wav");
  ASSERT_FALSE(file.empty());
  MCIDEVICEID id = 0;
  EXPECT_EQ(OpenElement(file, &id), MCIERR_CANNOT_LOAD_DRIVER);
  const std::string text = ErrorText(MCIERR_CANNOT_LOAD_DRIVER);
  EXPECT_NE(text.find("plug-in"), std::string::npos);
  EXPECT_NE(text.find("WAV"), std::string::npos) << text;
}

TEST(MciDevice, AMissingVideoDecoderIsAnErrorThoughTheSoundWouldPlay) {
  const std::string file = test::Fixture("clip.mpg");
  if (file.empty()) GTEST_SKIP() << "ffmpeg could not make the video";
  const Uninstalled missing({"avdec_mpeg2video", "avdec_mpegvideo", "mpeg2dec"});
  MCIDEVICEID id = 0;
  EXPECT_EQ(OpenElement(file, &id), MCIERR_CANNOT_LOAD_DRIVER);
  EXPECT_NE(ErrorText(MCIERR_CANNOT_LOAD_DRIVER).find("MPEG-1 Video"), std::string::npos)
      << ErrorText(MCIERR_CANNOT_LOAD_DRIVER);
}

TEST(MciDevice, VideoPlaysInAWindowOfItsOwn) {
  const std::string file = test::Fixture("clip.mpg");
  if (file.empty()) GTEST_SKIP() << "ffmpeg could not make the video";
  unsetenv("ORFEOLA_VIDEO_SINK");
  test::MessageLog window;
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenElement(file, &id), 0u);
  const auto video = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* v = dynamic_cast<VideoWindow*>(w)) return v;
    return static_cast<VideoWindow*>(nullptr);
  };
  ASSERT_NE(video(), nullptr);
  EXPECT_FALSE(video()->isVisible());
  ASSERT_EQ(PlayRange(id, &window, MCI_NOTIFY), 0u);
  EXPECT_TRUE(video()->isVisible());
  EXPECT_EQ(video()->parentWidget(), nullptr);
  ASSERT_TRUE(test::WaitUntil([&] { return window.Count(MM_MCINOTIFY) > 0; }, 10000));
  EXPECT_GT(video()->FrameCount(), 10);
  Close(id);
  EXPECT_EQ(video(), nullptr);
}

TEST(MciDevice, PlayWithWaitBlocksToTheEndAndCallsTheYieldProcedure) {
  const std::string file = test::Fixture("short.wav");
  ASSERT_FALSE(file.empty());
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenElement(file, &id), 0u);
  static int calls = 0;
  calls = 0;
  ASSERT_TRUE(mciSetYieldProc(
      id,
      [](MCIDEVICEID, DWORD_PTR data) -> uint32_t {
        ++calls;
        return static_cast<uint32_t>(data);
      },
      0));
  ASSERT_EQ(PlayRange(id, nullptr, MCI_WAIT), 0u);
  EXPECT_EQ(StatusOf(id, MCI_STATUS_MODE), MCI_MODE_STOP);
  EXPECT_GT(calls, 3);
  Close(id);
  EXPECT_EQ(mciGetYieldProc(id, nullptr), nullptr);
}

TEST(MciDevice, WaveSoundFromMemoryPlays) {
  const std::string file = test::Fixture("short.wav");
  ASSERT_FALSE(file.empty());
  std::ifstream in(file, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(sndPlaySoundA(image.data(), SND_MEMORY | SND_SYNC));
  EXPECT_FALSE(sndPlaySoundA("not a riff image", SND_MEMORY | SND_SYNC));
  EXPECT_TRUE(sndPlaySoundA(image.data(), SND_MEMORY | SND_ASYNC));
  EXPECT_TRUE(sndPlaySoundA(nullptr, 0));
}

}  // namespace
