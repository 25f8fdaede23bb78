#include "mci_fake.h"

#include <cstring>

namespace platform {

namespace {

template <typename Block>
const Block* As(DWORD_PTR param) {
  return reinterpret_cast<const Block*>(param);
}

}  // namespace

FakeMciDriver::FakeMciDriver() {
  SetMciDriver(this);
}

FakeMciDriver::~FakeMciDriver() {
  SetMciDriver(nullptr);
}

std::vector<FakeMciDriver::Call> FakeMciDriver::CallsOf(uint32_t command) const {
  std::vector<Call> found;
  for (const Call& call : calls)
    if (call.command == command) found.push_back(call);
  return found;
}

bool FakeMciDriver::FinishPlay(uint32_t code) {
  if (pending_ == nullptr) return false;
  mode = MCI_MODE_STOP;
  PostMessage(pending_, MM_MCINOTIFY, code, static_cast<LPARAM>(pending_device_));
  pending_ = nullptr;
  return true;
}

void FakeMciDriver::SetVolume(VolumeKind kind, uint32_t volume) {
  volumes.emplace_back(kind, volume);
}

bool FakeMciDriver::PlaySound(const void* sound, uint32_t flags, uint32_t memory_size) {
  Sound call;
  call.flags = flags;
  if (sound != nullptr && (flags & SND_MEMORY))
    call.bytes = memory_size;
  else if (sound != nullptr)
    call.file = static_cast<const char*>(sound);
  sounds.push_back(call);
  return sound_result;
}

MCIERROR FakeMciDriver::SendCommand(MCIDEVICEID device, uint32_t command, DWORD_PTR flags,
                                    DWORD_PTR param) {
  Call call;
  call.device = device;
  call.command = command;
  call.flags = static_cast<uint32_t>(flags);
  if (param != 0) call.callback = reinterpret_cast<HWND>(As<MCI_GENERIC_PARMS>(param)->dwCallback);
  switch (command) {
    case MCI_OPEN:
      if (const auto* open = As<MCI_OPEN_PARMSA>(param)) {
        if ((flags & MCI_OPEN_TYPE) && open->lpstrDeviceType) call.type = open->lpstrDeviceType;
        if ((flags & MCI_OPEN_ELEMENT) && open->lpstrElementName)
          call.element = open->lpstrElementName;
      }
      break;
    case MCI_PLAY:
    case MCI_RECORD:
    case MCI_DELETE:
      // Only a block sent with a range holds one (a plain record sends the generic block).
      if (const auto* range = As<MCI_PLAY_PARMS>(param); range && (flags & (MCI_FROM | MCI_TO))) {
        if (flags & MCI_FROM) call.from = range->dwFrom;
        if (flags & MCI_TO) call.to = range->dwTo;
      }
      break;
    case MCI_SEEK:
      if (const auto* seek = As<MCI_SEEK_PARMS>(param)) call.to = seek->dwTo;
      break;
    case MCI_STATUS:
      if (const auto* status = As<MCI_STATUS_PARMS>(param)) {
        call.item = status->dwItem;
        call.track = status->dwTrack;
      }
      break;
    case MCI_GETDEVCAPS:
      if (const auto* caps = As<MCI_GETDEVCAPS_PARMS>(param)) call.item = caps->dwItem;
      break;
    case MCI_SET:
      if (const auto* set = As<MCI_SET_PARMS>(param)) {
        call.time_format = set->dwTimeFormat;
        call.audio = set->dwAudio;
      }
      break;
    case MCI_SAVE:
    case MCI_LOAD:
      if (const auto* file = As<MCI_SAVE_PARMSA>(param); file && file->lpfilename)
        call.file = file->lpfilename;
      break;
    case MCI_INFO:
      if (const auto* info = As<MCI_INFO_PARMSA>(param)) call.return_size = info->dwRetSize;
      break;
    case MCI_SYSINFO:
      if (const auto* info = As<MCI_SYSINFO_PARMSA>(param)) call.return_size = info->dwRetSize;
      break;
    default:
      break;
  }
  calls.push_back(call);

  if (auto it = errors.find(command); it != errors.end()) return it->second;

  switch (command) {
    case MCI_OPEN: {
      const MCIDEVICEID id = next_id_++;
      reinterpret_cast<MCI_OPEN_PARMSA*>(param)->wDeviceID = id;
      open_devices.insert(id);
      mode = MCI_MODE_STOP;
      return 0;
    }
    case MCI_CLOSE:
      open_devices.erase(device);
      if (pending_device_ == device) pending_ = nullptr;
      return 0;
    case MCI_PLAY:
      mode = MCI_MODE_PLAY;
      if (flags & MCI_NOTIFY) {
        pending_ = call.callback;
        pending_device_ = device;
      }
      return 0;
    case MCI_PAUSE:
      mode = MCI_MODE_PAUSE;
      return 0;
    case MCI_RESUME:
      mode = MCI_MODE_PLAY;
      return 0;
    case MCI_STOP:
    case MCI_SEEK:
      mode = MCI_MODE_STOP;
      return 0;
    case MCI_STATUS: {
      auto* status = reinterpret_cast<MCI_STATUS_PARMS*>(param);
      switch (status->dwItem) {
        case MCI_STATUS_LENGTH:
          status->dwReturn = (flags & MCI_TRACK) ? track_lengths[status->dwTrack] : length;
          break;
        case MCI_STATUS_POSITION:
          status->dwReturn = position;
          break;
        case MCI_STATUS_MODE:
          status->dwReturn = mode;
          break;
        default:
          status->dwReturn = 0;
      }
      return 0;
    }
    case MCI_GETDEVCAPS:
      reinterpret_cast<MCI_GETDEVCAPS_PARMS*>(param)->dwReturn =
          call.item == MCI_GETDEVCAPS_DEVICE_TYPE ? device_type : 0;
      return 0;
    case MCI_INFO: {
      auto* info = reinterpret_cast<MCI_INFO_PARMSA*>(param);
      if (info->lpstrReturn == nullptr || info->dwRetSize == 0) return MCIERR_NULL_PARAMETER_BLOCK;
      std::strncpy(info->lpstrReturn, info_file.c_str(), info->dwRetSize - 1);
      info->lpstrReturn[info->dwRetSize - 1] = '\0';
      return 0;
    }
    case MCI_SYSINFO: {
      auto* info = reinterpret_cast<MCI_SYSINFO_PARMSA*>(param);
      if (info->lpstrReturn != nullptr && info->dwRetSize > 0) info->lpstrReturn[0] = '\0';
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace platform
