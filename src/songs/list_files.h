// The songs-list files: recognising a list file, the version 1.00 and 2.00
// readers, the M3U, PLS and XSPF readers, and the version 2.00 writer (the
// playlist writers are in list_export.h).
//
// The readers hand each entry to a SongsListSink, so that the list window
// (which implements the sink) decides where entries go; they never hold the
// list themselves. No Qt. Every function blocks on the disk and raises
// AppError with the complete message for the user; callable from any thread,
// but the list window calls them on the user-interface thread.
#ifndef SONGS_LIST_FILES_H
#define SONGS_LIST_FILES_H

#include <memory>
#include <span>
#include <string>

#include "songs_list_item.h"

// What DetectListFile finds. The values are fixed.
enum ListFileKind : int {
  Version100List = 0,  // songs-list file version 1.00 (text)
  Version200List = 1,  // songs-list file version 2.00 (binary)
  M3uPlaylist = 2,     // recognised by the extension .M3U, any case
  PlsPlaylist = 3,     // a "NumberOfEntries" key in section "playlist"
  NotASongsList = 4,   // readable but none of the above
  CannotOpen = 5,      // cannot be opened for reading
  XspfPlaylist = 6,    // an XSPF playlist: its namespace, or the extension .XSPF
};

// The 18 header bytes of each version.
inline constexpr char kVersion100Header[] = "ZOLV Orfeola v1.00";
inline constexpr char kVersion200Header[] = "ZOLV\xFFOrfeola\xFFv2.00";
inline constexpr std::size_t kListHeaderSize = 18;

// Where a reader puts what it reads.
class SongsListSink {
 public:
  virtual ~SongsListSink() = default;
  // Called once, after the file has been opened and its header accepted and
  // before the first entry: a replacing load empties the list here.
  virtual void PrepareForLoading() = 0;
  // Takes one entry read from the file. May raise AppError (the list is full),
  // which ends the reading; entries taken before stay.
  virtual void TakeEntry(std::unique_ptr<SongsListItem> entry) = 0;
};

// Recognises the file at path by its content (the extension counts only for
// M3U, and for an XML file named .xspf). Never raises.
ListFileKind DetectListFile(const std::string& path);

// The readers. Each raises "Unable to open <base name>!" when the file cannot
// be opened; the version readers raise "<base name> is not a ZOLV Orfeola
// version 1.00 (2.00) Songs List File!" for a missing or wrong header.
// Malformed content is never an error: text lines are taken as paths, and a
// version 2.00 record cut by the end of the file is dropped.
void ReadVersion100List(const std::string& path, SongsListSink& sink);
void ReadVersion200List(const std::string& path, SongsListSink& sink);
// One path per text line (.m3u and .m3u8), no header; also used for an
// unsupported list that the user agreed to open. Lines are read whole; a
// byte-order mark, blank lines and lines starting with '#' are skipped, and
// trailing blanks and CR are trimmed. A line in UTF-8 is taken as it stands,
// any other line as code page 1252. The title of an "#EXTINF:length,Title"
// line is the next entry's title. Entries are resolved as
// playlist_entries.h says.
void ReadM3uPlaylist(const std::string& path, SongsListSink& sink);
// The keys File1, File2, ... of section "playlist" until the first missing or
// empty one, read whole; TitleN, when present, is the title of entry N.
// Entries are resolved as for M3U.
void ReadPlsPlaylist(const std::string& path, SongsListSink& sink);
// The tracks of an XSPF playlist, in order: each <track> with a <location>
// gives an entry (the first location; a file:// URI names a local file, a
// relative reference is relative to the playlist's folder), titled by its
// <title> when it has one. Malformed XML is not an error: what was read up
// to the fault is kept.
void ReadXspfPlaylist(const std::string& path, SongsListSink& sink);

// Writes entries as a version 2.00 file at path. The file is written beside
// the target under a temporary name and renamed over it only when every write
// succeeded, so a failed save leaves any previous file intact and no
// temporary file behind. Raises "Unable to save <base name>!" when the file
// cannot be created (or an existing one is read-only) and "Insufficient disk
// space to save <base name>!" when a write stores fewer bytes than asked.
void WriteVersion200List(const std::string& path, std::span<const SongsListItem* const> entries);
// Writes data as the whole of the list file at path, in the same way and with
// the same errors as WriteVersion200List.
void ReplaceListFile(const std::string& path, const std::string& data);

// The texts of the messages, for callers that report them.
std::string UnableToOpenMessage(const std::string& path);
std::string UnsupportedListQuestion(const std::string& path);

#endif  // SONGS_LIST_FILES_H
