// A recording stand-in for the sound device, for tests. While one exists,
// waveOutGetNumDevs reports its device count and waveOutOpen opens it instead
// of any sound system (one device at a time). Nothing plays by itself:
// Consume() plays bytes from the queue as a sound system would, so a test
// steps the device and waits, with a deadline, for what the code under test
// does in reply. With consume_on_write, every block is consumed as soon as it
// is written. A paused fake plays nothing (Consume returns 0) until it is
// restarted. Its position is exactly what it has consumed.
//
// A NOTE ON THREADS: every member may be called from any thread; the waveOut
// calls of the code under test may run on others at the same time.
#ifndef PLATFORM_WAVEOUT_FAKE_H
#define PLATFORM_WAVEOUT_FAKE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "waveout.h"

namespace platform {

class FakeWaveOut {
 public:
  explicit FakeWaveOut(bool consume_on_write, uint32_t devices = 1);
  ~FakeWaveOut();
  FakeWaveOut(const FakeWaveOut&) = delete;
  FakeWaveOut& operator=(const FakeWaveOut&) = delete;

  // The next waveOutOpen fails with this result (0: opens normally).
  void FailNextOpen(MMRESULT result);
  // Plays up to bytes from the queue (marking finished blocks done); returns the
  // bytes taken from blocks.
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

  // Waits until done(Snapshot()) holds, looking again after every waveOut
  // call on the fake and every Consume; false when timeout passed first.
  bool WaitUntil(const std::function<bool(const Record&)>& done,
                 std::chrono::milliseconds timeout) const;

  struct State;  // waveout_fake.cpp

 private:
  std::unique_ptr<State> state_;
};

}  // namespace platform

#endif  // PLATFORM_WAVEOUT_FAKE_H
