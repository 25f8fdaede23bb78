#include "songs_list_item.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TEST(SongType, ClassifiesByTheLastExtensionOfTheFinalComponent) {
  const struct {
    const char* path;
    SongType type;
  } cases[] = {
      {"/music/Tune.mid", MidiSequencer},
      {"C:\\MUSIC\\TUNE.MID", MidiSequencer},
      {"tune.MiD", MidiSequencer},
      {"a.rmi", MidiSequencer},
      {"a.au", WaveAudio},
      {"a.aiff", WaveAudio},
      {"Track07.cda", CdAudioTrack},
      {"clip.qt", DigitalVideo},
      {"clip.mpe", DigitalVideo},
      {"a.mp", MpegAudio},
      {"a.Mp3", MpegAudio},
      {"a.stm", ModuleAudio},
      {"a.669", ModuleAudio},
      {"a.xm", ModuleAudio},
      {"a.str", UnknownType},
      {"tune.mp3.bak", UnknownType},
      {"noextension", UnknownType},
      {"folder.mp3/noextension", UnknownType},
      {"folder.mp3\\noextension", UnknownType},
      {"trailingdot.", UnknownType},
      {"", UnknownType},
  };
  for (const auto& c : cases) EXPECT_EQ(SongTypeOfPath(c.path), c.type) << c.path;
}

TEST(SongType, NamesEveryType) {
  const char* expected[] = {"MIDI Sequencer", "Wave Audio",   "CD Audio Track", "Digital Video",
                            "MPEG Audio",     "Module Audio", "Unknown type"};
  for (int i = 0; i < kSongTypeCount; ++i) {
    EXPECT_STREQ(SongTypeName(static_cast<SongType>(i)), expected[i]);
  }
  EXPECT_STREQ(SongTypeName(static_cast<SongType>(99)), "Unknown type");
}

TEST(BaseName, DropsDirectoryAndTheLastExtension) {
  EXPECT_EQ(BaseName("/music/Song One.Mp3"), "Song One");
  EXPECT_EQ(BaseName("C:\\Music\\Old\\Song.tar.gz"), "Song.tar");
  EXPECT_EQ(BaseName("Music\\Old\\Song.mp3"), "Song");
  EXPECT_EQ(BaseName("c:/Music\\Song.mp3"), "Song");
  // On Linux a backslash is part of a file name.
  EXPECT_EQ(BaseName("/music/AC\\DC - Back in Black.mp3"), "AC\\DC - Back in Black");
  EXPECT_EQ(BaseName("mixed/dir\\name.ofl"), "dir\\name");
  EXPECT_EQ(BaseName("relative.m3u"), "relative");
  EXPECT_EQ(BaseName("dir/"), "");
  EXPECT_EQ(BaseName(""), "");
}

TEST(SongsListItem, DefaultsAndDefaultTitles) {
  const SongsListItem blank;
  EXPECT_EQ(blank.RepeatCount, 0);
  EXPECT_EQ(blank.GetSongType(), UnknownType);
  EXPECT_FALSE(blank.SongFileExists());

  const SongsListItem fromPath = SongsListItem::FromPath("../Music/My Song.MP3");
  EXPECT_EQ(fromPath.Title, "My Song");
  EXPECT_EQ(fromPath.FileName, "../Music/My Song.MP3");
  EXPECT_EQ(fromPath.RepeatCount, 0);

  SongsListItem copy;
  copy.AssignFrom(SongsListItem("t", "f.wav", 7));
  EXPECT_EQ(copy, SongsListItem("t", "f.wav", 7));
}

TEST(SongsListItem, CdTrackNumberReadsLikeAtoiAfterFiveCharacters) {
  const struct {
    const char* path;
    int number;
  } cases[] = {
      {"D:\\Track07.cda", 7}, {"/cd/Track99.cda", 99}, {"Track 12.cda", 12}, {"Track-1.cda", 255},
      {"Track300.cda", 44},   {"Trackxy.cda", 0},      {"Track.cda", 0},     {"abc.cda", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SongsListItem("", c.path).GetCdTrackNumber(), c.number) << c.path;
  }
  // Far more digits than an int holds: any value, but no overflow.
  (void)SongsListItem("", "Track99999999999999999999.cda").GetCdTrackNumber();
  EXPECT_EQ(CdTrackTitle(SongsListItem("", "Track07.cda").GetCdTrackNumber()), "CD Audio Track 7");
}

TEST(SongsListItem, FileExistsOpensTheFileExceptForCdTracks) {
  songs_test::TempDir dir;
  songs_test::WriteBytes(dir.File("song.wav"), "RIFF");
  EXPECT_TRUE(SongsListItem("", dir.File("song.wav")).SongFileExists());
  EXPECT_FALSE(SongsListItem("", dir.File("missing.wav")).SongFileExists());
  EXPECT_FALSE(SongsListItem("", dir.path()).SongFileExists());  // a folder is no song
  EXPECT_TRUE(SongsListItem("", "/no/cd/drive/Track07.cda").SongFileExists());
}

}  // namespace
