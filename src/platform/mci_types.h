// The MCI device types that the GStreamer driver serves: each type's name, its
// MCI_DEVTYPE, whether it shows pictures, and the file extensions that open
// it when no type is named. No GStreamer; callable from any thread.
#ifndef PLATFORM_MCI_TYPES_H
#define PLATFORM_MCI_TYPES_H

#include <cstdint>
#include <span>
#include <string_view>

#include "mci.h"

namespace platform::mcitypes {

enum class Kind { Wave, Sequencer, DigitalVideo, MpegVideo, Module, CdAudio, Stream };

struct DeviceType {
  Kind kind;
  const char* name;        // as MCI_OPEN names it ("waveaudio")
  uint32_t devtype;        // MCI_DEVTYPE_*
  bool video;              // may hold pictures
  const char* extensions;  // upper case, each followed by a blank; "" for none
};

// Every type, in the order MCI_SYSINFO lists them.
std::span<const DeviceType> DeviceTypes();

// The type of that name (ASCII letters in any case), or null.
const DeviceType* TypeByName(std::string_view name);

// The type that opens file by its extension (ASCII letters in any case), or null.
// The stream type ("streamaudio") takes today's compressed audio formats:
// FLAC, Ogg Vorbis, Opus, AAC and M4A, WMA, WavPack, Matroska and WebM audio.
const DeviceType* TypeByExtension(std::string_view file);

// The volume that a device of this kind follows.
MciDriver::VolumeKind VolumeKindOf(Kind kind);

}  // namespace platform::mcitypes

#endif  // PLATFORM_MCI_TYPES_H
