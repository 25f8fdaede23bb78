// The rules by which a playlist line becomes an entry, on their own.
#include "playlist_entries.h"

#include <gtest/gtest.h>

namespace {

TEST(PlaylistEntries, FileUrisDecodeToLocalPathsOnly) {
  const struct {
    const char* written;
    const char* path;  // null: no local path
  } cases[] = {
      {"file:///m/A%20B%c3%a9.mp3", "/m/A B\xC3\xA9.mp3"},
      {"FILE://localhost/m/x.mp3", "/m/x.mp3"},
      {"file:/m/x.mp3", "/m/x.mp3"},
      {"file:///m/100%25%zz%4", "/m/100%%zz%4"},  // bad escapes stay as written
      {"file://server/share/x.mp3", nullptr},     // another host
      {"file:///m/a%00b.mp3", nullptr},           // a NUL would cut the path
      {"file://", nullptr},
      {"/m/plain.mp3", nullptr},
  };
  for (const auto& c : cases) {
    const auto path = DecodeFileUri(c.written);
    if (c.path == nullptr) {
      EXPECT_FALSE(path.has_value()) << c.written;
    } else {
      EXPECT_EQ(path.value_or("<none>"), c.path) << c.written;
    }
  }
}

TEST(PlaylistEntries, UrlsAndExtinfLinesGiveReadableTitles) {
  // The base name of the URL's path; the host when the path names nothing.
  const struct {
    const char* url;
    const char* title;
  } titles[] = {
      {"http://example.com/stream.mp3", "stream"},
      {"http://user:pw@radio.example:8000/live%201/?x=1#top", "live 1"},
      {"https://host/music/Song.Name.ogg?session=a/b.c", "Song.Name"},
      {"http://host/a%2Fb%2Ec.mp3", "b.c"},  // escapes count as what they stand for
      {"http://host/.hidden", ".hidden"},
      {"http://u:pw@radio.example:8000/", "radio.example:8000"},
      {"mms://host", "host"},
      {"http://a@b@host/p%00q", "pq"},
  };
  for (const auto& t : titles) EXPECT_EQ(UrlTitle(t.url), t.title) << t.url;
  EXPECT_TRUE(IsUrl("rtsp+tcp://host/x"));
  EXPECT_FALSE(IsUrl("C://x"));  // one letter is a drive, not a scheme
  EXPECT_FALSE(IsUrl("/music/http://x.mp3"));
  EXPECT_FALSE(IsUrl("1a://x"));

  EXPECT_EQ(ExtinfTitle("#EXTINF:123,Artist - Title, Part 2 "), "Artist - Title, Part 2");
  EXPECT_EQ(ExtinfTitle("#EXTINF:-1 tvg-name=\"a,b\" group=\"x\",Radio"), "Radio");
  EXPECT_EQ(ExtinfTitle("#extinf:5,lower"), "lower");
  EXPECT_EQ(ExtinfTitle("#EXTINF:5"), "");
  EXPECT_EQ(ExtinfTitle("#EXTM3U"), "");
}

}  // namespace
