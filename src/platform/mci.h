// The media control interface (MCI): numbered devices that play media files,
// driven by command messages with flags and parameter blocks.
//
// Devices are played through GStreamer, one playbin per open device. A device
// is opened by element (a file name; the device type then comes from the
// file's extension) or by device type:
//
//   type            extensions                                   MCI_GETDEVCAPS_DEVICE_TYPE
//   "waveaudio"     .wav .snd .au .aif .aiff .aifc               MCI_DEVTYPE_WAVEFORM_AUDIO
//   "sequencer"     .mid .rmi                                    MCI_DEVTYPE_SEQUENCER
//   "digitalvideo"  .avi .mov .qt .qtw                           MCI_DEVTYPE_DIGITAL_VIDEO
//   "mpegvideo"     .mpg .mpe .m1v .dat .enc .mp .mp1 .mp2 .mp3  MCI_DEVTYPE_DIGITAL_VIDEO
//   "moduleaudio"   .mod .nst .wow .okt .stm .s3m .669 .far .mtm .xm  MCI_DEVTYPE_OTHER
//   "cdaudio"       (no element: the audio CD in the drive)      MCI_DEVTYPE_CD_AUDIO
//
// Video plays in a window of its own (or in the parent window given to an
// MCI_ANIM_OPEN_PARENT open). A medium that needs a GStreamer plug-in that is
// not installed fails to open with MCIERR_CANNOT_LOAD_DRIVER, also when only a
// video decoder is missing.
//
// For tests the sinks can be chosen with environment variables read at each
// open: ORFEOLA_AUDIO_SINK and ORFEOLA_VIDEO_SINK hold a GStreamer bin
// description such as "fakesink sync=true" (defaults: the system's audio sink
// and the video window). ORFEOLA_CD_DEVICE names the CD drive (default: the
// first of /dev/cdrom, /dev/sr0 ... /dev/sr3 that exists).
//
// A NOTE ON THREADS: every function here is called on the user-interface
// thread, which must run a Qt event loop for notifications and end-of-play
// detection. GStreamer's threads never call back into the caller; whatever they
// report is taken up on the user-interface thread. Commands sent with MCI_WAIT
// block until done, calling the device's yield procedure meanwhile.
#ifndef PLATFORM_MCI_H
#define PLATFORM_MCI_H

#include <cstdint>

#include "messages.h"
#include "window_messages.h"

namespace platform {

using MCIERROR = uint32_t;     // 0 = success, else an MCIERR_* code
using MCIDEVICEID = uint32_t;  // device identifier returned by MCI_OPEN; 0 = none
using DWORD_PTR = uintptr_t;   // flags word or the address of a parameter block
using YIELDPROC = uint32_t (*)(MCIDEVICEID device, DWORD_PTR data);

inline constexpr MCIDEVICEID MCI_ALL_DEVICE_ID = 0xFFFF;

// Commands.
inline constexpr uint32_t MCI_OPEN = 0x803;
inline constexpr uint32_t MCI_CLOSE = 0x804;
inline constexpr uint32_t MCI_PLAY = 0x806;
inline constexpr uint32_t MCI_SEEK = 0x807;
inline constexpr uint32_t MCI_STOP = 0x808;
inline constexpr uint32_t MCI_PAUSE = 0x809;
inline constexpr uint32_t MCI_INFO = 0x80A;
inline constexpr uint32_t MCI_GETDEVCAPS = 0x80B;
inline constexpr uint32_t MCI_SET = 0x80D;
inline constexpr uint32_t MCI_RECORD = 0x80F;
inline constexpr uint32_t MCI_SYSINFO = 0x810;
inline constexpr uint32_t MCI_SAVE = 0x813;
inline constexpr uint32_t MCI_STATUS = 0x814;
inline constexpr uint32_t MCI_CUE = 0x830;
inline constexpr uint32_t MCI_LOAD = 0x850;
inline constexpr uint32_t MCI_CUT = 0x851;
inline constexpr uint32_t MCI_COPY = 0x852;
inline constexpr uint32_t MCI_PASTE = 0x853;
inline constexpr uint32_t MCI_RESUME = 0x855;
inline constexpr uint32_t MCI_DELETE = 0x856;

// Flags common to all commands.
inline constexpr uint32_t MCI_NOTIFY = 0x1;  // post MM_MCINOTIFY to the block's callback window
inline constexpr uint32_t MCI_WAIT = 0x2;    // return only when the command is done
inline constexpr uint32_t MCI_FROM = 0x4;    // the block's from field is valid
inline constexpr uint32_t MCI_TO = 0x8;      // the block's to field is valid
inline constexpr uint32_t MCI_TRACK = 0x10;  // the block's track field is valid

// MCI_OPEN flags.
inline constexpr uint32_t MCI_OPEN_SHAREABLE = 0x100;
inline constexpr uint32_t MCI_OPEN_ELEMENT = 0x200;  // lpstrElementName is a file name
inline constexpr uint32_t MCI_OPEN_ALIAS = 0x400;
inline constexpr uint32_t MCI_OPEN_TYPE = 0x2000;          // lpstrDeviceType is a device type name
inline constexpr uint32_t MCI_ANIM_OPEN_WS = 0x10000;      // dwStyle is valid
inline constexpr uint32_t MCI_ANIM_OPEN_PARENT = 0x20000;  // hWndParent is valid

// MCI_SEEK flags.
inline constexpr uint32_t MCI_SEEK_TO_START = 0x100;
inline constexpr uint32_t MCI_SEEK_TO_END = 0x200;

// MCI_STATUS flags and items.
inline constexpr uint32_t MCI_STATUS_ITEM = 0x100;
inline constexpr uint32_t MCI_STATUS_START = 0x200;
inline constexpr uint32_t MCI_STATUS_LENGTH = 1;
inline constexpr uint32_t MCI_STATUS_POSITION = 2;
inline constexpr uint32_t MCI_STATUS_NUMBER_OF_TRACKS = 3;
inline constexpr uint32_t MCI_STATUS_MODE = 4;
inline constexpr uint32_t MCI_STATUS_MEDIA_PRESENT = 5;
inline constexpr uint32_t MCI_STATUS_TIME_FORMAT = 6;
inline constexpr uint32_t MCI_STATUS_READY = 7;
inline constexpr uint32_t MCI_STATUS_CURRENT_TRACK = 8;

// Device modes (MCI_STATUS_MODE).
inline constexpr uint32_t MCI_MODE_NOT_READY = 524;
inline constexpr uint32_t MCI_MODE_STOP = 525;
inline constexpr uint32_t MCI_MODE_PLAY = 526;
inline constexpr uint32_t MCI_MODE_RECORD = 527;
inline constexpr uint32_t MCI_MODE_SEEK = 528;
inline constexpr uint32_t MCI_MODE_PAUSE = 529;
inline constexpr uint32_t MCI_MODE_OPEN = 530;

// MCI_GETDEVCAPS flag, items and device types.
inline constexpr uint32_t MCI_GETDEVCAPS_ITEM = 0x100;
inline constexpr uint32_t MCI_GETDEVCAPS_CAN_RECORD = 1;
inline constexpr uint32_t MCI_GETDEVCAPS_HAS_AUDIO = 2;
inline constexpr uint32_t MCI_GETDEVCAPS_HAS_VIDEO = 3;
inline constexpr uint32_t MCI_GETDEVCAPS_DEVICE_TYPE = 4;
inline constexpr uint32_t MCI_GETDEVCAPS_USES_FILES = 5;
inline constexpr uint32_t MCI_GETDEVCAPS_COMPOUND_DEVICE = 6;
inline constexpr uint32_t MCI_GETDEVCAPS_CAN_EJECT = 7;
inline constexpr uint32_t MCI_GETDEVCAPS_CAN_PLAY = 8;
inline constexpr uint32_t MCI_GETDEVCAPS_CAN_SAVE = 9;
inline constexpr uint32_t MCI_DEVTYPE_CD_AUDIO = 516;
inline constexpr uint32_t MCI_DEVTYPE_DIGITAL_VIDEO = 520;
inline constexpr uint32_t MCI_DEVTYPE_OTHER = 521;
inline constexpr uint32_t MCI_DEVTYPE_WAVEFORM_AUDIO = 522;
inline constexpr uint32_t MCI_DEVTYPE_SEQUENCER = 523;

// MCI_INFO flags.
inline constexpr uint32_t MCI_INFO_PRODUCT = 0x100;
inline constexpr uint32_t MCI_INFO_FILE = 0x200;

// MCI_SYSINFO flags.
inline constexpr uint32_t MCI_SYSINFO_QUANTITY = 0x100;
inline constexpr uint32_t MCI_SYSINFO_OPEN = 0x200;
inline constexpr uint32_t MCI_SYSINFO_NAME = 0x400;
inline constexpr uint32_t MCI_SYSINFO_INSTALLNAME = 0x800;

// MCI_SET flags and values.
inline constexpr uint32_t MCI_SET_TIME_FORMAT = 0x400;
inline constexpr uint32_t MCI_SET_AUDIO = 0x800;
inline constexpr uint32_t MCI_SET_ON = 0x2000;
inline constexpr uint32_t MCI_SET_OFF = 0x4000;
inline constexpr uint32_t MCI_SET_AUDIO_ALL = 0;
inline constexpr uint32_t MCI_SET_AUDIO_LEFT = 1;
inline constexpr uint32_t MCI_SET_AUDIO_RIGHT = 2;

// Time formats.
inline constexpr uint32_t MCI_FORMAT_MILLISECONDS = 0;
inline constexpr uint32_t MCI_FORMAT_MSF =
    2;  // minutes, seconds, frames (75 a second), from the lowest byte up
inline constexpr uint32_t MCI_FORMAT_TMSF = 10;  // track, minutes, seconds, frames (CD audio only)

inline constexpr uint32_t MCI_MAKE_MSF(uint32_t m, uint32_t s, uint32_t f) {
  return (m & 0xFF) | (s & 0xFF) << 8 | (f & 0xFF) << 16;
}
inline constexpr uint32_t MCI_MAKE_TMSF(uint32_t t, uint32_t m, uint32_t s, uint32_t f) {
  return (t & 0xFF) | (m & 0xFF) << 8 | (s & 0xFF) << 16 | (f & 0xFF) << 24;
}
inline constexpr uint32_t MCI_MSF_MINUTE(uint32_t msf) {
  return msf & 0xFF;
}
inline constexpr uint32_t MCI_MSF_SECOND(uint32_t msf) {
  return msf >> 8 & 0xFF;
}
inline constexpr uint32_t MCI_MSF_FRAME(uint32_t msf) {
  return msf >> 16 & 0xFF;
}
inline constexpr uint32_t MCI_TMSF_TRACK(uint32_t tmsf) {
  return tmsf & 0xFF;
}
inline constexpr uint32_t MCI_TMSF_MINUTE(uint32_t tmsf) {
  return tmsf >> 8 & 0xFF;
}
inline constexpr uint32_t MCI_TMSF_SECOND(uint32_t tmsf) {
  return tmsf >> 16 & 0xFF;
}
inline constexpr uint32_t MCI_TMSF_FRAME(uint32_t tmsf) {
  return tmsf >> 24 & 0xFF;
}

// Error codes (MCIERROR). Every code has a text from mciGetErrorStringA.
inline constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = 257;
inline constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = 261;
inline constexpr MCIERROR MCIERR_HARDWARE = 262;
inline constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = 263;
inline constexpr MCIERROR MCIERR_DEVICE_OPEN = 265;
inline constexpr MCIERROR MCIERR_CANNOT_LOAD_DRIVER = 266;
inline constexpr MCIERROR MCIERR_PARAM_OVERFLOW = 268;
inline constexpr MCIERROR MCIERR_DRIVER_INTERNAL = 272;
inline constexpr MCIERROR MCIERR_MISSING_PARAMETER = 273;
inline constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = 274;
inline constexpr MCIERROR MCIERR_FILE_NOT_FOUND = 275;
inline constexpr MCIERROR MCIERR_DEVICE_NOT_READY = 276;
inline constexpr MCIERROR MCIERR_EXTENSION_NOT_FOUND = 281;
inline constexpr MCIERROR MCIERR_OUTOFRANGE = 282;
inline constexpr MCIERROR MCIERR_FLAGS_NOT_COMPATIBLE = 284;
inline constexpr MCIERROR MCIERR_DEVICE_TYPE_REQUIRED = 287;
inline constexpr MCIERROR MCIERR_BAD_TIME_FORMAT = 293;
inline constexpr MCIERROR MCIERR_INVALID_FILE = 296;
inline constexpr MCIERROR MCIERR_NULL_PARAMETER_BLOCK = 297;
inline constexpr MCIERROR MCIERR_FILENAME_REQUIRED = 304;
inline constexpr MCIERROR MCIERR_DEVICE_NOT_INSTALLED = 306;  // also: no CD drive

// Parameter blocks. Every block starts with the callback: the window (HWND
// cast to DWORD_PTR) that receives MM_MCINOTIFY for a command sent with MCI_NOTIFY.
struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback = 0;
};
struct MCI_OPEN_PARMSA {
  DWORD_PTR dwCallback = 0;
  MCIDEVICEID wDeviceID = 0;               // out: the new device
  const char* lpstrDeviceType = nullptr;   // with MCI_OPEN_TYPE
  const char* lpstrElementName = nullptr;  // with MCI_OPEN_ELEMENT
  const char* lpstrAlias = nullptr;        // with MCI_OPEN_ALIAS (kept, not used)
};
struct MCI_ANIM_OPEN_PARMSA {
  DWORD_PTR dwCallback = 0;
  MCIDEVICEID wDeviceID = 0;
  const char* lpstrDeviceType = nullptr;
  const char* lpstrElementName = nullptr;
  const char* lpstrAlias = nullptr;
  uint32_t dwStyle = 0;       // with MCI_ANIM_OPEN_WS (kept, not used)
  HWND hWndParent = nullptr;  // with MCI_ANIM_OPEN_PARENT: a QWidget that hosts the video
};
struct MCI_PLAY_PARMS {
  DWORD_PTR dwCallback = 0;
  uint32_t dwFrom = 0;  // with MCI_FROM, in the device's time format
  uint32_t dwTo = 0;    // with MCI_TO
};
struct MCI_SEEK_PARMS {
  DWORD_PTR dwCallback = 0;
  uint32_t dwTo = 0;  // with MCI_TO
};
struct MCI_RECORD_PARMS {
  DWORD_PTR dwCallback = 0;
  uint32_t dwFrom = 0;
  uint32_t dwTo = 0;
};
struct MCI_SAVE_PARMSA {
  DWORD_PTR dwCallback = 0;
  const char* lpfilename = nullptr;
};
struct MCI_LOAD_PARMSA {
  DWORD_PTR dwCallback = 0;
  const char* lpfilename = nullptr;
};
struct MCI_WAVE_DELETE_PARMS {
  DWORD_PTR dwCallback = 0;
  uint32_t dwFrom = 0;
  uint32_t dwTo = 0;
};
struct MCI_STATUS_PARMS {
  DWORD_PTR dwCallback = 0;
  DWORD_PTR dwReturn = 0;  // out: the value
  uint32_t dwItem = 0;     // MCI_STATUS_* item
  uint32_t dwTrack = 0;    // with MCI_TRACK
};
struct MCI_GETDEVCAPS_PARMS {
  DWORD_PTR dwCallback = 0;
  uint32_t dwReturn = 0;  // out: the value
  uint32_t dwItem = 0;    // MCI_GETDEVCAPS_* item
};
struct MCI_SYSINFO_PARMSA {
  DWORD_PTR dwCallback = 0;
  char* lpstrReturn = nullptr;  // out: NUL-terminated text
  uint32_t dwRetSize = 0;       // size of lpstrReturn in bytes
  uint32_t dwNumber = 0;        // with MCI_SYSINFO_NAME: 1-based device number
  uint32_t wDeviceType = 0;     // MCI_DEVTYPE_* or 0 for all types
};
struct MCI_INFO_PARMSA {
  DWORD_PTR dwCallback = 0;
  char* lpstrReturn = nullptr;
  uint32_t dwRetSize = 0;
};
struct MCI_SET_PARMS {
  DWORD_PTR dwCallback = 0;
  uint32_t dwTimeFormat = 0;  // with MCI_SET_TIME_FORMAT
  uint32_t dwAudio =
      0;  // with MCI_SET_AUDIO: MCI_SET_AUDIO_* channel, with MCI_SET_ON or MCI_SET_OFF
};

// Sends command to device with flags and the address of the command's
// parameter block (0 for none) and returns 0 or an MCIERR_* code. Commands the
// devices cannot carry out (record, save, load, cue, delete, cut, copy, paste)
// return MCIERR_UNSUPPORTED_FUNCTION. Blocks for MCI_OPEN until the medium is
// ready (or has failed), and for commands sent with MCI_WAIT until they are done.
MCIERROR mciSendCommandA(MCIDEVICEID device, uint32_t command, DWORD_PTR flags, DWORD_PTR param);

// Writes the text of error into text (at most length bytes with the NUL) and
// returns true; false with an empty text for a code that is not an MCI error.
bool mciGetErrorStringA(MCIERROR error, char* text, uint32_t length);

// Installs (or with a null procedure removes) the procedure that commands sent
// with MCI_WAIT to device call while they wait, with data. A nonzero result of
// the procedure ends the wait; the command then returns 0 and carries on
// without waiting. False for device 0.
bool mciSetYieldProc(MCIDEVICEID device, YIELDPROC procedure, DWORD_PTR data);
// The yield procedure of device and its data (into *data when not null).
YIELDPROC mciGetYieldProc(MCIDEVICEID device, DWORD_PTR* data);

// sndPlaySoundA flags.
inline constexpr uint32_t SND_SYNC = 0x0;       // return when the sound has played
inline constexpr uint32_t SND_ASYNC = 0x1;      // return at once
inline constexpr uint32_t SND_NODEFAULT = 0x2;  // (no default sound exists here)
inline constexpr uint32_t SND_MEMORY = 0x4;     // sound is the address of a RIFF/WAVE image
inline constexpr uint32_t SND_LOOP = 0x8;       // with SND_ASYNC: repeat until the next call
inline constexpr uint32_t SND_NOSTOP = 0x10;    // fail instead of stopping a sound that plays

// Plays a wave sound: a RIFF/WAVE image in memory (SND_MEMORY; memory_size
// bytes, or the size its RIFF header declares when memory_size is 0) or a wave
// file name. A null sound stops the sound that plays. Returns true when the
// sound played (SND_SYNC) or started (SND_ASYNC). The image is copied, so it
// may be freed as soon as the call returns.
bool sndPlaySoundA(const void* sound, uint32_t flags, uint32_t memory_size = 0);

// The volume calls of the wave, MIDI and auxiliary devices. Here they act on the
// open MCI devices (and on those opened later): the wave level on the wave-audio,
// video and module devices, the MIDI level on the sequencers, the auxiliary
// level on the CD device. A volume word holds the left channel in its low word
// and the right channel in its high word, 0xFFFF = full. Only device 0 exists.
// They return 0 or MMSYSERR_BADDEVICEID. (The decoder library's wave device is
// a different one, with its own volume.)
namespace media {

inline constexpr uint32_t MMSYSERR_NOERROR = 0;
inline constexpr uint32_t MMSYSERR_BADDEVICEID = 2;
inline constexpr uint32_t MMSYSERR_INVALPARAM = 11;

inline constexpr uint32_t WAVECAPS_VOLUME = 0x4;
inline constexpr uint32_t WAVECAPS_LRVOLUME = 0x8;
inline constexpr uint32_t MIDICAPS_VOLUME = 0x1;
inline constexpr uint32_t MIDICAPS_LRVOLUME = 0x2;
inline constexpr uint32_t AUXCAPS_VOLUME = 0x1;
inline constexpr uint32_t AUXCAPS_LRVOLUME = 0x2;

// The parts of the device-capability records that callers read.
struct WAVEOUTCAPSA {
  char szPname[32] = {};   // product name
  uint32_t dwSupport = 0;  // WAVECAPS_* flags
};
struct MIDIOUTCAPSA {
  char szPname[32] = {};
  uint32_t dwSupport = 0;  // MIDICAPS_* flags
};
struct AUXCAPSA {
  char szPname[32] = {};
  uint32_t dwSupport = 0;  // AUXCAPS_* flags
};

uint32_t waveOutGetDevCapsA(uint32_t device, WAVEOUTCAPSA* caps, uint32_t size);
uint32_t waveOutSetVolume(uint32_t device, uint32_t volume);
uint32_t waveOutGetVolume(uint32_t device, uint32_t* volume);
uint32_t midiOutGetDevCapsA(uint32_t device, MIDIOUTCAPSA* caps, uint32_t size);
uint32_t midiOutSetVolume(uint32_t device, uint32_t volume);
uint32_t midiOutGetVolume(uint32_t device, uint32_t* volume);
uint32_t auxGetDevCapsA(uint32_t device, AUXCAPSA* caps, uint32_t size);
uint32_t auxSetVolume(uint32_t device, uint32_t volume);
uint32_t auxGetVolume(uint32_t device, uint32_t* volume);

}  // namespace media

// Where the commands go. The GStreamer driver serves them unless a test has
// installed another driver (see mci_fake.h). The yield procedure and the error
// texts stay with the MCI layer whatever the driver.
class MciDriver {
 public:
  virtual ~MciDriver() = default;
  virtual MCIERROR SendCommand(MCIDEVICEID device, uint32_t command, DWORD_PTR flags,
                               DWORD_PTR param) = 0;
  // Applies a volume word to the devices of the given kinds (the media:: calls).
  enum class VolumeKind { Wave, Midi, Aux };
  virtual void SetVolume(VolumeKind kind, uint32_t volume) = 0;
  // sndPlaySoundA, with its arguments and result.
  virtual bool PlaySound(const void* sound, uint32_t flags, uint32_t memory_size) = 0;
};

// Routes every command to driver (not owned) until called again with null,
// which restores the GStreamer driver. For tests.
void SetMciDriver(MciDriver* driver);

}  // namespace platform

#endif  // PLATFORM_MCI_H
