// MCIbuffer: the sound-device output. Keeps a ring of 3 blocks of 32 frames with
// the wave device; the decoding thread waits (20 ms polling) for the device to
// finish the oldest block, which paces decoding to playback speed.
#ifndef SONIDEC_MCI_BUFFER_H
#define SONIDEC_MCI_BUFFER_H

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

 private:
  std::unique_ptr<MciBufferState> state_;
};

}  // namespace sonidec

#endif  // SONIDEC_MCI_BUFFER_H
