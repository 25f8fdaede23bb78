#include "tmmplayer.h"

#include <QApplication>
#include <QMessageBox>
#include <QResource>
#include <QWidget>
#include <cstdio>

using namespace platform;

namespace {

void DefaultErrorBox(HWND owner, const std::string& text, const std::string& caption) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return;
  }
  QApplication::beep();
  QMessageBox box(QMessageBox::Warning, QString::fromLocal8Bit(caption),
                  QString::fromLocal8Bit(text), QMessageBox::Ok, qobject_cast<QWidget*>(owner));
  box.exec();
}

TMMPlayer::ErrorBox& ErrorBoxSlot() {
  static TMMPlayer::ErrorBox box;
  return box;
}

}  // namespace

TMMPlayer::TMMPlayer(HWND notifyWindow, const char* deviceType, bool reportErrors)
    : NotifyWindow(notifyWindow), ReportErrors(reportErrors) {
  if (deviceType != nullptr) Open(nullptr, deviceType);
}

TMMPlayer::TMMPlayer(HWND notifyWindow, const char* element, const char* deviceType,
                     uint32_t playFlags, bool reportErrors)
    : NotifyWindow(notifyWindow), ReportErrors(reportErrors) {
  Open(element, deviceType);
  Play(playFlags);
}

TMMPlayer::~TMMPlayer() {
  if (IsOpen) {
    IsOpen = false;
    mciSendCommandA(DeviceId, MCI_CLOSE, 0, 0);
  }
}

TMMPlayer::ErrorBox TMMPlayer::SetErrorBox(ErrorBox box) {
  ErrorBox previous = ErrorBoxSlot();
  ErrorBoxSlot() = std::move(box);
  return previous;
}

uint32_t TMMPlayer::OnYield(MCIDEVICEID, DWORD_PTR) {
  return 0;
}

void TMMPlayer::ReportError(const char* caption) {
  if (ErrorCode == MCIERR_DEVICE_OPEN) {
    mciSendCommandA(DeviceId, MCI_CLOSE, 0, 0);
    return;
  }
  mciGetErrorStringA(ErrorCode, ErrorText, 255);
  const ErrorBox& box = ErrorBoxSlot();
  if (box)
    box(NotifyWindow, ErrorText, caption);
  else
    DefaultErrorBox(NotifyWindow, ErrorText, caption);
}

MCIERROR TMMPlayer::Send(uint32_t command, uint32_t flags, void* block, const char* caption) {
  ErrorCode = mciSendCommandA(DeviceId, command, flags, reinterpret_cast<DWORD_PTR>(block));
  if (ErrorCode != 0 && ReportErrors) ReportError(caption);
  return ErrorCode;
}

MCIERROR TMMPlayer::SendToOpenDevice(uint32_t command, uint32_t flags, void* block,
                                     const char* caption) {
  if (!IsOpen) return MCIERR_DEVICE_NOT_READY;
  return Send(command, flags, block, caption);
}

MCIERROR TMMPlayer::SendOpenCommand(uint32_t flags, void* block, const MCIDEVICEID* device) {
  ErrorCode = mciSendCommandA(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(block));
  if (ErrorCode == 0) {
    IsOpen = true;
    DeviceId = *device;
  } else if (ReportErrors) {
    ReportError("MCI Open Error");
  }
  return ErrorCode;
}

MCIERROR TMMPlayer::Open(const char* element, const char* deviceType) {
  MCI_OPEN_PARMSA block;
  block.dwCallback = Callback();
  block.lpstrDeviceType = deviceType;
  block.lpstrElementName = element;
  uint32_t flags = 0;
  if (deviceType != nullptr) flags |= MCI_OPEN_TYPE;
  if (element != nullptr) flags |= MCI_OPEN_ELEMENT;
  return SendOpenCommand(flags, &block, &block.wDeviceID);
}

MCIERROR TMMPlayer::OpenInWindow(const char* element, const char* deviceType, HWND parent,
                                 uint32_t style, uint32_t extraFlags) {
  MCI_ANIM_OPEN_PARMSA block;
  block.dwCallback = Callback();
  block.lpstrDeviceType = deviceType;
  block.lpstrElementName = element;
  block.dwStyle = style;
  block.hWndParent = parent;
  uint32_t flags = extraFlags | MCI_ANIM_OPEN_WS | MCI_ANIM_OPEN_PARENT | MCI_OPEN_ELEMENT;
  if (deviceType != nullptr) flags |= MCI_OPEN_TYPE;
  return SendOpenCommand(flags, &block, &block.wDeviceID);
}

MCIERROR TMMPlayer::Close() {
  if (!IsOpen) return MCIERR_DEVICE_NOT_READY;
  // Closed whatever the device answers, before a report can raise.
  IsOpen = false;
  return Send(MCI_CLOSE, 0, nullptr, "MCI Close Error");
}

MCIERROR TMMPlayer::Play(uint32_t flags) {
  MCI_PLAY_PARMS block;
  block.dwCallback = Callback();
  return SendToOpenDevice(MCI_PLAY, flags, &block, "MCI Play Error");
}

MCIERROR TMMPlayer::PlayRange(uint32_t from, uint32_t to, uint32_t flags, bool fromCurrent) {
  if (!IsOpen) return MCIERR_DEVICE_NOT_READY;
  if ((from != 0 || fromCurrent) && to == 0) to = Status(MCI_STATUS_LENGTH);
  MCI_PLAY_PARMS block;
  block.dwCallback = Callback();
  block.dwFrom = from;
  block.dwTo = to;
  flags |= MCI_TO;
  if (!fromCurrent) flags |= MCI_FROM;
  return Send(MCI_PLAY, flags, &block, "MCI Play Error");
}

MCIERROR TMMPlayer::Stop() {
  MCI_GENERIC_PARMS block{Callback()};
  return SendToOpenDevice(MCI_STOP, MCI_WAIT, &block, "MCI Stop Error");
}

MCIERROR TMMPlayer::Pause(uint32_t flags) {
  MCI_GENERIC_PARMS block{Callback()};
  return SendToOpenDevice(MCI_PAUSE, flags, &block, "MCI Pause Error");
}

MCIERROR TMMPlayer::Resume() {
  MCI_GENERIC_PARMS block{Callback()};
  return Send(MCI_RESUME, MCI_WAIT, &block, "MCI Resume Error");
}

MCIERROR TMMPlayer::Seek(uint32_t to, uint32_t flags) {
  MCI_SEEK_PARMS block;
  block.dwCallback = Callback();
  block.dwTo = to;
  if (to != 0) flags = MCI_TO | MCI_WAIT;
  return SendToOpenDevice(MCI_SEEK, flags, &block, "MCI Seek Error");
}

MCIERROR TMMPlayer::Record(uint32_t from, uint32_t to, uint32_t flags) {
  MCI_RECORD_PARMS block;
  block.dwCallback = Callback();
  block.dwFrom = from;
  block.dwTo = to;
  return SendToOpenDevice(MCI_RECORD, flags | MCI_FROM | MCI_TO, &block, "MCI Record Error");
}

MCIERROR TMMPlayer::Record(uint32_t flags) {
  MCI_GENERIC_PARMS block{Callback()};
  return SendToOpenDevice(MCI_RECORD, flags, &block, "MCI Record Error");
}

MCIERROR TMMPlayer::Save(const char* fileName, uint32_t flags) {
  if (!IsOpen) return MCIERR_DEVICE_NOT_READY;
  char ownName[kInfoSize + 1] = {};
  if (fileName == nullptr) {
    GetInfo(MCI_INFO_FILE, ownName);
    if (ownName[0] == '\0') {
      ErrorCode = MCIERR_FILENAME_REQUIRED;
      if (ReportErrors) ReportError("MCI Save Error");
      return ErrorCode;
    }
    fileName = ownName;
  }
  MCI_SAVE_PARMSA block;
  block.dwCallback = Callback();
  block.lpfilename = fileName;
  return Send(MCI_SAVE, flags, &block, "MCI Save Error");
}

MCIERROR TMMPlayer::Load(const char* fileName, uint32_t flags) {
  if (!IsOpen) return MCIERR_DEVICE_NOT_READY;
  if (fileName == nullptr || *fileName == '\0') return MCIERR_DEVICE_NOT_READY;
  MCI_LOAD_PARMSA block;
  block.dwCallback = Callback();
  block.lpfilename = fileName;
  return Send(MCI_LOAD, flags, &block, "MCI Load Error");
}

MCIERROR TMMPlayer::Cue(uint32_t flags) {
  MCI_GENERIC_PARMS block{Callback()};
  return SendToOpenDevice(MCI_CUE, flags, &block, "MCI Cue Error");
}

MCIERROR TMMPlayer::Delete(uint32_t from, uint32_t to) {
  MCI_WAVE_DELETE_PARMS block;
  block.dwCallback = Callback();
  block.dwFrom = from;
  block.dwTo = to;
  uint32_t flags = MCI_FROM;
  if (to != 0) flags |= MCI_TO;
  return SendToOpenDevice(MCI_DELETE, flags, &block, "MCI Delete Error");
}

MCIERROR TMMPlayer::Cut(uint32_t flags) {
  MCI_GENERIC_PARMS block{Callback()};
  return SendToOpenDevice(MCI_CUT, flags, &block, "MCI Clipboard Cut Error");
}

MCIERROR TMMPlayer::Copy(uint32_t flags) {
  MCI_GENERIC_PARMS block{Callback()};
  return SendToOpenDevice(MCI_COPY, flags, &block, "MCI Clipboard Copy Error");
}

MCIERROR TMMPlayer::Paste(uint32_t flags) {
  MCI_GENERIC_PARMS block{Callback()};
  return SendToOpenDevice(MCI_PASTE, flags, &block, "MCI Clipboard Paste Error");
}

uint32_t TMMPlayer::Status(uint32_t item) {
  MCI_STATUS_PARMS block;
  block.dwCallback = Callback();
  block.dwItem = item;
  const MCIERROR result = SendToOpenDevice(MCI_STATUS, MCI_STATUS_ITEM, &block, "MCI Status Error");
  return result == 0 ? static_cast<uint32_t>(block.dwReturn) : result;
}

uint32_t TMMPlayer::TrackStatus(uint32_t item, uint32_t track) {
  MCI_STATUS_PARMS block;
  block.dwCallback = Callback();
  block.dwItem = item;
  block.dwTrack = track;
  const MCIERROR result =
      SendToOpenDevice(MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK, &block, "MCI Status Error");
  return result == 0 ? static_cast<uint32_t>(block.dwReturn) : result;
}

uint32_t TMMPlayer::GetDevCaps(uint32_t item) {
  MCI_GETDEVCAPS_PARMS block;
  block.dwCallback = Callback();
  block.dwItem = item;
  const MCIERROR result =
      SendToOpenDevice(MCI_GETDEVCAPS, MCI_GETDEVCAPS_ITEM, &block, "MCI Error");
  return result == 0 ? block.dwReturn : result;
}

MCIERROR TMMPlayer::GetInstallName(char* buffer) {
  MCI_SYSINFO_PARMSA block;
  block.dwCallback = Callback();
  block.lpstrReturn = buffer;
  block.dwRetSize = kInfoSize;
  return SendToOpenDevice(MCI_SYSINFO, MCI_SYSINFO_INSTALLNAME, &block, "MCI Error");
}

MCIERROR TMMPlayer::GetInfo(uint32_t flags, char* buffer) {
  MCI_INFO_PARMSA block;
  block.dwCallback = Callback();
  block.lpstrReturn = buffer;
  block.dwRetSize = kInfoSize;
  return Send(MCI_INFO, flags, &block, "MCI Error");
}

MCIERROR TMMPlayer::Set(uint32_t flags, uint32_t value) {
  MCI_SET_PARMS block;
  block.dwCallback = Callback();
  if (flags & MCI_SET_TIME_FORMAT) block.dwTimeFormat = value;
  if (flags & MCI_SET_AUDIO) block.dwAudio = value;
  return Send(MCI_SET, flags, &block, "MCI Error");
}

bool TMMPlayer::IsPlaying() {
  return Status(MCI_STATUS_MODE) == MCI_MODE_PLAY;
}

MCIERROR TMMPlayer::SetVolume(uint32_t percent) {
  const uint32_t type = GetDevCaps(MCI_GETDEVCAPS_DEVICE_TYPE);
  const uint32_t level = percent * 65535 / 100;
  const uint32_t word = (level & 0xFFFF) | level << 16;
  switch (type) {
    case MCI_DEVTYPE_CD_AUDIO: {
      media::AUXCAPSA caps;
      if (media::auxGetDevCapsA(0, &caps, sizeof caps) == 0 &&
          (caps.dwSupport & media::AUXCAPS_VOLUME))
        ErrorCode = media::auxSetVolume(0, word);
      break;
    }
    case MCI_DEVTYPE_DIGITAL_VIDEO:
    case MCI_DEVTYPE_WAVEFORM_AUDIO: {
      media::WAVEOUTCAPSA caps;
      if (media::waveOutGetDevCapsA(0, &caps, sizeof caps) == 0 &&
          (caps.dwSupport & media::WAVECAPS_VOLUME))
        ErrorCode = media::waveOutSetVolume(0, word);
      break;
    }
    case MCI_DEVTYPE_SEQUENCER: {
      media::MIDIOUTCAPSA caps;
      if (media::midiOutGetDevCapsA(0, &caps, sizeof caps) == 0 &&
          (caps.dwSupport & media::MIDICAPS_VOLUME))
        ErrorCode = media::midiOutSetVolume(0, word);
      break;
    }
    default:
      break;
  }
  if (ErrorCode != 0) ReportError("MultiMedia Error");
  return ErrorCode;
}

MCIERROR TMMPlayer::SetWaveVolume(uint32_t firstPercent, uint32_t secondPercent) {
  const uint32_t left = secondPercent * 65535 / 100;
  const uint32_t right = firstPercent * 65535 / 100;
  ErrorCode = media::waveOutSetVolume(0, (left & 0xFFFF) | (right & 0xFFFF) << 16);
  if (ErrorCode != 0 && ReportErrors) ReportError("MCI Error");
  return ErrorCode;
}

uint32_t TMMPlayer::GetWaveVolume() {
  uint32_t volume = 0;
  ErrorCode = media::waveOutGetVolume(0, &volume);
  if (ErrorCode != 0) {
    if (ReportErrors) ReportError("MCI Error");
    return 0;
  }
  return volume;
}

bool TMMPlayer::SetYieldProc(bool enable, DWORD_PTR userData, bool pumpMessages) {
  if (!enable) {
    YieldFunction = nullptr;
    return mciSetYieldProc(DeviceId, nullptr, 0);
  }
  if (YieldFunction == nullptr) YieldFunction = &TMMPlayer::YieldProc;
  YieldRecord = {this, userData, pumpMessages};
  return mciSetYieldProc(DeviceId, YieldFunction, reinterpret_cast<DWORD_PTR>(&YieldRecord));
}

TMMPlayer::YIELDPROC TMMPlayer::GetYieldProc(DWORD_PTR* userData) {
  return mciGetYieldProc(DeviceId, userData);
}

uint32_t TMMPlayer::YieldProc(MCIDEVICEID device, DWORD_PTR data) {
  const auto* record = reinterpret_cast<const YieldData*>(data);
  if (record == nullptr || record->Owner == nullptr) return 0;
  // Only what is already waiting: blocking here for the next message could
  // hold the device's wait for as long as the user does nothing.
  if (record->PumpMessages && QCoreApplication::instance() != nullptr)
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  return record->Owner->OnYield(device, record->UserData);
}

bool TMMPlayer::PlayWaveResource(const char* name, const char* module, uint32_t flags) {
  if (name == nullptr || module == nullptr) return false;
  QResource resource(QString::fromLocal8Bit(module) + "/WAVE/" + QString::fromLocal8Bit(name));
  if (!resource.isValid()) return false;
  const QByteArray image = resource.uncompressedData();
  if (image.isEmpty()) return false;
  return sndPlaySoundA(image.constData(), flags | SND_MEMORY, static_cast<uint32_t>(image.size()));
}
