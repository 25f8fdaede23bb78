#include "trim_stage.h"

#include <cstring>

namespace sonidec {

TrimStage::TrimStage(Obuffer* next, uint32_t next_frame)
    : Obuffer(next->channels()), next_(next), next_frame_(next_frame) {
  std::memset(frame_, 0, sizeof frame_);
  set_target(frame_, channels_ * kMaxFrameSamples);
}

void TrimStage::set_next(Obuffer* next, uint32_t next_frame) {
  next_ = next;
  next_frame_ = next_frame;
  held_ = 0;
}

void TrimStage::set_input(unsigned channels, uint32_t samples_per_frame) {
  channels_ = channels;
  samples_ = samples_per_frame < kMaxFrameSamples ? samples_per_frame : kMaxFrameSamples;
  std::memset(frame_, 0, sizeof frame_);
  set_target(frame_, channels * kMaxFrameSamples);
}

void TrimStage::write_buffer(int32_t /*unused*/) {
  // Samples the decoder did not deliver are silence. Each channel is appended in
  // order from the frame's start, so those are the ones from its position on: they
  // are cleared here (usually there are none), instead of the whole frame after
  // every hand-on, when the next frame is about to overwrite it all.
  const uint32_t total = samples_ * channels_;
  for (unsigned c = 0; c < channels_; ++c)
    for (uint32_t at = offset_[c]; at < total; at += channels_) frame_[at] = 0;
  // The part of this frame on the timeline.
  const uint64_t first = position_, last = position_ + samples_;
  const uint64_t from = first > skip_ ? first : skip_;
  const uint64_t to = last < end_ ? last : end_;
  position_ = last;
  if (from < to) {
    const int16_t* s = frame_ + (from - first) * channels_;
    uint32_t left = static_cast<uint32_t>(to - from);
    while (left > 0) {
      const uint32_t take = left < next_frame_ - held_ ? left : next_frame_ - held_;
      next_->append_interleaved(s, take);
      s += take * channels_;
      left -= take;
      held_ += take;
      if (held_ >= next_frame_) {
        held_ = 0;
        next_->write_buffer(0);
      }
    }
  }
  reset_offsets();
}

void TrimStage::clear_buffer() {
  std::memset(frame_, 0, sizeof frame_);
  reset_offsets();
  held_ = 0;
}

}  // namespace sonidec
