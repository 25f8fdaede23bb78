// ZOLVMMPlayer: the MCI wrapper as the song player uses it. A failed command
// raises its MCI error text as an AppError instead of showing a message box.
// User-interface thread only, like TMMPlayer.
#ifndef PLAYBACK_ZOLVMMPLAYER_H
#define PLAYBACK_ZOLVMMPLAYER_H

#include "tmmplayer.h"

class ZOLVMMPlayer : public TMMPlayer {
 public:
  using TMMPlayer::TMMPlayer;

  // MCIERR_DEVICE_OPEN closes the device silently, like the base; any other
  // error throws AppError with the MCI error text (also kept in ErrorText).
  void ReportError(const char* caption) override;
};

#endif  // PLAYBACK_ZOLVMMPLAYER_H
