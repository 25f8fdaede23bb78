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

#include "app_error.h"
#include "ascii.h"
#include "profile.h"
#include "textfile.h"

namespace {

constexpr std::uint32_t kProfileBufferSize = 260;

std::string NotVersionMessage(const std::string& path, const char* version) {
  return BaseName(path) + " is not a ZOLV Orfeola version " + version + " Songs List File!";
}

// A C stdio file that closes itself when the reader leaves, also by an error.
class InputFile {
 public:
  explicit InputFile(const std::string& path) {
    file_ = std::fopen(path.c_str(), "rb");
    struct stat info {};
    if (file_ != nullptr && (::fstat(::fileno(file_), &info) != 0 || S_ISDIR(info.st_mode))) {
      std::fclose(file_);
      file_ = nullptr;
    }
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

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The file that a save replaces: a symbolic link is followed, so that the
// save changes the file it names rather than replacing the link.
std::string SaveTarget(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      std::string target = resolved;
      std::free(resolved);
      return target;
    }
  }
  return path;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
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
  LoadTextLines(file, sink);
}

void ReadPlsPlaylist(const std::string& path, SongsListSink& sink) {
  if (DetectListFile(path) == CannotOpen) throw AppError(UnableToOpenMessage(path));
  // The section is read once; looking each key up in the file again would make
  // a long playlist quadratic.
  platform::ProfileSection section;
  if (!section.Load(path.c_str(), "playlist")) throw AppError(UnableToOpenMessage(path));
  sink.PrepareForLoading();
  char key[32];
  // NumberOfEntries does not bound the reading; the first missing key does.
  for (long n = 1; n < LONG_MAX; ++n) {
    std::snprintf(key, sizeof key, "File%ld", n);
    const std::string value = section.ValueCut(key, kProfileBufferSize);
    if (value.empty()) break;
    sink.TakeEntry(std::make_unique<SongsListItem>(SongsListItem::FromPath(value)));
  }
}

void WriteVersion200List(const std::string& path, std::span<const SongsListItem* const> entries) {
  const std::string target = SaveTarget(path);
  // A read-only file stays as it is: renaming over it would replace it, so it
  // is refused here.
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && (S_ISDIR(existing.st_mode) || ::access(target.c_str(), W_OK) != 0)) {
    throw AppError("Unable to save " + BaseName(path) + "!");
  }
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string temp =
      (slash == std::string::npos ? std::string("./") : folder) + ".orfeola-save-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw AppError("Unable to save " + BaseName(path) + "!");
  ::fchmod(fd, exists ? (existing.st_mode & 07777) : NewFileMode());

  // Fields are gathered into blocks; a full disk still shows as the first
  // write that stores fewer bytes than asked.
  std::string block(kVersion200Header, kListHeaderSize);
  bool written = WriteAll(fd, block.data(), block.size());
  block.clear();
  for (std::size_t i = 0; written && i < entries.size(); ++i) {
    const SongsListItem& entry = *entries[i];
    block.append(entry.Title.c_str());
    block.push_back('\0');
    block.append(entry.FileName.c_str());
    block.push_back('\0');
    block.push_back(static_cast<char>(entry.RepeatCount));
    if (block.size() >= 65536 || i + 1 == entries.size()) {
      written = WriteAll(fd, block.data(), block.size());
      block.clear();
    }
  }
  // A full disk may show only when the data reaches it.
  written = written && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temp.c_str());
    throw AppError("Insufficient disk space to save " + BaseName(path) + "!");
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    throw AppError("Unable to save " + BaseName(path) + "!");
  }
}
