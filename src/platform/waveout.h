// Wave output for the decoder library: the Windows wave-output calls over SDL2
// audio. The caller queues PCM blocks on an open device; the device plays them in
// order and marks each one done when it has consumed it. Between blocks, and
// while nothing is queued, the device plays silence.
//
// A NOTE ON THREADS: every call may be made from any thread, but one device is
// meant to be driven by one thread at a time. The device's audio thread reads
// the queued blocks and writes their dwFlags; the caller must not touch a
// block's data while WHDR_INQUEUE is set. No call blocks for longer than the
// device's audio callback takes. Nothing here waits for a block to be played:
// callers poll waveOutUnprepareHeader. Pausing, resetting and reading
// the position may come from another thread than the one that writes blocks.
#ifndef PLATFORM_WAVEOUT_H
#define PLATFORM_WAVEOUT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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

struct WaveOutDevice;  // waveout.cpp
using HWAVEOUT = WaveOutDevice*;

// The callback of a device opened with CALLBACK_FUNCTION: called with WOM_DONE
// for every block the device has finished (played, or discarded by a reset),
// after the block's WHDR_DONE is set. It runs on the sound system's thread (or
// on the thread whose call finished the block) with the device's lock held:
// it must return at once and call no waveOut function.
using WaveOutProc = void (*)(HWAVEOUT hwo, uint32_t message, uintptr_t instance, uintptr_t param1,
                             uintptr_t param2);

// Number of output devices: 0 when the sound system cannot be started, else at
// least 1. Device 0 is the system's default device, like WAVE_MAPPER; 1 ... n-1
// name the other devices the sound system lists. Starts the sound system on the
// first call (once per process).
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
// samples (it plays out at most the one audio period it already holds) and the
// queue stays as it is. waveOutRestart carries on where the pause stopped.
// Both may be repeated; a pause of a paused device changes nothing.
MMRESULT waveOutPause(HWAVEOUT hwo);
MMRESULT waveOutRestart(HWAVEOUT hwo);

// The position heard since the device was opened or last reset, counted in the
// samples of blocks only (not in the silence between them): what the device
// has consumed, less the part of its latest audio period that the sound
// system has not played yet. *pmmt's wType says the unit (TIME_MS,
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

// Volume: low word left, high word right, 0 silent ... 0xFFFF full (the default).
MMRESULT waveOutSetVolume(HWAVEOUT hwo, uint32_t volume);
MMRESULT waveOutGetVolume(HWAVEOUT hwo, uint32_t* volume);

// A recording stand-in for the sound device, for tests. While one exists,
// waveOutGetNumDevs reports its device count and waveOutOpen opens it instead of
// the sound system. Nothing plays by itself: Consume() plays bytes from the
// queue as the sound system's callback would. With consume_on_write, every
// block is consumed as soon as it is written. A paused fake plays nothing
// (Consume returns 0) until it is restarted. Its position is exactly what it
// has consumed.
class FakeWaveOut {
 public:
  explicit FakeWaveOut(bool consume_on_write, uint32_t devices = 1);
  ~FakeWaveOut();
  FakeWaveOut(const FakeWaveOut&) = delete;
  FakeWaveOut& operator=(const FakeWaveOut&) = delete;

  // The next waveOutOpen fails with this result (0: opens normally).
  void FailNextOpen(MMRESULT result);
  // Plays up to bytes from the queue (marking finished blocks done); returns the
  // bytes taken from blocks. Callable from any thread.
  size_t Consume(size_t bytes);

  struct Record {
    std::vector<std::vector<uint8_t>> blocks;  // copy of every block written, in order
    uint32_t opens = 0;                        // successful opens
    uint32_t closes = 0;                       // successful closes
    uint32_t resets = 0;                       // waveOutReset calls
    uint32_t pauses = 0;                       // waveOutPause calls
    uint32_t restarts = 0;                     // waveOutRestart calls
    uint32_t refused_closes = 0;               // waveOutClose answered WAVERR_STILLPLAYING
    uint32_t last_device = 0;                  // device number of the last open
    WAVEFORMATEX format{};                     // format of the last open
    size_t queued = 0;                         // blocks in the queue now
    bool open = false;                         // a device is open now
    bool paused = false;                       // the open device is paused
  };
  Record Snapshot() const;

  struct State;  // waveout.cpp

 private:
  std::unique_ptr<State> state_;
};

}  // namespace platform

#endif  // PLATFORM_WAVEOUT_H
