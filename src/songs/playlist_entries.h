// How a line of an M3U playlist or a value of a PLS playlist becomes an
// entry of the songs list, as other players write them: relative paths are
// relative to the playlist's folder, file:// URIs name local files, other URLs
// are streams, and Windows lists use '\' as the separator.
//
// No Qt. ResolvePlaylistPath looks at the disk (one or two stat calls);
// everything else is plain text work. Any thread.
#ifndef SONGS_PLAYLIST_ENTRIES_H
#define SONGS_PLAYLIST_ENTRIES_H

#include <optional>
#include <string>
#include <string_view>

#include "songs_list_item.h"

// text with its %XX escapes decoded; a '%' that starts no escape stays as it
// is.
std::string PercentDecoded(std::string_view text);

// The local path that a file:// URI names ("file:///music/A%20B.mp3",
// "file://localhost/music/x.mp3" or "file:/music/x.mp3"), percent-decoded;
// nothing when written is no such URI, names another host, or decodes to a
// path holding a NUL byte.
std::optional<std::string> DecodeFileUri(std::string_view written);

// The title of a URL: the base name of its path, percent-decoded
// ("http://example.com/music/stream.mp3?x=1" gives "stream"); the host when
// the path names nothing ("http://u:pw@radio.example:8000/" gives
// "radio.example:8000").
std::string UrlTitle(std::string_view url);

// Appends code point value (at most 0x10FFFF) to text in UTF-8.
void AppendUtf8(std::string& text, char32_t value);
// Whether text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);
// text read as Windows code page 1252, in UTF-8; the five bytes the code page
// leaves unassigned are taken as the control characters of the same value.
std::string Utf8FromCp1252(std::string_view text);
// Text of a playlist line as the list keeps it: UTF-8 as it stands, anything
// else read as code page 1252 (the lists of Windows players).
std::string PlaylistText(std::string_view text);

// The file:// URI of an absolute path, with every byte outside the URI's
// unreserved characters and '/' percent-encoded ("/m/A B.mp3" gives
// "file:///m/A%20B.mp3").
std::string FileUri(std::string_view absolutePath);

// The title of an extended M3U "#EXTINF:length,Title" line (attributes before
// the comma may be quoted and hold commas); empty when the line has none.
std::string ExtinfTitle(std::string_view line);

// The path an entry keeps for written, a path as a playlist in folder holds
// it (folder absolute, without a trailing '/'):
// - a file:// URI gives the path it names; another URL stays as written;
// - an absolute path, or one with a drive letter, stays as written;
// - a relative path is taken relative to folder;
// - when that path does not exist and written holds '\', the path with '\'
//   read as '/' (relative to folder unless it starts at the root) is used if
//   it exists.
// The resolved path is what the entry keeps, so that the song is found
// wherever the program runs, and what a later save writes.
std::string ResolvePlaylistPath(std::string_view written, const std::string& folder);

// The entry for written in a playlist in folder: its resolved path, and as
// title the given title when there is one, else the URL's title or the base
// name of the path as written.
SongsListItem PlaylistEntry(std::string_view written, const std::string& folder,
                            const std::string& title);

#endif  // SONGS_PLAYLIST_ENTRIES_H
