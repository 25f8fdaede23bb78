// SynthesisFilter: the polyphase synthesis subband filter of ISO/IEC 11172-3 in
// 32-bit float. Turns 32 subband samples of one channel (full scale +-1.0) into 32
// PCM samples per time slot, scaled, truncated toward zero and clipped to 16 bits.
#ifndef SONIDEC_SYNTH_H
#define SONIDEC_SYNTH_H

#include <cstdint>

namespace sonidec {

class Obuffer;

class SynthesisFilter {
 public:
  // channel: the output channel that receives this filter's samples (0 or 1).
  // scalefactor: PCM multiplier, 32768.0 by default.
  SynthesisFilter(unsigned channel, float scalefactor);

  // Clears the history and inputs; keeps channel and scale factor.
  void reset();
  // Stores one subband sample of the current time slot.
  void input_sample(float sample, unsigned subband) { samples_[subband & 31] = sample; }
  // Stores all 32 subband samples of the current time slot.
  void input_samples(const float* samples32);
  // Computes and appends 32 PCM samples of this filter's channel to the output,
  // then clears the inputs.
  void calculate_pcm_samples(Obuffer* output);

  unsigned channel() const { return channel_; }

 private:
  // The implementation's history layout is private to synth.cpp.
  alignas(32) float v_[2][512 + 64];  // the two halves of the 1024-value history (with slack)
  alignas(32) float samples_[32];     // subband samples of the current time slot
  unsigned write_pos_ = 15;           // column that receives the next matrixing result
  unsigned current_ = 0;              // which half is current
  unsigned channel_;                  // output channel
  float scalefactor_;                 // PCM multiplier
};

}  // namespace sonidec

#endif  // SONIDEC_SYNTH_H
