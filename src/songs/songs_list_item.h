// One entry of the songs list and the media type derived from its file name.
//
// Everything here is plain value code without Qt: it may be used from any
// thread, and nothing in it blocks except SongFileExists, which opens the file.
#ifndef SONGS_SONGS_LIST_ITEM_H
#define SONGS_SONGS_LIST_ITEM_H

#include <cstdint>
#include <string>
#include <string_view>

#include "paths.h"

// The media type of a song. Never stored: it is computed from the file
// extension whenever it is needed. The values are fixed: they are the image
// index in the list's icon strip, the offset of the type icon (501 + value) and
// the order of the sort by type.
enum SongType : int {
  MidiSequencer = 0,  // .MID, .RMI
  WaveAudio = 1,      // .WAV, .SND, .AU, .AIF, .AIFF, .AIFC
  CdAudioTrack = 2,   // .CDA
  DigitalVideo = 3,   // .AVI, .QT, .QTW, .MOV, .MPG, .DAT, .ENC, .M1V, .MPE
  MpegAudio = 4,      // .MP, .MP1, .MP2, .MP3
  ModuleAudio = 5,    // .MOD, .NST, .WOW, .OKT, .STM, .S3M, .669, .FAR, .MTM, .XM
  UnknownType = 6,    // anything else, including no extension
};

inline constexpr int kSongTypeCount = 7;

// The type name shown to the user ("MIDI Sequencer" ... "Unknown type").
// Values outside the enumeration give the name of UnknownType.
const char* SongTypeName(SongType type);

// The path helpers of the songs list: the extension and the base name, which
// every songs-list message and every default title uses.
using platform::BaseName;
using platform::PathExtension;

// Whether path is a URL ("http://host/stream", a scheme of two characters or
// more followed by "://") rather than a file. A URL is of unknown type and never exists as a file.
bool IsUrl(std::string_view path);

// The media type that a file name classifies as (extension compared in upper
// case against the 32-entry table; the first match wins). A URL is
// UnknownType.
SongType SongTypeOfPath(std::string_view path);

// The title that the add-songs command gives a CD track: "CD Audio Track %d".
std::string CdTrackTitle(int trackNumber);

// A plain value object: the title shown in the list, the path of the song file
// as the user gave it (never normalised, may be relative) and how many extra
// times the song is played after its first play.
class SongsListItem {
 public:
  std::string Title;             // any bytes; 50 characters when entered by the user
  std::string FileName;          // any bytes; 259 characters when entered or read from a text line
  std::uint8_t RepeatCount = 0;  // 0..200 through the properties dialog, any byte from a file

  SongsListItem() = default;
  SongsListItem(std::string title, std::string fileName, std::uint8_t repeatCount = 0);

  // An entry made from a path alone: the title is the base name of the path,
  // the repeat count 0 (text list lines, M3U and PLS entries, added songs).
  static SongsListItem FromPath(std::string_view fileName);

  void SetTitle(std::string_view title) { Title = title; }
  void SetFileName(std::string_view fileName) { FileName = fileName; }
  void SetRepeatCount(std::uint8_t repeatCount) { RepeatCount = repeatCount; }
  // Copies all three fields of another entry into this one.
  void AssignFrom(const SongsListItem& other);

  // The media type of FileName; a default entry is UnknownType.
  SongType GetSongType() const;
  // False for an empty FileName and for a URL; true for a CD track without
  // touching the file (tracks play through the CD device); otherwise whether
  // FileName opens for reading as a file (a directory does not count). Blocks
  // for the open.
  bool SongFileExists() const;
  // The decimal number after the first five characters of the base name
  // ("Track07" gives 7), read like atoi, truncated to 8 bits; 0 when the base
  // name is five characters or shorter or holds no digits there.
  std::uint8_t GetCdTrackNumber() const;

  bool operator==(const SongsListItem&) const = default;
};

#endif  // SONGS_SONGS_LIST_ITEM_H
