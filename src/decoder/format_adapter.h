// FormatAdapter: the stage between the synthesis filters and the output for the
// frames of a stream whose sampling rate, channel count or frame size differs from
// the output's (two files of different kinds joined into one). The output keeps
// the format of the playback's first frame; this stage takes the frames as they
// decode, maps their channels to the output's (a single channel goes to both, two
// are averaged into one), resamples them to the output rate by linear
// interpolation, and hands the output whole frames of its own size.
//
// Only in the path of a playback whose stream changes its format; allocates
// nothing after construction. Decoding thread only.
#ifndef SONIDEC_FORMAT_ADAPTER_H
#define SONIDEC_FORMAT_ADAPTER_H

#include <cstdint>

#include "obuffer.h"

namespace sonidec {

class FormatAdapter final : public Obuffer {
 public:
  // output: the playback's output, playing output_rate Hz in frames of
  // output_samples samples per channel. It outlives this stage.
  FormatAdapter(Obuffer* output, uint32_t output_rate, uint32_t output_samples);

  // The frames decoded from now on have this many channels (1 or 2) at this rate.
  void set_input(unsigned channels, uint32_t rate);

  // A frame has been decoded into this stage: its samples go on to the output,
  // which receives a frame each time one is full.
  void write_buffer(int32_t unused) override;
  // Forgets the samples held for interpolation (before a reposition). The output
  // is cleared by its owner.
  void clear_buffer() override;
  void set_stop_flag() override {}
  // At the end of the playback: the samples still held, then silence to the end
  // of the output's current frame, which is handed on. May throw as write_buffer.
  void flush();

 private:
  static constexpr uint32_t kMaxFrameSamples = 1152;
  // Sends one sample frame (both output channels) to the output.
  void emit(const int32_t* values);
  void count_room();  // sets left_ from what the output's current frame holds

  Obuffer* output_;
  uint32_t output_rate_;
  uint32_t output_samples_;
  uint32_t input_rate_;
  uint32_t left_ = 0;         // samples per channel until the output's current frame is full
  int32_t held_[2] = {0, 0};  // the last input sample frame, mapped to the output channels
  bool primed_ = false;       // held_ holds a sample
  uint32_t phase_ =
      0;  // time of the next output sample past held_, in 1/output_rate_ of an input sample
  int16_t frame_[2 * kMaxFrameSamples];  // the frame being decoded
};

}  // namespace sonidec

#endif  // SONIDEC_FORMAT_ADAPTER_H
