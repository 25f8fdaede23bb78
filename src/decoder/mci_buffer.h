// MCIbuffer: the sound-device output. Keeps a ring of 3 blocks of 32 frames with
// the wave device; the decoding thread waits (20 ms polling) for the device to
// finish the oldest block, which paces decoding to playback speed.
#ifndef SONIDEC_MCI_BUFFER_H
#define SONIDEC_MCI_BUFFER_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "obuffer.h"

namespace sonidec {

struct MciBufferState;  // mci_buffer.cpp

class MCIbuffer : public Obuffer {
 public:
  // device: wave-output device number, -1 for the default device.
  // samples_per_frame: per channel, of the stream's first header (384, 576 or 1152).
  // Throws TMPEGError("Output device failure") when the device cannot be opened.
  MCIbuffer(unsigned channels, uint32_t frequency, uint32_t samples_per_frame, int32_t device);
  // Normal end: plays out what is queued and waits for it. After set_stop_flag:
  // discards everything at once.
  ~MCIbuffer() override;

  void write_buffer(int32_t unused) override;
  void clear_buffer() override;
  void set_stop_flag() override;

  // Makes every wait for the device (in write_buffer and at a normal end) give
  // up as soon as *stop_request is set: the queued sound is discarded at once,
  // as on a stop, so that a stop never waits for a block to play. Optional;
  // set it before the first write_buffer. stop_request must outlive the output.
  void watch_stop_request(const std::atomic<bool>* stop_request);

 private:
  std::unique_ptr<MciBufferState> state_;
};

}  // namespace sonidec

#endif  // SONIDEC_MCI_BUFFER_H
