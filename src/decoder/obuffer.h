// Obuffer: where the synthesis filters put their 16-bit PCM. Samples are
// interleaved little-endian; each channel keeps its own write position, so the
// order in which the channels' samples arrive within a frame does not matter.
// Only the decoding thread uses an output.
#ifndef SONIDEC_OBUFFER_H
#define SONIDEC_OBUFFER_H

#include <cstdint>
#include <cstring>

#include "threads.h"

namespace sonidec {

class Obuffer {
 public:
  virtual ~Obuffer() = default;
  Obuffer(const Obuffer&) = delete;
  Obuffer& operator=(const Obuffer&) = delete;

  // Stores one sample of channel (0 or 1) at that channel's position. Samples
  // beyond the current buffer's end are dropped: nothing writes past it.
  void append(unsigned channel, int16_t value) {
    uint32_t at = offset_[channel];
    if (at < capacity_) {
      target_[at] = value;
      offset_[channel] = at + channels_;
    }
  }
  // Stores 32 consecutive samples of one channel (one synthesis time slot).
  void append32(unsigned channel, const int16_t* values) {
    uint32_t at = offset_[channel];
    if (at + (32 - 1) * channels_ >= capacity_) {
      for (unsigned i = 0; i < 32; ++i) append(channel, values[i]);
      return;
    }
    int16_t* out = target_ + at;
    if (channels_ == 1) {
      for (unsigned i = 0; i < 32; ++i) out[i] = values[i];
    } else {
      for (unsigned i = 0; i < 32; ++i) out[2 * i] = values[i];
    }
    offset_[channel] = at + 32 * channels_;
  }

  // Where the next 32 sample frames of a two-channel output go when both channels
  // stand at the same sample frame and the current buffer has room for all of them
  // (64 interleaved samples), else null. After writing them there, advance32_both()
  // moves both positions past them. Lets the synthesis of both channels write its
  // interleaved samples straight into the buffer.
  int16_t* both32() {
    const uint32_t at = offset_[0];
    if (channels_ != 2 || offset_[1] != at + 1 || at + 64 > capacity_) return nullptr;
    return target_ + at;
  }
  void advance32_both() {
    offset_[0] += 64;
    offset_[1] += 64;
  }

  // Stores count sample frames of interleaved samples (channels() per frame) at the
  // current positions, which must be those of one sample frame. Samples beyond the
  // current buffer's end are dropped.
  void append_interleaved(const int16_t* values, uint32_t count) {
    uint32_t at = offset_[0];
    uint32_t n = count * channels_;
    if (at + n > capacity_) n = at < capacity_ ? (capacity_ - at) / channels_ * channels_ : 0;
    std::memcpy(target_ + at, values, sizeof(int16_t) * n);
    offset_[0] = at + n;
    offset_[1] = at + n + 1;
  }

  // A frame is complete (called once per decoded frame). May throw
  // TMPEGError("Output device failure").
  virtual void write_buffer(int32_t unused) = 0;
  // The playback ends with the current frame part-filled, holding samples
  // (per channel): hands on only those. By default the rest of the frame is silence.
  virtual void write_partial(uint32_t samples) {
    (void)samples;
    write_buffer(0);
  }
  // Discards queued and buffered samples (before a reposition).
  virtual void clear_buffer() = 0;
  // The output is about to be destroyed on a stop request: discard, do not play out.
  virtual void set_stop_flag() = 0;
  // The playback is paused: sleeps a little before the decoding thread looks
  // again (20 ms; an output that can be woken sleeps until it is).
  virtual void wait_while_paused() { platform::Sleep(20); }

  unsigned channels() const { return channels_; }
  // Samples per channel stored in the current buffer so far.
  uint32_t stored() const { return filled() / channels_; }

 protected:
  explicit Obuffer(unsigned channels) : channels_(channels) {}
  // Points appends at a buffer of capacity samples (all channels) and resets the positions.
  void set_target(int16_t* target, uint32_t capacity) {
    target_ = target;
    capacity_ = capacity;
    reset_offsets();
  }
  void reset_offsets() {
    offset_[0] = 0;
    offset_[1] = 1;
  }
  // Samples (all channels) stored in the current buffer so far.
  uint32_t filled() const {
    uint32_t a = offset_[0], b = channels_ > 1 ? offset_[1] - 1 : 0;
    return (a > b ? a : b);
  }

  unsigned channels_;            // 1 or 2
  int16_t* target_ = nullptr;    // current buffer
  uint32_t capacity_ = 0;        // its size in samples (all channels)
  uint32_t offset_[2] = {0, 1};  // next sample index per channel
};

}  // namespace sonidec

#endif  // SONIDEC_OBUFFER_H
