#include "zolvmmplayer.h"

#include "app_error.h"

void ZOLVMMPlayer::ReportError(const char*) {
  if (ErrorCode == platform::MCIERR_DEVICE_OPEN) {
    platform::mciSendCommandA(DeviceId, platform::MCI_CLOSE, 0, 0);
    return;
  }
  platform::mciGetErrorStringA(ErrorCode, ErrorText, 255);
  throw AppError(ErrorText);
}
