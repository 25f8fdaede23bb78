#include "list_export.h"

#include <filesystem>

#include "list_files.h"
#include "paths.h"
#include "playlist_entries.h"

namespace {

// The path of an entry on its own: relative entries against the working
// folder, and "." and ".." taken out.
std::string AbsoluteSongPath(const std::string& fileName) {
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(fileName, ignored);
  return (absolute.empty() ? std::filesystem::path(fileName) : absolute)
      .lexically_normal()
      .string();
}

// Whether an entry names a song at all; an entry without a file name has no
// place in a playlist.
bool NamesSong(const SongsListItem* entry) {
  return !entry->FileName.empty();
}

// Whether an entry's file name is written as it stands: a URL, or a path
// with a drive letter (a song of a Windows list, which names no file here).
bool KeptAsWritten(const SongsListItem& entry) {
  return IsUrl(entry.FileName) || platform::HasDriveLetter(entry.FileName);
}

// A line of a text playlist for an entry: a URL as it stands, a song inside
// folder relative to it, any other song absolute. A path that a line cannot
// hold (a line break, or a leading '#' that would make it a comment) is
// written as a file:// URI.
std::string PlaylistLine(const SongsListItem& entry, const std::string& folder) {
  if (KeptAsWritten(entry)) return entry.FileName;
  const std::string path = AbsoluteSongPath(entry.FileName);
  std::string line = path;
  const std::string prefix = folder + "/";
  if (path.starts_with(prefix) && path.size() > prefix.size()) line = path.substr(prefix.size());
  // Readers trim the blanks at the end of a line.
  const bool blankEnd = line.back() == ' ' || line.back() == '\t';
  if (line.find_first_of("\r\n") != std::string::npos || line.front() == '#' || blankEnd ||
      line.starts_with("file:"))
    return FileUri(path);
  return line;
}

// The title as one line of UTF-8: line breaks and tabs become spaces.
std::string TitleText(const SongsListItem& entry) {
  std::string title = PlaylistText(entry.Title);
  for (char& c : title)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return title;
}

// text with the characters that XML gives a meaning escaped, and the control
// characters that XML 1.0 cannot hold left out.
std::string XmlEscaped(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        result += "&amp;";
        break;
      case '<':
        result += "&lt;";
        break;
      case '>':
        result += "&gt;";
        break;
      case '"':
        result += "&quot;";
        break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r')
          result.push_back(c);
    }
  }
  return result;
}

}  // namespace

std::optional<ListFileFormat> ListFormatOfName(std::string_view path) {
  using platform::HasExtension;
  if (HasExtension(path, ".ofl") || HasExtension(path, ".lst")) return ListFileFormat::SongsList;
  if (HasExtension(path, ".m3u") || HasExtension(path, ".m3u8")) return ListFileFormat::M3u;
  if (HasExtension(path, ".pls")) return ListFileFormat::Pls;
  if (HasExtension(path, ".xspf")) return ListFileFormat::Xspf;
  return std::nullopt;
}

std::string M3uText(std::span<const SongsListItem* const> entries, const std::string& folder) {
  // The length is not known without opening every song: -1 says so.
  std::string text = "#EXTM3U\n";
  for (const SongsListItem* entry : entries) {
    if (!NamesSong(entry)) continue;
    text += "#EXTINF:-1," + TitleText(*entry) + "\n";
    text += PlaylistLine(*entry, folder) + "\n";
  }
  return text;
}

std::string PlsText(std::span<const SongsListItem* const> entries, const std::string& folder) {
  std::string text = "[playlist]\n";
  int n = 0;
  for (const SongsListItem* entry : entries) {
    if (!NamesSong(entry)) continue;
    const std::string number = std::to_string(++n);
    text += "File" + number + "=" + PlaylistLine(*entry, folder) + "\n";
    text += "Title" + number + "=" + TitleText(*entry) + "\n";
    text += "Length" + number + "=-1\n";
  }
  text += "NumberOfEntries=" + std::to_string(n) + "\nVersion=2\n";
  return text;
}

std::string XspfText(std::span<const SongsListItem* const> entries) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
      "  <trackList>\n";
  for (const SongsListItem* entry : entries) {
    if (!NamesSong(entry)) continue;
    const std::string location =
        KeptAsWritten(*entry) ? entry->FileName : FileUri(AbsoluteSongPath(entry->FileName));
    text += "    <track>\n";
    text += "      <location>" + XmlEscaped(location) + "</location>\n";
    text += "      <title>" + XmlEscaped(TitleText(*entry)) + "</title>\n";
    text += "    </track>\n";
  }
  text += "  </trackList>\n</playlist>\n";
  return text;
}

void WriteListFile(const std::string& path, ListFileFormat format,
                   std::span<const SongsListItem* const> entries) {
  std::error_code ignored;
  const std::string folder =
      std::filesystem::absolute(path, ignored).lexically_normal().parent_path().string();
  switch (format) {
    case ListFileFormat::SongsList:
      WriteVersion200List(path, entries);
      return;
    case ListFileFormat::M3u:
      ReplaceListFile(path, M3uText(entries, folder));
      return;
    case ListFileFormat::Pls:
      ReplaceListFile(path, PlsText(entries, folder));
      return;
    case ListFileFormat::Xspf:
      ReplaceListFile(path, XspfText(entries));
      return;
  }
}
