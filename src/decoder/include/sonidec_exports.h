// The exports of libsonidec in one table, for callers that bind them by name
// at run time: their entry points and look-ups are generated from it, so that
// no two lists can disagree and nothing binds by position.
//
// Each row is X(name, player): the function as declared in sonidec.h (its
// signature is that declaration's; in C++ decltype(&::name)), and 1 when the
// player binds it, 0 when it does not (it never asks for the channel mode).
// The rows are in the order in which the player looks the names up.
#ifndef SONIDEC_SONIDEC_EXPORTS_H
#define SONIDEC_SONIDEC_EXPORTS_H

#define SONIDEC_EXPORTS(X) \
  X(init, 1)               \
  X(UseScaleFactor, 1)     \
  X(SetSndDevice, 1)       \
  X(SetOutputDevice, 1)    \
  X(LastError, 1)          \
  X(GetCurrentPos, 1)      \
  X(GetLength, 1)          \
  X(GetStereoMode, 0)      \
  X(GetLayer, 1)           \
  X(GetBitrate, 1)         \
  X(GetFrequency, 1)       \
  X(Seekable, 1)           \
  X(ResetPlayerMode, 1)    \
  X(GetPlayerMode, 1)      \
  X(SetPriority, 1)        \
  X(Seek, 1)               \
  X(Open, 1)               \
  X(Play, 1)               \
  X(Pause, 1)              \
  X(Restart, 1)            \
  X(Stop, 1)               \
  X(Close, 1)              \
  X(deinit, 1)             \
  X(UseGapless, 0)         \
  X(QueueNext, 1)          \
  X(CancelNext, 1)         \
  X(SetVolume, 1)

// SONIDEC_FOR_PLAYER(player, ...) is its other arguments for a row the player
// binds (player 1), and nothing for the others.
#define SONIDEC_FOR_PLAYER_0(...)
#define SONIDEC_FOR_PLAYER_1(...) __VA_ARGS__
#define SONIDEC_FOR_PLAYER(player, ...) SONIDEC_FOR_PLAYER_##player(__VA_ARGS__)

#endif  // SONIDEC_SONIDEC_EXPORTS_H
