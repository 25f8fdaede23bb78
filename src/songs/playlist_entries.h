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

// The local path that a file:// URI names ("file:///music/A%20B.mp3",
// "file://localhost/music/x.mp3" or "file:/music/x.mp3"), percent-decoded;
// nothing when written is no such URI, names another host, or decodes to a
// path holding a NUL byte.
std::optional<std::string> DecodeFileUri(std::string_view written);

// A readable title for a URL: its host and path, percent-decoded, without
// the scheme, user name, password, query or fragment
// ("http://u:pw@radio.example:8000/live%201?x" gives "radio.example:8000/live 1").
std::string UrlTitle(std::string_view url);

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
