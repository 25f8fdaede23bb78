// Wave output for the decoder library: the Windows wave-output calls over the
// desktop's sound server (PulseAudio's protocol, which PipeWire serves too), or
// over SDL2 audio where no server answers or SDL_AUDIODRIVER names one of SDL's
// drivers. The caller queues PCM blocks on an open device; the device plays
// them in order and marks each one done when it has consumed it (copied it to
// the sound system, which holds up to about half a second). Between blocks,
// and while nothing is queued, the device is silent. waveout_fake.h holds a
// recording stand-in for tests.
//
// A NOTE ON THREADS: every call may be made from any thread, but one device is
// meant to be driven by one thread at a time. The sound system's thread reads
// the queued blocks and writes their dwFlags; the caller must not touch a
// block's data while WHDR_INQUEUE is set. No call waits for a block to be
// played (callers poll waveOutUnprepareHeader or take the WOM_DONE callback);
// waveOutOpen waits for the sound server's answer (at most about 2 s when it
// does not answer). Pausing, resetting and reading the position may come from
// another thread than the one that writes blocks.
#ifndef PLATFORM_WAVEOUT_H
#define PLATFORM_WAVEOUT_H

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

using MMRESULT = uint32_t;

// Results.
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;      // success
inline constexpr MMRESULT MMSYSERR_ERROR = 1;        // unspecified failure
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;  // no such device number
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;   // the sound system cannot be started
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;    // the device cannot be opened (busy or absent)
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;  // null device handle
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;     // no sound driver available
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;        // out of memory
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;  // a kind of callback that is not supported
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;    // unknown flag
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;   // null record or wrong record size
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;      // format not playable (only 8/16-bit PCM)
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;   // a block is still queued or playing
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;     // the block was not prepared

// waveOutOpen device number for the system's default device.
inline constexpr uint32_t WAVE_MAPPER = 0xFFFFFFFFu;

// waveOutOpen flags.
inline constexpr uint32_t CALLBACK_NULL = 0x00000;      // no callback
inline constexpr uint32_t CALLBACK_FUNCTION = 0x30000;  // callback is a WaveOutProc
inline constexpr uint32_t WAVE_FORMAT_QUERY = 0x0001;   // only check that the format is playable
inline constexpr uint32_t WAVE_ALLOWSYNC = 0x0002;  // accepted; every device here is asynchronous

// Message to a WaveOutProc.
inline constexpr uint32_t WOM_DONE = 0x3BD;  // a block is done: param1 is its WAVEHDR*

// MMTIME types for waveOutGetPosition.
inline constexpr uint32_t TIME_MS = 0x0001;       // milliseconds
inline constexpr uint32_t TIME_SAMPLES = 0x0002;  // sample frames
inline constexpr uint32_t TIME_BYTES = 0x0004;    // bytes

// Format tag of WAVEFORMATEX.
inline constexpr uint16_t WAVE_FORMAT_PCM = 1;

// WAVEHDR flags.
inline constexpr uint32_t WHDR_DONE = 0x01;      // the device has consumed the block
inline constexpr uint32_t WHDR_PREPARED = 0x02;  // waveOutPrepareHeader was called
inline constexpr uint32_t WHDR_INQUEUE = 0x10;   // queued or being played

#pragma pack(push, 1)
// The 18-byte PCM format record (little-endian on disk).
struct WAVEFORMATEX {
  uint16_t wFormatTag;       // WAVE_FORMAT_PCM
  uint16_t nChannels;        // 1 or 2
  uint32_t nSamplesPerSec;   // sampling frequency in Hz
  uint32_t nAvgBytesPerSec;  // nSamplesPerSec x nBlockAlign
  uint16_t nBlockAlign;      // nChannels x bytes per sample
  uint16_t wBitsPerSample;   // 8 or 16
  uint16_t cbSize;           // extra bytes after the record: 0
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

// One block of PCM handed to the device. The caller owns the record and its data
// and keeps both alive while WHDR_INQUEUE is set.
struct WAVEHDR {
  char* lpData = nullptr;            // the samples
  uint32_t dwBufferLength = 0;       // their length in bytes
  uint32_t dwBytesRecorded = 0;      // unused for output
  uintptr_t dwUser = 0;              // free for the caller
  std::atomic<uint32_t> dwFlags{0};  // WHDR_*; written by the device while queued
  uint32_t dwLoops = 0;              // unused
};

// A playing position in the unit that wType names.
struct MMTIME {
  uint32_t wType = TIME_BYTES;  // TIME_MS, TIME_SAMPLES or TIME_BYTES
  union {
    uint32_t ms;      // TIME_MS
    uint32_t sample;  // TIME_SAMPLES
    uint32_t cb;      // TIME_BYTES
  } u{};
};

struct WaveOutDevice;  // waveout_device.h
using HWAVEOUT = WaveOutDevice*;

// The callback of a device opened with CALLBACK_FUNCTION: called with WOM_DONE
// for every block the device has finished (played, or discarded by a reset),
// after the block's WHDR_DONE is set. It runs on the sound system's thread (or
// on the thread whose call finished the block) with the device's lock held:
// it must return at once and call no waveOut function.
using WaveOutProc = void (*)(HWAVEOUT hwo, uint32_t message, uintptr_t instance, uintptr_t param1,
                             uintptr_t param2);

// Number of output devices: 0 when the sound system cannot be started, else at
// least 1. Device 0 is the system's default device, like WAVE_MAPPER. On the
// sound server that is the only one (the desktop chooses where it plays); under
// SDL 1 ... n-1 name the other devices SDL lists. Connects to the sound system
// on the first call; a server that did not answer is asked again after 2 s.
uint32_t waveOutGetNumDevs();

// Opens device_id (or WAVE_MAPPER) for the PCM format and starts it playing
// silence. With CALLBACK_FUNCTION in flags, callback is a WaveOutProc given
// instance with every message; otherwise callback must be 0 (a callback of
// another kind is MMSYSERR_NOTSUPPORTED). With WAVE_FORMAT_QUERY only the
// format is checked and phwo may be null. On failure *phwo is null and the
// result says why: MMSYSERR_NODRIVER/NOTENABLED when there is no sound system,
// MMSYSERR_BADDEVICEID for an unknown number, MMSYSERR_ALLOCATED when the device
// cannot be opened, WAVERR_BADFORMAT for anything but 8/16-bit PCM, 1-2 channels.
MMRESULT waveOutOpen(HWAVEOUT* phwo, uint32_t device_id, const WAVEFORMATEX* format,
                     uintptr_t callback, uintptr_t instance, uint32_t flags);

// Marks the block prepared. cbwh must be sizeof(WAVEHDR).
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, uint32_t cbwh);

// Appends a prepared block to the device's queue: WHDR_DONE is cleared and
// WHDR_INQUEUE set until the device has consumed the whole block. Blocks play in
// the order written. WAVERR_UNPREPARED when not prepared, WAVERR_STILLPLAYING
// when the block is already queued.
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, uint32_t cbwh);

// Clears WHDR_PREPARED. WAVERR_STILLPLAYING while the block is queued or playing;
// never waits.
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, uint32_t cbwh);

// Discards every queued block at once and marks each one done; the device goes
// on playing silence. When it returns, the device no longer reads any block.
// The position starts again at 0. A paused device stays paused.
MMRESULT waveOutReset(HWAVEOUT hwo);

// Pauses the device's sound at once: the sound system is given no more
// samples (the sound server takes back what it has not played; SDL plays out
// at most the one audio period it already holds) and the queue stays as it is. waveOutRestart
// carries on where the pause stopped. Both may be repeated; a pause of a paused device changes
// nothing.
MMRESULT waveOutPause(HWAVEOUT hwo);
MMRESULT waveOutRestart(HWAVEOUT hwo);

// The position heard since the device was opened or last reset, counted in the
// samples of blocks only (not in the silence between them): what the device
// has consumed, less what the sound system has not played yet (the sound
// server's own timing of the stream; under SDL, the part of its latest audio
// period that the time since it was taken does not cover). It never goes back
// between resets. *pmmt's wType says the unit (TIME_MS,
// TIME_SAMPLES or TIME_BYTES); other types are answered in TIME_BYTES, as
// wType then says. Counts wrap at 2^32.
MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* pmmt, uint32_t cbmmt);

// Closes the device. WAVERR_STILLPLAYING (and the device stays open) while
// blocks are queued. Otherwise returns at once: the handle is gone, and in the
// background the device lets the samples it has consumed reach the sound
// system (so that the end is heard; not after a reset or while paused) and is
// closed. The process, or the unloading of the library holding this code,
// waits for those closes.
MMRESULT waveOutClose(HWAVEOUT hwo);

// Volume: low word left, high word right, 0 silent ... 0xFFFF full (the default),
// linear in amplitude. Applied at once: on the sound server as the stream's own
// volume, under SDL to the samples as they are taken. A mono device uses the
// low word.
MMRESULT waveOutSetVolume(HWAVEOUT hwo, uint32_t volume);
MMRESULT waveOutGetVolume(HWAVEOUT hwo, uint32_t* volume);

}  // namespace platform

#endif  // PLATFORM_WAVEOUT_H
