// The MCI stand-in's pure parts: the time formats (milliseconds, MSF and a
// CD's TMSF) and the device-type table, checked against values worked out by
// hand.
#include <gtest/gtest.h>

#include <string>

#include "mci.h"
#include "mci_time.h"
#include "mci_types.h"

namespace {

using namespace platform;
using mcitime::kNsPerSecond;
using mcitime::Tracks;

// m minutes, s seconds and f frames (1/75 s) in ns, as a CD counts them.
constexpr int64_t Ns(int64_t m, int64_t s, int64_t f) {
  return ((m * 60 + s) * 75 + f) * kNsPerSecond / 75;
}
constexpr int64_t kFrame = kNsPerSecond / 75;

// A disc of three tracks: 0:00-2:00, 2:00-5:30 and 5:30-6:00:10.
const Tracks kDisc = {{0, Ns(2, 0, 0)}, {Ns(2, 0, 0), Ns(3, 30, 0)}, {Ns(5, 30, 0), Ns(0, 30, 10)}};

struct TimeCase {
  const char* what;
  uint32_t format;
  uint32_t value;
  int64_t ns;
};

TEST(MciTime, ValuesInEachFormatNameTheirPlace) {
  const TimeCase cases[] = {
      {"ms", MCI_FORMAT_MILLISECONDS, 62500, 62500 * mcitime::kNsPerMs},
      {"MSF 1:02:50", MCI_FORMAT_MSF, MCI_MAKE_MSF(1, 2, 50), Ns(1, 2, 50)},
      {"MSF 0:00:00", MCI_FORMAT_MSF, MCI_MAKE_MSF(0, 0, 0), 0},
      {"TMSF track 1 start", MCI_FORMAT_TMSF, MCI_MAKE_TMSF(1, 0, 0, 0), 0},
      {"TMSF track 2 at 1:02:50", MCI_FORMAT_TMSF, MCI_MAKE_TMSF(2, 1, 2, 50), Ns(3, 2, 50)},
      {"TMSF track 3 end", MCI_FORMAT_TMSF, MCI_MAKE_TMSF(3, 0, 30, 10), Ns(6, 0, 10)},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.what);
    int64_t ns = -1;
    ASSERT_TRUE(mcitime::ToNs(c.format, c.value, kDisc, &ns));
    EXPECT_NEAR(ns, c.ns, 1);
    EXPECT_EQ(mcitime::FromNs(c.format, ns, kDisc), c.value) << "reads back as given";
  }
}

TEST(MciTime, TmsfNamesOnlyTracksTheDiscHas) {
  int64_t ns = 0;
  EXPECT_FALSE(mcitime::ToNs(MCI_FORMAT_TMSF, MCI_MAKE_TMSF(0, 0, 0, 0), kDisc, &ns));
  EXPECT_FALSE(mcitime::ToNs(MCI_FORMAT_TMSF, MCI_MAKE_TMSF(4, 0, 0, 0), kDisc, &ns));
  EXPECT_FALSE(mcitime::ToNs(MCI_FORMAT_TMSF, MCI_MAKE_TMSF(1, 0, 0, 0), Tracks{}, &ns));
}

TEST(MciTime, PositionsAndLengthsTruncateToWholeUnits) {
  // 62 s and 50 frames, plus less than a frame.
  const int64_t at = Ns(1, 2, 50) + kFrame / 2;
  EXPECT_EQ(mcitime::FromNs(MCI_FORMAT_MSF, at, kDisc), MCI_MAKE_MSF(1, 2, 50));
  EXPECT_EQ(mcitime::FromNs(MCI_FORMAT_MILLISECONDS, at, kDisc), 62673u);
  // TMSF counts from the start of the track that holds the position.
  EXPECT_EQ(mcitime::FromNs(MCI_FORMAT_TMSF, 125 * kNsPerSecond, kDisc), MCI_MAKE_TMSF(2, 0, 5, 0));
  EXPECT_EQ(mcitime::FromNs(MCI_FORMAT_TMSF, 62 * kNsPerSecond, Tracks{}),
            MCI_MAKE_TMSF(1, 1, 2, 0));
  // Lengths: milliseconds, else MSF (also in TMSF). 3:25 and 40 frames.
  const int64_t length = Ns(3, 25, 40);
  EXPECT_EQ(mcitime::LengthIn(MCI_FORMAT_MILLISECONDS, length), 205533u);
  EXPECT_EQ(mcitime::LengthIn(MCI_FORMAT_MSF, length), MCI_MAKE_MSF(3, 25, 40));
  EXPECT_EQ(mcitime::LengthIn(MCI_FORMAT_TMSF, length), MCI_MAKE_MSF(3, 25, 40));
}

TEST(MciTime, TheTrackAtAPosition) {
  EXPECT_EQ(mcitime::TrackAt(0, kDisc), 1u);
  EXPECT_EQ(mcitime::TrackAt(120 * kNsPerSecond - 1, kDisc), 1u);
  EXPECT_EQ(mcitime::TrackAt(120 * kNsPerSecond, kDisc), 2u);
  EXPECT_EQ(mcitime::TrackAt(400 * kNsPerSecond, kDisc), 3u);
  EXPECT_EQ(mcitime::TrackAt(5 * kNsPerSecond, Tracks{}), 1u);
}

TEST(MciTypes, TypesByNameAndByExtension) {
  const struct {
    const char* file;
    const char* type;  // null: no type opens it
  } cases[] = {
      {"song.wav", "waveaudio"},
      {"Song.AiFf", "waveaudio"},
      {"tune.mid", "sequencer"},
      {"clip.MPG", "mpegvideo"},
      {"old.mp3", "mpegvideo"},
      {"film.avi", "digitalvideo"},
      {"music.s3m", "moduleaudio"},
      {"music.xm", "moduleaudio"},
      {"notes.txt", nullptr},
      {"no_extension", nullptr},
      {"dir.wav/file", nullptr},
      {"song.wavx", nullptr},
      {"C:\\music\\a.mid", "sequencer"},
      {"a.flac", "streamaudio"},
      {"b.OGG", "streamaudio"},
      {"c.oga", "streamaudio"},
      {"d.opus", "streamaudio"},
      {"e.aac", "streamaudio"},
      {"f.m4a", "streamaudio"},
      {"g.wma", "streamaudio"},
      {"h.wv", "streamaudio"},
      {"i.mka", "streamaudio"},
      {"j.weba", "streamaudio"},
      {"k.webm", nullptr},
      {"l.fla", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const mcitypes::DeviceType* type = mcitypes::TypeByExtension(c.file);
    if (c.type == nullptr) {
      EXPECT_EQ(type, nullptr);
    } else {
      ASSERT_NE(type, nullptr);
      EXPECT_STREQ(type->name, c.type);
    }
  }
  ASSERT_NE(mcitypes::TypeByName("CDAudio"), nullptr);
  EXPECT_EQ(mcitypes::TypeByName("CDAudio")->devtype, MCI_DEVTYPE_CD_AUDIO);
  EXPECT_EQ(mcitypes::TypeByName("cdaudi"), nullptr);
  // Only ASCII letters fold: a dotted capital I is no "i".
  EXPECT_EQ(mcitypes::TypeByName("wavEaud\xC4\xB0o"), nullptr);
  EXPECT_EQ(mcitypes::DeviceTypes().size(), 7u);
  EXPECT_EQ(mcitypes::VolumeKindOf(mcitypes::TypeByName("sequencer")->kind),
            MciDriver::VolumeKind::Midi);
}

}  // namespace
