#include "mci.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "mci_gst.h"

namespace platform {

namespace {

MciDriver* g_test_driver = nullptr;

MciDriver& ActiveDriver() {
  return g_test_driver != nullptr ? *g_test_driver : mcigst::Driver();
}

struct YieldEntry {
  YIELDPROC procedure = nullptr;
  DWORD_PTR data = 0;
};
std::map<MCIDEVICEID, YieldEntry> g_yield;

std::atomic<uint32_t> g_volumes[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

struct ErrorText {
  MCIERROR code;
  const char* text;
};

// Our own wording for every code the devices return.
constexpr ErrorText kErrorTexts[] = {
    {MCIERR_INVALID_DEVICE_ID, "The media device is not open, or was closed."},
    {MCIERR_UNRECOGNIZED_COMMAND, "The media device does not know this command."},
    {MCIERR_HARDWARE,
     "The media device failed: the sound output or the drive may be missing, busy or empty."},
    {MCIERR_INVALID_DEVICE_NAME, "There is no media device of that name."},
    {MCIERR_DEVICE_OPEN, "The media device is already open."},
    {MCIERR_CANNOT_LOAD_DRIVER,
     "Playing this file needs a GStreamer plug-in that is not installed."},
    {MCIERR_PARAM_OVERFLOW, "The answer of the media device does not fit in the space given."},
    {MCIERR_DRIVER_INTERNAL, "The media device met an internal error."},
    {MCIERR_MISSING_PARAMETER, "The command to the media device lacks a required value."},
    {MCIERR_UNSUPPORTED_FUNCTION,
     "The media device only plays: it cannot record, edit, save or load."},
    {MCIERR_FILE_NOT_FOUND, "The media file cannot be found or read."},
    {MCIERR_DEVICE_NOT_READY, "The media device is not ready."},
    {MCIERR_EXTENSION_NOT_FOUND, "No media device plays files with this extension."},
    {MCIERR_OUTOFRANGE, "The position or value is outside the media's range."},
    {MCIERR_FLAGS_NOT_COMPATIBLE, "The command to the media device holds conflicting options."},
    {MCIERR_DEVICE_TYPE_REQUIRED, "The media device type must be given."},
    {MCIERR_BAD_TIME_FORMAT, "The media device does not support this time format."},
    {MCIERR_INVALID_FILE, "The file is damaged or not in a format that the media device plays."},
    {MCIERR_NULL_PARAMETER_BLOCK, "The command to the media device lacks its parameters."},
    {MCIERR_FILENAME_REQUIRED, "The media device needs a file name."},
    {MCIERR_DEVICE_NOT_INSTALLED, "No CD drive was found, or the media device is not installed."},
};

}  // namespace

namespace mcigst {
uint32_t CurrentVolume(MciDriver::VolumeKind kind) {
  return g_volumes[static_cast<int>(kind)];
}
}  // namespace mcigst

void SetMciDriver(MciDriver* driver) {
  g_test_driver = driver;
}

MCIERROR mciSendCommandA(MCIDEVICEID device, uint32_t command, DWORD_PTR flags, DWORD_PTR param) {
  const MCIERROR result = ActiveDriver().SendCommand(device, command, flags, param);
  if (command == MCI_CLOSE && result == 0) {
    if (device == MCI_ALL_DEVICE_ID)
      g_yield.clear();
    else
      g_yield.erase(device);
  }
  return result;
}

bool mciGetErrorStringA(MCIERROR error, char* text, uint32_t length) {
  if (text == nullptr || length == 0) return false;
  text[0] = '\0';
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code != error) continue;
    std::string message = entry.text;
    if (error == MCIERR_CANNOT_LOAD_DRIVER) {
      const std::string missing = mcigst::LastMissingPlugin();
      if (!missing.empty()) message += " Missing: " + missing + ".";
    }
    const size_t n = std::min<size_t>(message.size(), length - 1);
    std::memcpy(text, message.data(), n);
    text[n] = '\0';
    return true;
  }
  return false;
}

bool mciSetYieldProc(MCIDEVICEID device, YIELDPROC procedure, DWORD_PTR data) {
  if (device == 0) return false;
  if (procedure == nullptr)
    g_yield.erase(device);
  else
    g_yield[device] = {procedure, data};
  return true;
}

YIELDPROC mciGetYieldProc(MCIDEVICEID device, DWORD_PTR* data) {
  auto it = g_yield.find(device);
  if (it == g_yield.end()) {
    if (data != nullptr) *data = 0;
    return nullptr;
  }
  if (data != nullptr) *data = it->second.data;
  return it->second.procedure;
}

bool sndPlaySoundA(const void* sound, uint32_t flags, uint32_t memory_size) {
  return ActiveDriver().PlaySound(sound, flags, memory_size);
}

namespace media {

namespace {

uint32_t SetLevel(uint32_t device, MciDriver::VolumeKind kind, uint32_t volume) {
  if (device != 0) return MMSYSERR_BADDEVICEID;
  g_volumes[static_cast<int>(kind)] = volume;
  // A device opened later takes the level it finds; the media framework is
  // not loaded just to hear of it.
  MciDriver* driver = g_test_driver != nullptr ? g_test_driver : mcigst::DriverIfLoaded();
  if (driver != nullptr) driver->SetVolume(kind, volume);
  return MMSYSERR_NOERROR;
}

uint32_t GetLevel(uint32_t device, MciDriver::VolumeKind kind, uint32_t* volume) {
  if (device != 0) return MMSYSERR_BADDEVICEID;
  if (volume == nullptr) return MMSYSERR_INVALPARAM;
  *volume = g_volumes[static_cast<int>(kind)];
  return MMSYSERR_NOERROR;
}

template <typename Caps>
uint32_t FillCaps(uint32_t device, Caps* caps, uint32_t size, const char* name, uint32_t support) {
  if (device != 0) return MMSYSERR_BADDEVICEID;
  if (caps == nullptr || size < sizeof(Caps)) return MMSYSERR_INVALPARAM;
  *caps = Caps{};
  std::strncpy(caps->szPname, name, sizeof caps->szPname - 1);
  caps->dwSupport = support;
  return MMSYSERR_NOERROR;
}

}  // namespace

uint32_t waveOutGetDevCapsA(uint32_t device, WAVEOUTCAPSA* caps, uint32_t size) {
  return FillCaps(device, caps, size, "GStreamer audio", WAVECAPS_VOLUME | WAVECAPS_LRVOLUME);
}
uint32_t waveOutSetVolume(uint32_t device, uint32_t volume) {
  return SetLevel(device, MciDriver::VolumeKind::Wave, volume);
}
uint32_t waveOutGetVolume(uint32_t device, uint32_t* volume) {
  return GetLevel(device, MciDriver::VolumeKind::Wave, volume);
}
uint32_t midiOutGetDevCapsA(uint32_t device, MIDIOUTCAPSA* caps, uint32_t size) {
  return FillCaps(device, caps, size, "GStreamer MIDI", MIDICAPS_VOLUME | MIDICAPS_LRVOLUME);
}
uint32_t midiOutSetVolume(uint32_t device, uint32_t volume) {
  return SetLevel(device, MciDriver::VolumeKind::Midi, volume);
}
uint32_t midiOutGetVolume(uint32_t device, uint32_t* volume) {
  return GetLevel(device, MciDriver::VolumeKind::Midi, volume);
}
uint32_t auxGetDevCapsA(uint32_t device, AUXCAPSA* caps, uint32_t size) {
  return FillCaps(device, caps, size, "GStreamer CD audio", AUXCAPS_VOLUME | AUXCAPS_LRVOLUME);
}
uint32_t auxSetVolume(uint32_t device, uint32_t volume) {
  return SetLevel(device, MciDriver::VolumeKind::Aux, volume);
}
uint32_t auxGetVolume(uint32_t device, uint32_t* volume) {
  return GetLevel(device, MciDriver::VolumeKind::Aux, volume);
}

}  // namespace media

}  // namespace platform
