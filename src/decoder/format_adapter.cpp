#include "format_adapter.h"

#include <cstring>

namespace sonidec {

FormatAdapter::FormatAdapter(Obuffer* output, uint32_t output_rate, uint32_t output_samples)
    : Obuffer(output->channels()),
      output_(output),
      output_rate_(output_rate),
      output_samples_(output_samples),
      input_rate_(output_rate) {
  std::memset(frame_, 0, sizeof frame_);
  set_target(frame_, 2 * kMaxFrameSamples);
}

void FormatAdapter::set_input(unsigned channels, uint32_t rate) {
  if (rate != input_rate_) {
    // The held sample belongs to the other rate: interpolation starts again at the
    // first sample of the new one.
    primed_ = false;
    phase_ = 0;
  }
  input_rate_ = rate;
  channels_ = channels;
  set_target(frame_, channels * kMaxFrameSamples);
}

void FormatAdapter::emit(const int32_t* values) {
  const unsigned out = output_->channels();
  for (unsigned c = 0; c < out; ++c) {
    const int32_t v = values[c] > 32767 ? 32767 : values[c] < -32768 ? -32768 : values[c];
    output_->append(c, static_cast<int16_t>(v));
  }
  if (--left_ == 0) {
    output_->write_buffer(0);
    left_ = output_samples_;
  }
}

void FormatAdapter::count_room() {
  // The output may have been cleared (or not) since the last frame.
  left_ = output_samples_ - output_->stored() % output_samples_;
}

void FormatAdapter::write_buffer(int32_t /*unused*/) {
  const unsigned in = channels_;
  const unsigned out = output_->channels();
  const uint32_t count = stored();
  const float step = 1.0f / static_cast<float>(output_rate_);
  count_room();
  for (uint32_t i = 0; i < count; ++i) {
    const int16_t* s = frame_ + i * in;
    int32_t v[2];
    if (in == out) {
      v[0] = s[0];
      v[1] = in == 2 ? s[1] : 0;
    } else if (in == 1) {
      v[0] = v[1] = s[0];
    } else {
      v[0] = (int32_t{s[0]} + s[1]) / 2;
      v[1] = 0;
    }
    if (!primed_) {
      held_[0] = v[0];
      held_[1] = v[1];
      primed_ = true;
      phase_ = 0;
      continue;
    }
    // The output samples that fall between the held input sample and this one.
    while (phase_ < output_rate_) {
      const float t = static_cast<float>(phase_) * step;
      int32_t o[2];
      for (unsigned c = 0; c < 2; ++c)
        o[c] = held_[c] + static_cast<int32_t>(static_cast<float>(v[c] - held_[c]) * t);
      emit(o);
      phase_ += input_rate_;
    }
    phase_ -= output_rate_;
    held_[0] = v[0];
    held_[1] = v[1];
  }
  // Samples the decoder did not deliver for the next frame are silence.
  std::memset(frame_, 0, sizeof(int16_t) * count * in);
  reset_offsets();
}

void FormatAdapter::clear_buffer() {
  std::memset(frame_, 0, sizeof frame_);
  reset_offsets();
  primed_ = false;
  phase_ = 0;
}

void FormatAdapter::flush() {
  count_room();
  if (primed_) {
    while (phase_ < output_rate_) {
      emit(held_);
      phase_ += input_rate_;
    }
    primed_ = false;
    phase_ = 0;
  }
  const int32_t silence[2] = {0, 0};
  while (left_ != output_samples_) emit(silence);
}

}  // namespace sonidec
