// TrimStage: the first stage after the synthesis filters. It takes each decoded
// frame whole (samples the decoder did not deliver are silence) and hands on only
// the samples of the stream's timeline: those from `skip` on, `keep` of them, counted
// in decoded samples from the stream's first audio frame. What it hands on goes to
// the next stage in frames of that stage's own size, so that a frame cut by the
// trim, or frames of another size, never leave a gap: the samples of the next
// stream on the same output follow on in the same frame.
//
// Decoding thread only; allocates nothing after construction.
#ifndef SONIDEC_TRIM_STAGE_H
#define SONIDEC_TRIM_STAGE_H

#include <cstdint>

#include "obuffer.h"

namespace sonidec {

class TrimStage final : public Obuffer {
 public:
  static constexpr uint64_t kToTheEnd = ~uint64_t{0};

  // next: the stage after this one (the output, or the format adapter in front of
  // it), which takes frames of next_frame samples per channel. It outlives this one.
  TrimStage(Obuffer* next, uint32_t next_frame);

  // The next stage's current frame is empty from now on.
  void set_next(Obuffer* next, uint32_t next_frame);
  // The frames decoded from now on have this many channels (1 or 2) and samples
  // per channel.
  void set_input(unsigned channels, uint32_t samples_per_frame);
  // The timeline of the stream being decoded, and the decoded-sample number of the
  // first sample of the frame decoded next (after a reposition or a new stream).
  void set_range(uint64_t skip, uint64_t keep) {
    skip_ = skip;
    end_ = keep == kToTheEnd || skip + keep < skip ? kToTheEnd : skip + keep;
  }
  void set_position(uint64_t sample) { position_ = sample; }
  uint64_t position() const { return position_; }
  // Every sample of the timeline has been handed on.
  bool ended() const { return position_ >= end_; }
  // Samples per channel handed on into the next stage's current frame.
  uint32_t held() const { return held_; }

  void write_buffer(int32_t unused) override;
  // Forgets the decoded frame; the next stage's frame is empty (it has been cleared).
  void clear_buffer() override;
  void set_stop_flag() override {}

 private:
  static constexpr uint32_t kMaxFrameSamples = 1152;

  Obuffer* next_;
  uint32_t next_frame_;
  uint32_t samples_ = kMaxFrameSamples;  // per channel in a decoded frame
  uint64_t skip_ = 0;
  uint64_t end_ = kToTheEnd;
  uint64_t position_ = 0;
  uint32_t held_ = 0;
  int16_t frame_[2 * kMaxFrameSamples];
};

}  // namespace sonidec

#endif  // SONIDEC_TRIM_STAGE_H
