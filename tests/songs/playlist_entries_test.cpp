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
  EXPECT_EQ(UrlTitle("http://user:pw@radio.example:8000/live%201/?x=1#top"),
            "radio.example:8000/live 1");
  EXPECT_EQ(UrlTitle("mms://host"), "host");
  EXPECT_EQ(UrlTitle("http://a@b@host/p%00q"), "host/pq");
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
