// MCIbuffer: the sound-device output. Keeps a ring of 3 blocks of 32 frames with
// the wave device; the decoding thread waits for the device to finish the
// oldest block, which paces decoding to playback speed.
//
// A NOTE ON THREADS: the output itself belongs to the decoding thread. What the
// caller's thread must do at once, while that thread may be waiting for the
// device, goes through a DeviceLink: pausing and resuming the sound, reading
// how far what is heard lags behind what was decoded, and waking the thread
// for a request. The thread sleeps until the device finishes a block or the
// caller wakes it; it never polls.
#ifndef SONIDEC_MCI_BUFFER_H
#define SONIDEC_MCI_BUFFER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "obuffer.h"
#include "waveout.h"

namespace sonidec {

struct MciBufferState;  // mci_buffer.cpp

// The caller's handle on the sound device of the current playback. An
// MCIbuffer attaches its device for its lifetime; without one Pause, Resume
// and QueuedMs do nothing. Every call may come from any thread and returns at
// once.
class DeviceLink {
 public:
  // Pauses the sound: nothing more is played (beyond the one audio period the
  // sound system holds) and what is queued stays queued. Wakes the thread.
  void Pause();
  // Carries on after Pause. Wakes the thread.
  void Resume();
  // A request that the output watches (stop, reposition) has been set: the
  // decoding thread, if it waits for the device, looks at once.
  void Wake();
  // Milliseconds of sound given to the output and not heard yet: what the
  // position of the decoder leads the position heard by. 0 without a device.
  uint32_t QueuedMs() const;
  // Sample frames heard since the device was attached or last reset (at most
  // what was given to it).
  uint64_t Heard() const;
  // The device's volume in percent (0..100), applied to the attached device at
  // once and to every device attached later.
  void SetVolume(uint32_t percent);

 private:
  friend struct MciBufferState;
  friend class MCIbuffer;
  // The output's side (decoding thread). An output that ends after a newer
  // one has attached (a play-out that overlaps the next Play) leaves the
  // newer one attached.
  void Attach(platform::HWAVEOUT device, uint32_t frequency);
  void Detach(platform::HWAVEOUT device);
  // Discards what the device holds; the count of what was given restarts.
  void Reset(platform::HWAVEOUT device);
  void Written(uint32_t sample_frames) { written_.fetch_add(sample_frames); }
  uint64_t WrittenSamples() const { return written_.load(); }
  // The join mark: once the device has played `at` sample frames (counted as
  // written_), hook(context) is called, once, on the decoding thread, from
  // whichever wait of the output notices it first, or from CheckMark.
  static constexpr uint64_t kNoMark = ~uint64_t{0};
  void SetMark(uint64_t at, void (*hook)(void*), void* context) {
    mark_hook_ = hook;
    mark_context_ = context;
    mark_ = at;
  }
  void ClearMark() { mark_ = kNoMark; }
  void CheckMark();
  // timeout_ms, or less when the mark will be heard sooner.
  uint32_t UntilMark(uint32_t timeout_ms) const;
  // Waits until something changed since Events() returned seen (a block done,
  // a pause, resume or wake) or until done() holds, for at most timeout_ms.
  template <typename Done>
  void WaitForChange(uint64_t seen, Done done, uint32_t timeout_ms);
  uint64_t Events() const;
  bool Paused() const { return paused_.load(); }
  // The device's WOM_DONE: instance is the link.
  static void DeviceCallback(platform::HWAVEOUT, uint32_t message, uintptr_t instance, uintptr_t,
                             uintptr_t);

  mutable std::mutex m_;                 // guards the device and every reset of it
  platform::HWAVEOUT device_ = nullptr;  // the attached device, or none
  uint32_t frequency_ = 0;               // its sample frames per second
  std::atomic<bool> paused_{false};      // Pause until Resume
  std::atomic<uint64_t> written_{0};     // sample frames given since the last reset
  uint32_t volume_ = 100;                // percent, for every device attached
  uint64_t mark_ = kNoMark;              // decoding thread only, as the hook
  void (*mark_hook_)(void*) = nullptr;
  void* mark_context_ = nullptr;
  void ApplyVolume();  // with m_ held

  // Taken last, never while anything else is taken under it: the device's
  // callback takes it with the device's lock held.
  mutable std::mutex wait_m_;
  std::condition_variable changed_;  // notified on every event
  uint64_t events_ = 0;              // events so far
  void Notify();
};

class MCIbuffer : public Obuffer {
 public:
  // device: wave-output device number, -1 for the default device.
  // samples_per_frame: per channel, of the stream's first header (384, 576 or 1152).
  // link: attached to the device while the output lives (may be null).
  // Throws TMPEGError("Output device failure") when the device cannot be opened.
  MCIbuffer(unsigned channels, uint32_t frequency, uint32_t samples_per_frame, int32_t device,
            DeviceLink* link = nullptr);
  // Normal end: plays out what is queued and waits until its last sample has
  // been heard (a paused device waits until it is resumed), then drops the
  // silence that fills the last block. After set_stop_flag, or on a stop
  // request meanwhile: discards everything at once.
  ~MCIbuffer() override;

  void write_buffer(int32_t unused) override;
  // The last frame of the playback holds fewer samples: only those count as
  // heard; the device plays the rest of its block as silence.
  void write_partial(uint32_t samples) override;
  void clear_buffer() override;
  void set_stop_flag() override;
  // The samples of the whole frames given to the output so far.
  uint64_t samples_given() const;
  void set_join_mark(uint64_t at, void (*hook)(void*), void* context);
  void clear_join_mark();
  void check_join_mark();
  // Hands the device a full block that it is held back (the first one waits for the
  // second), so that all but the block being filled plays.
  void give_held_blocks();
  // Milliseconds of what the device has been given and has not played yet.
  uint32_t unheard_ms() const;
  // Sleeps until the device or the caller has something to look at (a block done,
  // a request, a stream queued), or for at most timeout_ms.
  void wait_for_change(uint32_t timeout_ms);
  // Sleeps until the link resumes, or a watched request is set (at most 1 s).
  void wait_while_paused() override;

  // Makes every wait for the device give up as soon as *stop_request is set
  // (in write_buffer and at a normal end) or a new seek is requested (in
  // write_buffer): the queued sound is discarded at once, so that neither a
  // stop nor a seek waits for a block to play. seek_request holds a request
  // number in its high 32 bits; a number other than the one at the output's
  // creation or its last clear_buffer is a new request. Either may be null;
  // set them before the first write_buffer. Both must outlive the output, and
  // whoever sets them wakes the waiting thread through the DeviceLink.
  void watch_requests(const std::atomic<bool>* stop_request,
                      const std::atomic<uint64_t>* seek_request = nullptr);

 private:
  std::unique_ptr<MciBufferState> state_;
};

}  // namespace sonidec

#endif  // SONIDEC_MCI_BUFFER_H
