#include "mci_types.h"

#include <string>

#include "ascii.h"
#include "paths.h"

namespace platform::mcitypes {

namespace {

constexpr DeviceType kDeviceTypes[] = {
    {Kind::Wave, "waveaudio", MCI_DEVTYPE_WAVEFORM_AUDIO, false, ".WAV .SND .AU .AIF .AIFF .AIFC "},
    {Kind::Sequencer, "sequencer", MCI_DEVTYPE_SEQUENCER, false, ".MID .RMI "},
    {Kind::DigitalVideo, "digitalvideo", MCI_DEVTYPE_DIGITAL_VIDEO, true, ".AVI .MOV .QT .QTW "},
    {Kind::MpegVideo, "mpegvideo", MCI_DEVTYPE_DIGITAL_VIDEO, true,
     ".MPG .MPE .M1V .DAT .ENC .MP .MP1 .MP2 .MP3 "},
    {Kind::Module, "moduleaudio", MCI_DEVTYPE_OTHER, false,
     ".MOD .NST .WOW .OKT .STM .S3M .669 .FAR .MTM .XM "},
    {Kind::CdAudio, "cdaudio", MCI_DEVTYPE_CD_AUDIO, false, ""},
    // Compressed audio that GStreamer's plug-ins decode; sound only, so that
    // cover art held as a picture stream opens no window.
    {Kind::Stream, "streamaudio", MCI_DEVTYPE_OTHER, false,
     ".FLAC .OGG .OGA .OPUS .AAC .M4A .WMA .WV .MKA .WEBA "},
};

}  // namespace

std::span<const DeviceType> DeviceTypes() {
  return kDeviceTypes;
}

const DeviceType* TypeByName(std::string_view name) {
  for (const DeviceType& type : kDeviceTypes)
    if (EqualNoCase(type.name, name)) return &type;
  return nullptr;
}

const DeviceType* TypeByExtension(std::string_view file) {
  const std::string_view extension = PathExtension(file);
  if (extension.empty()) return nullptr;
  std::string key = AsciiUpper(extension);
  key += ' ';
  for (const DeviceType& type : kDeviceTypes) {
    const std::string_view list = type.extensions;
    for (size_t at = list.find(key); at != std::string_view::npos; at = list.find(key, at + 1))
      if (at == 0 || list[at - 1] == ' ') return &type;
  }
  return nullptr;
}

MciDriver::VolumeKind VolumeKindOf(Kind kind) {
  switch (kind) {
    case Kind::Sequencer:
      return MciDriver::VolumeKind::Midi;
    case Kind::CdAudio:
      return MciDriver::VolumeKind::Aux;
    default:
      return MciDriver::VolumeKind::Wave;
  }
}

}  // namespace platform::mcitypes
