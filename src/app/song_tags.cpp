#include "song_tags.h"

#include <QDir>
#include <QStandardPaths>
#include <mutex>

#include "module.h"
#include "song_tags_module.h"

namespace {

// The module's entry, loaded at the first call; null when the module cannot
// be loaded (then every song has empty tags). Kept loaded for the process's
// life.
TagsModuleEntry Entry() {
  static TagsModuleEntry entry = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    if (platform::HMODULE module = platform::LoadLibraryA(kTagsModuleName))
      entry = reinterpret_cast<TagsModuleEntry>(platform::GetProcAddress(module, kTagsModuleEntry));
  });
  return entry;
}

}  // namespace

SongTags ReadSongTags(const QString& path, const QString& artFolder) {
  SongTags tags;
  if (const TagsModuleEntry read = Entry()) read(path, artFolder, tags);
  return tags;
}

QString ArtCacheFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
      .filePath("orfeola/art");
}
