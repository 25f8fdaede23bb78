// TMMPlayer: a thin wrapper around one MCI device.
//
// One object owns at most one open device. Every operation sends one MCI
// command (mci.h) and returns the MCI result, which it also keeps in ErrorCode;
// nothing throws here. When ReportErrors is set, a failed command calls the
// overridable ReportError with the operation's caption (the base shows a
// message box; ZOLVMMPlayer raises the text instead). Commands that need an
// open device return MCIERR_DEVICE_NOT_READY at once on a closed object,
// without touching ErrorCode and without a report.
//
// A NOTE ON THREADS: every operation runs on the user-interface thread, the one
// that owns NotifyWindow. Commands sent with MCI_WAIT block; while they wait,
// the yield procedure installed by SetYieldProc may dispatch window messages,
// which is the only way back into this object during a call.
#ifndef PLAYBACK_TMMPLAYER_H
#define PLAYBACK_TMMPLAYER_H

#include <cstdint>
#include <functional>
#include <string>

#include "mci.h"

class TMMPlayer {
 public:
  using MCIERROR = platform::MCIERROR;
  using MCIDEVICEID = platform::MCIDEVICEID;
  using HWND = platform::HWND;
  using DWORD_PTR = platform::DWORD_PTR;
  using YIELDPROC = platform::YIELDPROC;

  // The data handed to MCI with the yield procedure.
  struct YieldData {
    TMMPlayer* Owner = nullptr;  // whose OnYield is called
    DWORD_PTR UserData = 0;      // the caller's yield data
    bool PumpMessages = false;   // dispatch pending window messages on every call
  };

  // No device open; when deviceType is not null, opens it (no element). A
  // failed open leaves the object closed (and is reported when reportErrors).
  TMMPlayer(HWND notifyWindow, const char* deviceType, bool reportErrors);
  // The same, then Open(element, deviceType) and Play(playFlags).
  TMMPlayer(HWND notifyWindow, const char* element, const char* deviceType, uint32_t playFlags,
            bool reportErrors);
  // Closes the open device. Reports nothing.
  virtual ~TMMPlayer();
  TMMPlayer(const TMMPlayer&) = delete;
  TMMPlayer& operator=(const TMMPlayer&) = delete;

  // Called from YieldProc while MCI waits; 0 lets MCI keep waiting. Base: 0.
  virtual uint32_t OnYield(MCIDEVICEID device, DWORD_PTR userData);
  // Reports the failure in ErrorCode. Base: MCIERR_DEVICE_OPEN closes DeviceId
  // silently; anything else beeps and shows the error text in a message box
  // with caption, owned by NotifyWindow (see SetErrorBox).
  virtual void ReportError(const char* caption);

  // Opens a device: by element (a file; the type comes from its extension)
  // and/or by device type name. Sets DeviceId and IsOpen on success. A second
  // Open on an open object does not close the first device: close first.
  MCIERROR Open(const char* element, const char* deviceType);
  // Opens a video device showing in parent (or in a window of its own when
  // parent is null).
  MCIERROR OpenInWindow(const char* element, const char* deviceType, HWND parent, uint32_t style,
                        uint32_t extraFlags);
  // Closes the device; the object is closed afterwards whatever the result.
  MCIERROR Close();
  // Plays from the current position with the caller's flags (MCI_NOTIFY, MCI_WAIT).
  MCIERROR Play(uint32_t flags);
  // Plays to `to` from `from` (or from the current position when fromCurrent).
  // A `to` of 0 means the end of the medium when from is nonzero or fromCurrent.
  MCIERROR PlayRange(uint32_t from, uint32_t to, uint32_t flags, bool fromCurrent);
  MCIERROR Stop();  // waits
  MCIERROR Pause(uint32_t flags);
  MCIERROR Resume();  // waits; sent even when closed
  // A nonzero `to` seeks there and waits; to 0 sends the caller's flags
  // (e.g. MCI_SEEK_TO_START) as they are.
  MCIERROR Seek(uint32_t to, uint32_t flags);
  MCIERROR Record(uint32_t from, uint32_t to, uint32_t flags);
  MCIERROR Record(uint32_t flags);
  // Saves under fileName, or under the device's own file name when it is null
  // (MCIERR_FILENAME_REQUIRED when the device has none).
  MCIERROR Save(const char* fileName, uint32_t flags);
  // An empty or null fileName returns MCIERR_DEVICE_NOT_READY without sending.
  MCIERROR Load(const char* fileName, uint32_t flags);
  MCIERROR Cue(uint32_t flags);
  MCIERROR Delete(uint32_t from, uint32_t to);
  MCIERROR Cut(uint32_t flags);
  MCIERROR Copy(uint32_t flags);
  MCIERROR Paste(uint32_t flags);
  // The value of a status item, or the error code when the command failed
  // (look at ErrorCode to tell them apart).
  uint32_t Status(uint32_t item);
  uint32_t TrackStatus(uint32_t item, uint32_t track);
  uint32_t GetDevCaps(uint32_t item);
  // buffer must hold kInfoSize bytes.
  MCIERROR GetInstallName(char* buffer);
  MCIERROR GetInfo(uint32_t flags, char* buffer);  // sent even when closed
  // value goes to the time format (MCI_SET_TIME_FORMAT) and/or the audio
  // channel (MCI_SET_AUDIO) of the block. Sent even when closed.
  MCIERROR Set(uint32_t flags, uint32_t value);
  // The device is playing (status mode is MCI_MODE_PLAY).
  bool IsPlaying();
  // Sets the volume of the device's kind (CD: auxiliary, video and wave: wave,
  // sequencer: MIDI) to percent for both channels; a failure is always reported.
  MCIERROR SetVolume(uint32_t percent);
  // Wave volume: first percent to the right channel, second to the left.
  MCIERROR SetWaveVolume(uint32_t firstPercent, uint32_t secondPercent);
  // The wave volume word (left low, right high), 0 when the call fails.
  uint32_t GetWaveVolume();
  // Installs (enable) or removes the yield procedure of DeviceId.
  bool SetYieldProc(bool enable, DWORD_PTR userData, bool pumpMessages);
  YIELDPROC GetYieldProc(DWORD_PTR* userData);
  // Plays the WAVE resource `name` of the resource module (a Qt resource
  // prefix such as ":/zolvof"; the sound is looked up as <module>/WAVE/<name>)
  // with sndPlaySoundA. The result of sndPlaySoundA, false when the resource
  // is not there.
  bool PlayWaveResource(const char* name, const char* module, uint32_t flags);

  // The yield procedure given to MCI: data is the address of a YieldData. With
  // PumpMessages set it dispatches the window messages that are waiting
  // (without waiting for more), then returns the owner's OnYield.
  static uint32_t YieldProc(MCIDEVICEID device, DWORD_PTR data);

  // Shows an MCI error to the user: the base ReportError calls it. The default
  // beeps and shows a warning box (standard error without a QApplication).
  using ErrorBox =
      std::function<void(HWND owner, const std::string& text, const std::string& caption)>;
  // Installs box (empty: the default) and returns the previous one.
  static ErrorBox SetErrorBox(ErrorBox box);

  static constexpr uint32_t kInfoSize = 255;  // characters asked of info and sysinfo

  // State; read freely, written by the operations only.
  MCIERROR ErrorCode = 0;       // result of the last MCI call
  HWND NotifyWindow = nullptr;  // receives MM_MCINOTIFY; owns the message boxes
  MCIDEVICEID DeviceId = 0;     // device of the last successful open
  bool IsOpen = false;
  bool ReportErrors = false;
  char ErrorText[259] = {};  // text of the last reported error
  YIELDPROC YieldFunction = nullptr;
  YieldData YieldRecord;

 private:
  // Sends a command to DeviceId, keeps and returns its result, and reports a
  // failure under caption.
  MCIERROR Send(uint32_t command, uint32_t flags, void* block, const char* caption);
  // Sends MCI_OPEN with block; on success the device (read from *device, inside
  // block) is open and becomes DeviceId.
  MCIERROR SendOpenCommand(uint32_t flags, void* block, const MCIDEVICEID* device);
  // Send, for commands that need an open device: MCIERR_DEVICE_NOT_READY
  // without sending (nor keeping it or reporting) when none is open.
  MCIERROR SendToOpenDevice(uint32_t command, uint32_t flags, void* block, const char* caption);
  DWORD_PTR Callback() const { return reinterpret_cast<DWORD_PTR>(NotifyWindow); }
};

#endif  // PLAYBACK_TMMPLAYER_H
