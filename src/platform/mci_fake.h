// A scripted MCI driver for tests: it records every command with the fields
// of its parameter block that matter, answers from a script, and posts the
// end-of-play notification when the test says so. While one exists, every
// mciSendCommandA and sndPlaySoundA goes to it instead of GStreamer.
//
// User-interface thread only; one at a time.
#ifndef PLATFORM_MCI_FAKE_H
#define PLATFORM_MCI_FAKE_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "mci.h"

namespace platform {

class FakeMciDriver final : public MciDriver {
 public:
  // One command as it arrived.
  struct Call {
    MCIDEVICEID device = 0;
    uint32_t command = 0;
    uint32_t flags = 0;
    HWND callback = nullptr;
    uint32_t from = 0, to = 0;        // play, record, delete; seek (to)
    uint32_t item = 0, track = 0;     // status, getdevcaps
    uint32_t time_format = 0;         // set
    uint32_t audio = 0;               // set
    std::string type, element, file;  // open; save and load (file)
    uint32_t return_size = 0;         // info, sysinfo
  };

  FakeMciDriver();   // installs itself
  ~FakeMciDriver();  // restores the GStreamer driver

  // The script.
  std::map<uint32_t, MCIERROR> errors;                // command -> error it returns, every time
  uint32_t device_type = MCI_DEVTYPE_WAVEFORM_AUDIO;  // MCI_GETDEVCAPS_DEVICE_TYPE
  uint32_t length = 0;                                // MCI_STATUS_LENGTH without a track
  std::map<uint32_t, uint32_t> track_lengths;         // MCI_STATUS_LENGTH of a track
  uint32_t position = 0;                              // MCI_STATUS_POSITION
  std::string info_file;                              // MCI_INFO_FILE
  uint32_t mode = MCI_MODE_STOP;  // MCI_STATUS_MODE; play, pause, resume, stop and seek change it

  bool sound_result = true;  // what sndPlaySoundA answers

  // One sndPlaySoundA as it arrived.
  struct Sound {
    uint32_t flags = 0;
    std::string file;    // without SND_MEMORY; "" to stop the sound
    uint32_t bytes = 0;  // with SND_MEMORY: the image's size as given
  };

  // What happened.
  std::vector<Call> calls;
  std::vector<Sound> sounds;
  std::vector<std::pair<VolumeKind, uint32_t>> volumes;
  std::set<MCIDEVICEID> open_devices;

  // The calls of one command, in order.
  std::vector<Call> CallsOf(uint32_t command) const;
  // Ends the last play sent with MCI_NOTIFY: posts MM_MCINOTIFY with code to its
  // callback window. False when no notification is pending.
  bool FinishPlay(uint32_t code = MCI_NOTIFY_SUCCESSFUL);

  MCIERROR SendCommand(MCIDEVICEID device, uint32_t command, DWORD_PTR flags,
                       DWORD_PTR param) override;
  void SetVolume(VolumeKind kind, uint32_t volume) override;
  bool PlaySound(const void* sound, uint32_t flags, uint32_t memory_size) override;

 private:
  MCIDEVICEID next_id_ = 1;
  HWND pending_ = nullptr;
  MCIDEVICEID pending_device_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_MCI_FAKE_H
