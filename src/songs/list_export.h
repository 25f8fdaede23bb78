// Writing the songs list in the playlist formats that other players read:
// extended M3U, PLS and XSPF, beside our own version 2.00 file.
//
// The playlists are UTF-8 (a title that is not is read as code page 1252).
// M3U and PLS name a song inside the list's folder (or below it) by its path
// relative to that folder, and any other song by its absolute path; XSPF
// names every song by a file:// URI. URLs, and paths with a drive letter
// from Windows lists, are written as they stand. A playlist keeps titles and
// paths only: repeat counts are not part of these formats.
//
// No Qt. Writing blocks on the disk and raises AppError with the messages of
// WriteVersion200List, through the same all-or-nothing replacement. Any
// thread.
#ifndef SONGS_LIST_EXPORT_H
#define SONGS_LIST_EXPORT_H

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "songs_list_item.h"

// The formats the list can be written in.
enum class ListFileFormat {
  SongsList,  // version 2.00 songs-list file (.ofl, .lst)
  M3u,        // extended M3U (.m3u, .m3u8)
  Pls,        // PLS version 2 (.pls)
  Xspf,       // XSPF version 1 (.xspf)
};

// The format that the extension of path asks for; nothing for another
// extension or none.
std::optional<ListFileFormat> ListFormatOfName(std::string_view path);

// The text of each playlist format for entries, for a list in folder (an
// absolute path without a trailing '/'). Relative entries are taken against
// the working folder, as the player opens them.
std::string M3uText(std::span<const SongsListItem* const> entries, const std::string& folder);
std::string PlsText(std::span<const SongsListItem* const> entries, const std::string& folder);
std::string XspfText(std::span<const SongsListItem* const> entries);

// Writes entries to path in format.
void WriteListFile(const std::string& path, ListFileFormat format,
                   std::span<const SongsListItem* const> entries);

#endif  // SONGS_LIST_EXPORT_H
