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

// A line stays as it is when it is UTF-8; anything else is code page 1252
// (malformed, overlong, surrogate, out-of-range and cut sequences alike).
TEST(PlaylistEntries, LinesThatAreNotUtf8AreReadAsCodePage1252) {
  const struct {
    const char* line;
    const char* text;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xF0\x9F\x8E\xB5"},
      {"caf\xE9", "caf\xC3\xA9"},
      {"\x80\x8A\x9F\x81", "\xE2\x82\xAC\xC5\xA0\xC5\xB8\xC2\x81"},
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                                  // overlong '/'
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},                  // a surrogate
      {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},  // past U+10FFFF
      {"ok \xE2\x82", "ok \xC3\xA2\xE2\x80\x9A"},                        // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(PlaylistText(c.line), c.text) << c.line;
}

}  // namespace
