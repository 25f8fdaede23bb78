// The entry of liborfeola_tags.so, the module that reads song tags with
// TagLib for ReadSongTags (song_tags.h). The program loads it by name at the
// first call and binds the entry by kTagsModuleEntry; the module and the
// program are built together, so the entry passes Qt types.
//
// The entry blocks on the file and may be called from any thread; it never
// throws, and leaves tags as they are for a file without tags, unreadable or
// of a format TagLib does not know.
#ifndef APP_SONG_TAGS_MODULE_H
#define APP_SONG_TAGS_MODULE_H

#include <QString>

#include "song_tags.h"

inline constexpr char kTagsModuleName[] = "ORFEOLA_TAGS.DLL";  // liborfeola_tags.so
inline constexpr char kTagsModuleEntry[] = "OrfeolaReadSongTags";

// Fills tags from the file at path; the picture goes into artFolder.
using TagsModuleEntry = void (*)(const QString& path, const QString& artFolder, SongTags& tags);

extern "C" __attribute__((visibility("default"))) void OrfeolaReadSongTags(const QString& path,
                                                                           const QString& artFolder,
                                                                           SongTags& tags);

#endif  // APP_SONG_TAGS_MODULE_H
