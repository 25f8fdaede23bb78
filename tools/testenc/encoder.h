// A small MPEG-1 Layer I and Layer II encoder for test streams and the demo
// stream: the polyphase analysis filterbank, scale factors, a fixed greedy bit
// allocation that keeps the quantisation noise flat (no psychoacoustic model),
// quantisation and bitstream formatting with an optional CRC. Stereo streams use
// plain stereo mode; one channel gives single-channel mode.
#ifndef TESTENC_ENCODER_H
#define TESTENC_ENCODER_H

#include <cstdint>
#include <string>
#include <vector>

namespace testenc {

struct EncoderConfig {
  int layer = 2;                // 1 or 2
  uint32_t rate = 44100;        // 32000, 44100 or 48000 Hz
  unsigned channels = 2;        // 1 or 2
  uint32_t bitrate_kbps = 192;  // a bit rate of the layer's table
  bool crc = false;             // protect every frame with a CRC word
};

// "" when the configuration can be encoded, else why not.
std::string CheckConfig(const EncoderConfig& config);

// Encodes interleaved samples (full scale +-1.0) into a whole stream. The input
// is followed by enough silence to flush the filterbank, so that the decoded
// stream holds all of it (delayed by the filterbanks' 481 samples).
// config must have passed CheckConfig.
std::vector<uint8_t> Encode(const EncoderConfig& config, const std::vector<float>& interleaved);

}  // namespace testenc

#endif  // TESTENC_ENCODER_H
