// Inside the wave output: the part of an open device that every sound system
// shares (the queue of blocks, pausing, the done marks and callbacks), and the
// seam behind which a driver (the sound server, SDL2, or the test stand-in)
// opens devices and plays what the queue holds. waveout.cpp checks the
// arguments of every call and then talks to the device only through this
// header.
//
// A NOTE ON THREADS: a device's queue and counters are guarded by its mutex m.
// The driver's own thread takes blocks from the queue under m; a driver that
// has a lock of its own (the sound server's main loop) takes that lock first
// and m second, never the other way round. The hooks below are called without
// m held.
#ifndef PLATFORM_WAVEOUT_DEVICE_H
#define PLATFORM_WAVEOUT_DEVICE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "waveout.h"

namespace platform {

struct WaveOutDevice {
  WaveOutDevice(const WAVEFORMATEX& f, WaveOutProc callback, uintptr_t instance)
      : format(f), proc(callback), proc_instance(instance) {}
  virtual ~WaveOutDevice() = default;
  WaveOutDevice(const WaveOutDevice&) = delete;
  WaveOutDevice& operator=(const WaveOutDevice&) = delete;

  const WAVEFORMATEX format;
  const WaveOutProc proc;         // CALLBACK_FUNCTION's, or none
  const uintptr_t proc_instance;  // given to proc

  std::mutex m;                // guards everything below
  std::deque<WAVEHDR*> queue;  // blocks in playing order
  size_t position = 0;         // bytes of queue.front() already taken
  bool paused = false;         // waveOutPause until waveOutRestart
  uint64_t consumed = 0;       // block bytes taken since the open or the last reset
  std::atomic<uint32_t> volume{0xFFFFFFFFu};

  // Under m: copies up to n bytes of block data into out (null: discards
  // them), marks each block done once it is wholly taken and returns the bytes
  // taken. A paused device gives nothing.
  size_t TakeLocked(uint8_t* out, size_t n);
  // Under m: marks every queued block done and empties the queue; the count
  // of what was consumed starts again at 0.
  void DiscardLocked();

  // The driver's side. Each is called after the common state changed (under
  // m, then released).
  virtual void Queued(const WAVEHDR& /*block*/) {}  // a block was appended to the queue
  virtual void Reset() = 0;             // the queue was discarded: drop what the sound system holds
  virtual void SetPaused(bool on) = 0;  // paused changed (or was repeated)
  // Bytes of blocks heard since the open or the last reset.
  virtual uint64_t HeardBytes() = 0;
  virtual void VolumeChanged() {}  // volume holds the new value
  // The queue is empty: lets what was consumed be heard (unless paused or
  // reset since) and frees the device, now or later on a thread of the driver.
  virtual void Close() = 0;
  virtual void CloseRefused() {}  // waveOutClose found blocks still queued
  // A device that can no longer play (its sound system went away) refuses new
  // blocks.
  virtual bool Broken() { return false; }
};

// A sound system that opens devices.
class WaveOutDriver {
 public:
  virtual ~WaveOutDriver() = default;
  // Number of devices; 0 when this driver cannot play.
  virtual uint32_t NumDevs() = 0;
  // Opens a device (the number is checked against NumDevs by the caller, or is
  // WAVE_MAPPER) for a playable format; with query only checks that it could.
  virtual MMRESULT Open(uint32_t device_id, const WAVEFORMATEX& format, WaveOutProc proc,
                        uintptr_t instance, bool query, WaveOutDevice** out) = 0;
};

// The stand-in that replaces every sound system while it is set (null: none).
void SetWaveOutStandIn(WaveOutDriver* driver);

// The sound systems, tried in this order unless SDL_AUDIODRIVER names an SDL
// driver: the sound server (null when no server answers), then SDL2.
WaveOutDriver* PulseDriver();
WaveOutDriver& SdlDriver();

}  // namespace platform

#endif  // PLATFORM_WAVEOUT_DEVICE_H
