// SongTags: what a song file's tags say, for the desktop's media controls.
//
// ReadSongTags reads the artist, album, track number and genre with TagLib
// (in the module liborfeola_tags.so, loaded at the first call, so that a start
// does not load TagLib), and writes the embedded front picture (ID3v2, FLAC,
// Vorbis comments, MP4) into the user's cache folder, once per picture: the file is named by the
// picture's content, so a picture already written is not written again. The
// songs list's titles do not come from here; they stay the file names.
//
// ReadSongTags blocks on the file: it may be called from any thread, and the
// media controls call it on a worker thread so that it never delays the start
// of a song. It never throws: a file without tags, unreadable or of a format
// TagLib does not know gives empty tags, and so does every file when the
// module cannot be loaded.
#ifndef APP_SONG_TAGS_H
#define APP_SONG_TAGS_H

#include <QString>

struct SongTags {
  QString artist;       // empty when the song has none
  QString album;        // empty when the song has none
  int trackNumber = 0;  // 0 when the song has none
  QString genre;        // empty when the song has none
  QString artPath;      // the picture in the cache folder; empty when none
};

// Reads the tags of the file at path (UTF-8 on Linux); the picture goes into
// artFolder (created when needed).
SongTags ReadSongTags(const QString& path, const QString& artFolder);

// The folder for pictures: "orfeola/art" in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache).
QString ArtCacheFolder();

#endif  // APP_SONG_TAGS_H
