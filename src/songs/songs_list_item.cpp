#include "songs_list_item.h"

#include "files.h"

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

}  // namespace

const char* SongTypeName(SongType type) {
  const int index = static_cast<int>(type);
  return (index >= 0 && index < kSongTypeCount) ? kTypeNames[index] : kTypeNames[UnknownType];
}

bool IsUrl(std::string_view path) {
  // A scheme: a letter, then letters, digits, '+', '-' or '.'. One letter
  // alone is a drive ("C://x" is a Windows path).
  const auto colon = path.find("://");
  if (colon == std::string_view::npos || colon < 2) return false;
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!isLetter(path[0])) return false;
  for (char c : path.substr(1, colon - 1)) {
    if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

SongType SongTypeOfPath(std::string_view path) {
  const std::string_view extension = PathExtension(path);
  if (extension.empty() || IsUrl(path)) return UnknownType;
  for (const auto& entry : kExtensionTable) {
    if (platform::EqualNoCase(extension, entry.extension)) return entry.type;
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
  if (FileName.empty() || IsUrl(FileName)) return false;
  if (GetSongType() == CdAudioTrack) return true;
  // A folder, pipe, socket or device is no song (and opening a pipe could wait
  // for ever).
  const int fd = platform::OpenRegularFile(FileName.c_str());
  if (fd < 0) return false;
  ::close(fd);
  return true;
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
