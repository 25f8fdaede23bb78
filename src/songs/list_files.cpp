#include "list_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <filesystem>

#include "app_error.h"
#include "ascii.h"
#include "atomic_file.h"
#include "files.h"
#include "playlist_entries.h"
#include "profile.h"
#include "textfile.h"

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string NotVersionMessage(const std::string& path, const char* version) {
  return BaseName(path) + " is not a ZOLV Orfeola version " + version + " Songs List File!";
}

// A C stdio file that closes itself when the reader leaves, also by an error.
class InputFile {
 public:
  explicit InputFile(const std::string& path) {
    file_ = platform::OpenRegularFileStream(path.c_str());
  }
  ~InputFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_ = nullptr;
};

// One read of a text line as a path: a NUL byte ends it (a path is a C
// string), then one trailing line feed is removed.
std::string LinePath(const std::string& piece) {
  std::string path(piece.c_str());
  if (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

// A whole line of a playlist as text: a NUL byte ends it, and the line feed
// and any blanks and CR before it are dropped.
std::string_view TextLine(const std::string& piece) {
  std::string_view line(piece.c_str());
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' ||
                           line.back() == '\t')) {
    line.remove_suffix(1);
  }
  return line;
}

// The absolute folder of a playlist file, against which its relative entries
// are resolved.
std::string FolderOf(const std::string& path) {
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::absolute(path, ignored).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

// Takes every remaining line piece of file as one entry.
void LoadTextLines(platform::TextFile& file, SongsListSink& sink) {
  std::string piece;
  while (file.ReadLine(piece))
    sink.TakeEntry(std::make_unique<SongsListItem>(SongsListItem::FromPath(LinePath(piece))));
}

// Reads one 0x00-terminated field; false when the end of the file comes first.
bool ReadField(std::FILE* file, std::string& field) {
  field.clear();
  int c;
  while ((c = std::getc(file)) != EOF) {
    if (c == 0) return true;
    field.push_back(static_cast<char>(c));
  }
  return false;
}

// How much of a file's start DetectListFile reads: the headers and the first
// lines of a PLS file.
constexpr std::size_t kDetectWindow = 4096;

// Whether start (the first bytes of a file) holds a "[playlist]" section
// header line. A NUL byte marks a binary file, which is no profile file. Only
// then is the whole file read as a profile, so that a large media file costs
// one small read.
bool StartsPlaylistSection(std::string_view start) {
  if (start.find('\0') != std::string_view::npos) return false;
  if (start.substr(0, 3) == "\xEF\xBB\xBF") start.remove_prefix(3);
  while (!start.empty()) {
    const auto end = start.find_first_of("\r\n");
    std::string_view line = start.substr(0, end);
    start.remove_prefix(end == std::string_view::npos ? start.size() : end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() != '[') continue;
    line.remove_prefix(1);
    const auto close = line.find(']');
    if (close != std::string_view::npos) line = line.substr(0, close);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (platform::EqualNoCase(line, "playlist")) return true;
  }
  return false;
}

constexpr std::string_view kXspfNamespace = "http://xspf.org/ns/0/";

// Whether start (the first bytes of a file at path) begins an XSPF playlist:
// XML text that names the XSPF namespace, or any XML text when the file is
// named .xspf.
bool IsXspfStart(std::string_view start, const std::string& path) {
  if (start.find('\0') != std::string_view::npos) return false;
  if (start.starts_with(kUtf8Bom)) start.remove_prefix(kUtf8Bom.size());
  const auto first = start.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || start[first] != '<') return false;
  return start.find(kXspfNamespace) != std::string_view::npos ||
         platform::HasExtension(path, ".XSPF");
}

// The text of XML character data with its references replaced; an unknown
// or malformed reference stays as written.
std::string XmlText(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  while (!text.empty()) {
    const auto amp = text.find('&');
    result.append(text.substr(0, amp));
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp);
    const auto semi = text.find(';');
    const std::string_view name = text.substr(1, semi == std::string_view::npos ? 0 : semi - 1);
    std::string replacement;
    if (name == "amp")
      replacement = "&";
    else if (name == "lt")
      replacement = "<";
    else if (name == "gt")
      replacement = ">";
    else if (name == "quot")
      replacement = "\"";
    else if (name == "apos")
      replacement = "'";
    else if (name.size() > 1 && name.size() < 10 && name.front() == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits(name.substr(hex ? 2 : 1));
      char* end = nullptr;
      const unsigned long value = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
      if (!digits.empty() && *end == '\0' && value > 0 && value <= 0x10FFFF &&
          (value < 0xD800 || value > 0xDFFF)) {
        AppendUtf8(replacement, static_cast<char32_t>(value));
      }
    }
    if (replacement.empty()) {
      result.push_back('&');
      text.remove_prefix(1);
    } else {
      result.append(replacement);
      text.remove_prefix(semi + 1);
    }
  }
  return result;
}

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The local name of an element tag's name ("xspf:track" gives "track").
std::string_view LocalName(std::string_view name) {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

std::string UnableToOpenMessage(const std::string& path) {
  return "Unable to open " + BaseName(path) + "!";
}

std::string UnsupportedListQuestion(const std::string& path) {
  return BaseName(path) +
         " is a Songs List which is not supported by ZOLV Orfeola!\n\nAttempt to open it?";
}

ListFileKind DetectListFile(const std::string& path) {
  // One read from the start serves both the headers and the PLS look: a song
  // file is classified without reading past its first few kilobytes.
  char head[kDetectWindow] = {};
  std::size_t got = 0;
  {
    InputFile file(path);
    if (file.get() == nullptr) return CannotOpen;
    got = std::fread(head, 1, sizeof head, file.get());
  }
  // The first 18 bytes as a C string: it ends at a 0x00 byte or where a short
  // file ends.
  const std::string_view text(head, ::strnlen(head, std::min(got, kListHeaderSize)));
  if (text == std::string_view(kVersion100Header, kListHeaderSize)) return Version100List;
  if (text == std::string_view(kVersion200Header, kListHeaderSize)) return Version200List;
  if (StartsPlaylistSection(std::string_view(head, got)) &&
      platform::GetPrivateProfileIntA("playlist", "NumberOfEntries", -1, path.c_str()) != -1) {
    return PlsPlaylist;
  }
  if (IsXspfStart(std::string_view(head, got), path)) return XspfPlaylist;
  if (platform::HasExtension(path, ".M3U") || platform::HasExtension(path, ".M3U8")) {
    return M3uPlaylist;
  }
  return NotASongsList;
}

void ReadVersion100List(const std::string& path, SongsListSink& sink) {
  platform::TextFile file;
  if (!file.Open(path.c_str())) throw AppError(UnableToOpenMessage(path));
  std::string first;
  if (!file.ReadLine(first) || LinePath(first) != kVersion100Header) {
    throw AppError(NotVersionMessage(path, "1.00"));
  }
  sink.PrepareForLoading();
  LoadTextLines(file, sink);
}

void ReadVersion200List(const std::string& path, SongsListSink& sink) {
  InputFile file(path);
  if (file.get() == nullptr) throw AppError(UnableToOpenMessage(path));
  char head[kListHeaderSize];
  if (std::fread(head, 1, kListHeaderSize, file.get()) != kListHeaderSize ||
      std::memcmp(head, kVersion200Header, kListHeaderSize) != 0) {
    throw AppError(NotVersionMessage(path, "2.00"));
  }
  sink.PrepareForLoading();
  std::string title;
  std::string fileName;
  for (;;) {
    if (!ReadField(file.get(), title) || !ReadField(file.get(), fileName)) break;
    const int repeat = std::getc(file.get());
    if (repeat == EOF) break;
    sink.TakeEntry(
        std::make_unique<SongsListItem>(title, fileName, static_cast<std::uint8_t>(repeat)));
  }
}

void ReadM3uPlaylist(const std::string& path, SongsListSink& sink) {
  platform::TextFile file;
  if (!file.Open(path.c_str())) throw AppError(UnableToOpenMessage(path));
  sink.PrepareForLoading();
  const std::string folder = FolderOf(path);
  std::string piece;
  std::string title;  // from the #EXTINF line before the entry
  for (bool first = true; file.ReadLine(piece, std::string::npos); first = false) {
    std::string_view line = TextLine(piece);
    if (first && line.starts_with(kUtf8Bom)) line.remove_prefix(kUtf8Bom.size());
    if (line.empty()) continue;
    const std::string text = PlaylistText(line);
    if (text.front() == '#') {
      title = ExtinfTitle(text);
      continue;
    }
    sink.TakeEntry(std::make_unique<SongsListItem>(PlaylistEntry(text, folder, title)));
    title.clear();
  }
}

void ReadPlsPlaylist(const std::string& path, SongsListSink& sink) {
  if (DetectListFile(path) == CannotOpen) throw AppError(UnableToOpenMessage(path));
  // The section is read once; looking each key up in the file again would make
  // a long playlist quadratic.
  platform::ProfileSection section;
  if (!section.Load(path.c_str(), "playlist")) throw AppError(UnableToOpenMessage(path));
  sink.PrepareForLoading();
  const std::string folder = FolderOf(path);
  char key[32];
  // NumberOfEntries does not bound the reading; the first missing key does.
  // Values are read whole, however long.
  for (long n = 1; n < LONG_MAX; ++n) {
    std::snprintf(key, sizeof key, "File%ld", n);
    const std::string whole = section.Value(key).value_or("");
    const std::string_view value = TextLine(whole);
    if (value.empty()) break;
    std::snprintf(key, sizeof key, "Title%ld", n);
    const std::string title = section.Value(key).value_or("").c_str();
    sink.TakeEntry(std::make_unique<SongsListItem>(PlaylistEntry(value, folder, title)));
  }
}

void ReadXspfPlaylist(const std::string& path, SongsListSink& sink) {
  std::string xml;
  {
    InputFile file(path);
    if (file.get() == nullptr) throw AppError(UnableToOpenMessage(path));
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) xml.append(buffer, got);
  }
  sink.PrepareForLoading();
  const std::string folder = FolderOf(path);

  // A small scan of the elements: only the depth of each element and the
  // text of <location> and <title> directly inside a <track> count.
  int depth = 0;
  int trackDepth = -1;           // depth of the open <track>, -1 outside one
  std::string* field = nullptr;  // the track's field whose text is being read
  std::string location;
  std::string title;
  bool haveLocation = false;
  std::string text;
  const std::string_view all(xml);
  std::size_t at = 0;
  while (at < all.size()) {
    const auto open = all.find('<', at);
    if (field != nullptr) text.append(XmlText(all.substr(at, open - at)));
    if (open == std::string_view::npos) break;
    const std::string_view rest = all.substr(open);
    if (rest.starts_with("<!--")) {
      const auto end = all.find("-->", open + 4);
      at = end == std::string_view::npos ? all.size() : end + 3;
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      const auto end = all.find("]]>", open + 9);
      if (field != nullptr)
        text.append(
            all.substr(open + 9, (end == std::string_view::npos ? all.size() : end) - (open + 9)));
      at = end == std::string_view::npos ? all.size() : end + 3;
      continue;
    }
    const auto close = all.find('>', open);
    if (close == std::string_view::npos) break;
    at = close + 1;
    std::string_view tag = all.substr(open + 1, close - open - 1);
    if (tag.starts_with('?') || tag.starts_with('!')) continue;
    const bool ending = tag.starts_with('/');
    const bool empty = !ending && tag.ends_with('/');
    if (ending) tag.remove_prefix(1);
    if (empty) tag.remove_suffix(1);
    const std::string_view name = LocalName(tag.substr(0, tag.find_first_of(" \t\r\n")));
    if (ending) {
      --depth;
      if (field != nullptr && depth == trackDepth + 1) {
        *field = std::string(Trimmed(text));
        if (field == &location) haveLocation = true;
        field = nullptr;
      } else if (depth == trackDepth) {
        if (haveLocation && !location.empty()) {
          // A file URI or a URL is taken as it stands; a relative reference
          // is percent-decoded into a path relative to the playlist.
          const bool uri = DecodeFileUri(location).has_value() || IsUrl(location);
          const std::string written = uri ? location : PercentDecoded(location);
          sink.TakeEntry(
              std::make_unique<SongsListItem>(PlaylistEntry(written, folder, PlaylistText(title))));
        }
        trackDepth = -1;
      }
      if (depth < 0) depth = 0;
      continue;
    }
    if (trackDepth < 0 && name == "track") {
      trackDepth = depth;
      location.clear();
      title.clear();
      haveLocation = false;
    } else if (trackDepth >= 0 && depth == trackDepth + 1 && field == nullptr) {
      if (name == "location" && !haveLocation)
        field = &location;
      else if (name == "title")
        field = &title;
      if (field != nullptr) text.clear();
      if (empty) field = nullptr;
    }
    if (!empty) ++depth;
  }
}

void WriteVersion200List(const std::string& path, std::span<const SongsListItem* const> entries) {
  std::string data(kVersion200Header, kListHeaderSize);
  for (const SongsListItem* entry : entries) {
    data.append(entry->Title.c_str());
    data.push_back('\0');
    data.append(entry->FileName.c_str());
    data.push_back('\0');
    data.push_back(static_cast<char>(entry->RepeatCount));
  }
  ReplaceListFile(path, data);
}

void ReplaceListFile(const std::string& path, const std::string& data) {
  const std::string name = BaseName(path);
  // A read-only file stays as it is: renaming over it would replace it, so it
  // is refused here.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 &&
      (S_ISDIR(existing.st_mode) || ::access(path.c_str(), W_OK) != 0)) {
    throw AppError("Unable to save " + name + "!");
  }
  // A list in a read-only folder is rewritten in place, as it can be saved
  // nowhere else beside itself.
  const platform::ReplaceOutcome outcome =
      platform::ReplaceFileContents(path, data, {.newFileMode = 0666, .inPlaceFallback = true});
  switch (outcome.result) {
    case platform::ReplaceResult::Replaced:
      return;
    case platform::ReplaceResult::WriteFailed:
      throw AppError("Insufficient disk space to save " + name + "!");
    case platform::ReplaceResult::RestoreFailed:
      throw AppError("Insufficient disk space to save " + name +
                     "!\n\nThe list as it was is kept in " + outcome.backupPath + ".");
    case platform::ReplaceResult::CannotCreate:
    case platform::ReplaceResult::CannotRename:
      break;
  }
  throw AppError("Unable to save " + name + "!");
}
