// An Obuffer for tests: collects every sample of every completed frame, interleaved.
#ifndef TESTS_DECODER_PCM_COLLECTOR_H
#define TESTS_DECODER_PCM_COLLECTOR_H

#include <cstdint>
#include <vector>

#include "obuffer.h"

namespace testing_support {

class PcmCollector : public sonidec::Obuffer {
 public:
  // frame_samples: the most samples per channel one frame may append.
  explicit PcmCollector(unsigned channels, unsigned frame_samples = 1152)
      : Obuffer(channels), block_(size_t{frame_samples} * channels) {
    set_target(block_.data(), static_cast<uint32_t>(block_.size()));
  }
  void write_buffer(int32_t) override {
    ++frames;
    pcm.insert(pcm.end(), block_.begin(), block_.begin() + filled());
    reset_offsets();
  }
  void clear_buffer() override { reset_offsets(); }
  void set_stop_flag() override {}
  // Samples appended since the last write_buffer (all channels).
  uint32_t pending() const { return filled(); }
  // Takes what was appended without a write_buffer (filter tests).
  std::vector<int16_t> take() {
    std::vector<int16_t> out(block_.begin(), block_.begin() + filled());
    reset_offsets();
    return out;
  }

  std::vector<int16_t> pcm;  // completed frames
  unsigned frames = 0;       // write_buffer calls

 private:
  std::vector<int16_t> block_;
};

}  // namespace testing_support

#endif  // TESTS_DECODER_PCM_COLLECTOR_H
