// SynthesisFilter: the polyphase synthesis subband filter of ISO/IEC 11172-3 in
// 32-bit float. Turns 32 subband samples of one channel (full scale +-1.0) into 32
// PCM samples per time slot, scaled, truncated toward zero and clipped to 16 bits.
// Used by the decoding thread only; allocates nothing after construction.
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
  // Computes and appends 32 PCM samples of this filter's channel to the output,
  // then clears the inputs.
  void calculate_pcm_samples(Obuffer* output);
  // The same for a whole time slot given here (32 subband samples) instead of the
  // stored inputs, which stay as they are.
  void calculate_pcm_samples(const float* samples32, Obuffer* output);

  // One time slot of both channels: left (output channel 0) takes samples0, right
  // (channel 1) samples1. Appends the same samples as calculate_pcm_samples on each
  // filter in turn; on processors with AVX, into a two-channel output, both are
  // computed together and written interleaved straight into the output's buffer.
  static void calculate_pcm_samples_pair(SynthesisFilter* left, SynthesisFilter* right,
                                         const float* samples0, const float* samples1,
                                         Obuffer* output);

  unsigned channel() const { return channel_; }

 private:
  void next_slot() {
    write_pos_ = (write_pos_ + 15) & 15;  // one row down, so that older slots sit at higher rows
    current_ ^= 1;
  }

  // History: for each parity of the slot counter a ring of 16 rows of 32 values; row
  // (write position + age) mod 16 holds what the slot of that age contributes to the
  // window. Rows 16-31 repeat rows 0-15, so rows w to w + 15 are the whole ring.
  alignas(32) float v_[2][32 * 32];
  alignas(32) float samples_[32];  // subband samples of the current time slot
  unsigned write_pos_ = 15;        // ring row that receives the next slot
  unsigned current_ = 0;           // parity of the slot counter: which ring is read
  unsigned channel_;               // output channel
  float scalefactor_;              // PCM multiplier
};

}  // namespace sonidec

#endif  // SONIDEC_SYNTH_H
