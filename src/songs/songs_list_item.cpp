#include "songs_list_item.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <utility>

namespace {

struct ExtensionType {
  std::string_view extension;
  SongType type;
};

// Compared in this order; the first equal entry wins.
constexpr std::array<ExtensionType, 32> kExtensionTable{{
    {".MID", MidiSequencer}, {".RMI", MidiSequencer}, {".WAV", WaveAudio},
    {".SND", WaveAudio},     {".AU", WaveAudio},      {".AIF", WaveAudio},
    {".AIFF", WaveAudio},    {".AIFC", WaveAudio},    {".CDA", CdAudioTrack},
    {".AVI", DigitalVideo},  {".QT", DigitalVideo},   {".QTW", DigitalVideo},
    {".MOV", DigitalVideo},  {".MPG", DigitalVideo},  {".DAT", DigitalVideo},
    {".ENC", DigitalVideo},  {".M1V", DigitalVideo},  {".MPE", DigitalVideo},
    {".MP", MpegAudio},      {".MP1", MpegAudio},     {".MP2", MpegAudio},
    {".MP3", MpegAudio},     {".MOD", ModuleAudio},   {".NST", ModuleAudio},
    {".WOW", ModuleAudio},   {".OKT", ModuleAudio},   {".STM", ModuleAudio},
    {".S3M", ModuleAudio},   {".669", ModuleAudio},   {".FAR", ModuleAudio},
    {".MTM", ModuleAudio},   {".XM", ModuleAudio},
}};

constexpr std::array<const char*, kSongTypeCount> kTypeNames{
    "MIDI Sequencer", "Wave Audio",   "CD Audio Track", "Digital Video",
    "MPEG Audio",     "Module Audio", "Unknown type",
};

// ASCII only: the list files carry 8-bit ANSI text, and bytes above 0x7F must
// not change with the locale.
char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string_view FinalComponent(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool EqualsUpper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (AsciiUpper(text[i]) != upper[i]) return false;
  }
  return true;
}

}  // namespace

const char* SongTypeName(SongType type) {
  const int index = static_cast<int>(type);
  return (index >= 0 && index < kSongTypeCount) ? kTypeNames[index] : kTypeNames[UnknownType];
}

std::string_view PathExtension(std::string_view path) {
  const std::string_view name = FinalComponent(path);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

std::string BaseName(std::string_view path) {
  const std::string_view name = FinalComponent(path);
  return std::string(name.substr(0, name.size() - PathExtension(name).size()));
}

SongType SongTypeOfPath(std::string_view path) {
  const std::string_view extension = PathExtension(path);
  if (extension.empty()) return UnknownType;
  for (const auto& entry : kExtensionTable) {
    if (EqualsUpper(extension, entry.extension)) return entry.type;
  }
  return UnknownType;
}

std::string CdTrackTitle(int trackNumber) {
  char text[32];
  std::snprintf(text, sizeof text, "CD Audio Track %d", trackNumber);
  return text;
}

SongsListItem::SongsListItem(std::string title, std::string fileName, std::uint8_t repeatCount)
    : Title(std::move(title)), FileName(std::move(fileName)), RepeatCount(repeatCount) {}

SongsListItem SongsListItem::FromPath(std::string_view fileName) {
  return SongsListItem(BaseName(fileName), std::string(fileName), 0);
}

void SongsListItem::AssignFrom(const SongsListItem& other) {
  Title = other.Title;
  FileName = other.FileName;
  RepeatCount = other.RepeatCount;
}

SongType SongsListItem::GetSongType() const {
  return SongTypeOfPath(FileName);
}

bool SongsListItem::SongFileExists() const {
  if (FileName.empty()) return false;
  if (GetSongType() == CdAudioTrack) return true;
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // open() succeeds on a directory here, where the original system's open fails.
  struct stat info {};
  const bool isFile = ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  ::close(fd);
  return isFile;
}

std::uint8_t SongsListItem::GetCdTrackNumber() const {
  const std::string name = BaseName(FileName);
  if (name.size() <= 5) return 0;
  std::string_view rest = std::string_view(name).substr(5);
  std::size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || (rest[i] >= '\t' && rest[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) negative = rest[i++] == '-';
  // Accumulate modulo 256: the result is truncated to 8 bits anyway, and this
  // cannot overflow on a long run of digits.
  unsigned value = 0;
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
    value = (value * 10 + static_cast<unsigned>(rest[i] - '0')) & 0xFFu;
  }
  if (negative) value = (0x100u - value) & 0xFFu;
  return static_cast<std::uint8_t>(value);
}
