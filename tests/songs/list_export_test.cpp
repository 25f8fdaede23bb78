// The songs list written as playlists for other players, read back by our
// own readers and compared with what other players write for the same songs.
#include "list_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app_error.h"
#include "list_files.h"
#include "playlist_entries.h"
#include "test_support.h"

namespace {

using songs_test::ReadBytes;
using songs_test::TempDir;
using songs_test::WriteBytes;

class CollectingSink : public SongsListSink {
 public:
  void PrepareForLoading() override {}
  void TakeEntry(std::unique_ptr<SongsListItem> entry) override { entries.push_back(*entry); }
  std::vector<SongsListItem> entries;
};

// Reads path with the reader its kind asks for.
std::vector<SongsListItem> ReadBack(const std::string& path) {
  CollectingSink sink;
  switch (DetectListFile(path)) {
    case M3uPlaylist:
      ReadM3uPlaylist(path, sink);
      break;
    case PlsPlaylist:
      ReadPlsPlaylist(path, sink);
      break;
    case XspfPlaylist:
      ReadXspfPlaylist(path, sink);
      break;
    case Version200List:
      ReadVersion200List(path, sink);
      break;
    default:
      ADD_FAILURE() << path << " is not recognised as a list";
  }
  return sink.entries;
}

std::vector<const SongsListItem*> Pointers(const std::vector<SongsListItem>& songs) {
  std::vector<const SongsListItem*> pointers;
  for (const auto& s : songs) pointers.push_back(&s);
  return pointers;
}

TEST(ListExport, EveryFormatReadsBackAsTheSameSongs) {
  TempDir dir;
  const std::string d = std::filesystem::canonical(dir.path()).string();
  std::filesystem::create_directories(d + "/lists/music");
  const std::string folder = d + "/lists";
  const std::vector<SongsListItem> songs = {
      {"A B", folder + "/music/a b.mp3", 3},
      {"Caf\xC3\xA9 \xE2\x80\x93 Live", folder + "/Caf\xC3\xA9.mp3"},
      {"Windows caf\xE9", d + "/elsewhere/x.mp3"},  // code page 1252, outside the folder
      {"Stream", "http://example.com/live/stream.mp3?id=1&b=2"},
      {"Two\r\nlines\tand a tab", folder + "/#hash.mp3"},
      {"R&B <1> \"q\"", folder + "/R&B <1>.mp3"},
      {"Blank end", folder + "/blank end "},
      {"Line\nbreak", folder + "/line\nbreak.mp3"},
      {"", folder + "/untitled.mp3"},
      {"Track 7", "D:\\Track07.cda"},  // a Windows list's song stays as written
  };
  // What every reader gives back: UTF-8 titles on one line, the same paths.
  std::vector<SongsListItem> expected = songs;
  for (auto& e : expected) e.RepeatCount = 0;
  expected[2].Title = "Windows caf\xC3\xA9";
  expected[4].Title = "Two  lines and a tab";
  expected[7].Title = "Line break";

  const struct {
    const char* name;
    ListFileKind kind;
  } formats[] = {
      {"party.m3u", M3uPlaylist},
      {"party.m3u8", M3uPlaylist},
      {"party.pls", PlsPlaylist},
      {"party.xspf", XspfPlaylist},
  };
  for (const auto& f : formats) {
    const std::string path = folder + "/" + f.name;
    const auto format = ListFormatOfName(path);
    ASSERT_TRUE(format.has_value()) << f.name;
    WriteListFile(path, *format, Pointers(songs));
    EXPECT_EQ(DetectListFile(path), f.kind) << f.name;
    const std::string text = ReadBytes(path);
    EXPECT_TRUE(IsValidUtf8(text)) << f.name;
    const std::vector<SongsListItem> back = ReadBack(path);
    ASSERT_EQ(back.size(), expected.size()) << f.name << "\n" << text;
    for (std::size_t i = 0; i < back.size(); ++i) {
      // An empty title reads back as the base name, as for any playlist.
      const std::string title = expected[i].Title.empty() ? "untitled" : expected[i].Title;
      EXPECT_EQ(back[i].Title, title) << f.name << " entry " << i;
      EXPECT_EQ(back[i].FileName, expected[i].FileName) << f.name << " entry " << i;
    }
  }

  // The text playlists name songs inside the list's folder relatively and
  // others absolutely; what a line cannot hold is a file URI.
  const std::string m3u = ReadBytes(folder + "/party.m3u");
  EXPECT_TRUE(m3u.starts_with("#EXTM3U\n#EXTINF:-1,A B\nmusic/a b.mp3\n")) << m3u;
  EXPECT_NE(m3u.find("\n" + d + "/elsewhere/x.mp3\n"), std::string::npos) << m3u;
  EXPECT_NE(m3u.find("\nfile://" + FileUri(folder + "/#hash.mp3").substr(7) + "\n"),
            std::string::npos)
      << m3u;
  const std::string pls = ReadBytes(folder + "/party.pls");
  EXPECT_NE(pls.find("File1=music/a b.mp3\nTitle1=A B\n"), std::string::npos) << pls;
  EXPECT_NE(pls.find("NumberOfEntries=10\n"), std::string::npos) << pls;
  const std::string xspf = ReadBytes(folder + "/party.xspf");
  EXPECT_NE(xspf.find("<location>file://" + FileUri(folder).substr(7) +
                      "/R%26B%20%3C1%3E.mp3</location>"),
            std::string::npos)
      << xspf;
  EXPECT_NE(xspf.find("<title>R&amp;B &lt;1&gt; &quot;q&quot;</title>"), std::string::npos);

  // Our own format keeps the repeat counts and every byte.
  WriteListFile(folder + "/party.ofl", ListFileFormat::SongsList, Pointers(songs));
  EXPECT_EQ(ReadBack(folder + "/party.ofl"), songs);
}

// The same songs as other players write them: an extended M3U in the form
// Audacious and VLC write (file URIs, lengths in seconds), and an XSPF with
// relative references. Our exports read back as the same list.
TEST(ListExport, ExportsReadAsWhatOtherPlayersWriteForTheSameSongs) {
  TempDir dir;
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  std::filesystem::create_directories(folder + "/music");
  const std::vector<SongsListItem> songs = {
      {"Artist - One", folder + "/music/one.mp3"},
      {"Ni\xC3\xB1o", folder + "/music/Ni\xC3\xB1o & co.ogg"},
      {"stream", "http://example.com/stream.mp3"},
  };
  const std::string base = FileUri(folder).substr(7);
  const struct {
    const char* peer;
    std::string content;
  } peers[] = {
      {"peer.m3u",
       "#EXTM3U\n#EXTINF:215,Artist - One\nfile://" + base +
           "/music/one.mp3\n#EXTINF:187,Ni\xC3\xB1o\nfile://" + base +
           "/music/Ni%C3%B1o%20%26%20co.ogg\n#EXTINF:-1,stream\nhttp://example.com/stream.mp3\n"},
      {"peer.xspf",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" "
       "xmlns=\"http://xspf.org/ns/0/\"><trackList>"
       "<track><location>music/one.mp3</location><title>Artist - One</title>"
       "<duration>215000</duration></track>"
       "<track><location>music/Ni%C3%B1o%20%26%20co.ogg</location><title>Ni\xC3\xB1o</title>"
       "</track><track><location>http://example.com/stream.mp3</location></track>"
       "</trackList></playlist>\n"},
  };
  for (const auto& p : peers) {
    WriteBytes(folder + "/" + p.peer, p.content);
    const std::vector<SongsListItem> theirs = ReadBack(folder + "/" + p.peer);
    EXPECT_EQ(theirs, songs) << p.peer;
    const std::string ours = folder + "/ours" + std::string(PathExtension(p.peer));
    WriteListFile(ours, *ListFormatOfName(ours), Pointers(songs));
    EXPECT_EQ(ReadBack(ours), theirs) << p.peer;
  }
}

TEST(ListExport, FormatsFollowTheExtensionAndFailuresSaySo) {
  const struct {
    const char* name;
    std::optional<ListFileFormat> format;
  } cases[] = {
      {"a.ofl", ListFileFormat::SongsList},
      {"a.LST", ListFileFormat::SongsList},
      {"a.M3U", ListFileFormat::M3u},
      {"a.m3u8", ListFileFormat::M3u},
      {"a.pls", ListFileFormat::Pls},
      {"a.Xspf", ListFileFormat::Xspf},
      {"a.txt", std::nullopt},
      {"m3u", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ListFormatOfName(c.name), c.format) << c.name;

  TempDir dir;
  WriteBytes(dir.File("plain"), "");
  const SongsListItem song("Song", "/music/song.mp3");
  const std::vector<const SongsListItem*> one = {&song};
  try {
    WriteListFile(dir.File("plain/new.m3u"), ListFileFormat::M3u, one);
    ADD_FAILURE() << "no error";
  } catch (const AppError& error) {
    EXPECT_EQ(std::string(error.Message()), "Unable to save new!");
  }
}

}  // namespace
