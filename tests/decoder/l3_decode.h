// Decodes a whole Layer III stream through the library's stages (Ibitstream,
// Header, LayerIII_Decoder, SynthesisFilter) into memory, for the Layer III tests,
// and splits streams into frames for tests that alter them.
#ifndef TESTS_DECODER_L3_DECODE_H
#define TESTS_DECODER_L3_DECODE_H

#include <cstdint>
#include <string>
#include <vector>

#include "bitstream.h"
#include "header.h"
#include "layer3.h"
#include "pcm_collector.h"
#include "synth.h"

namespace testing_support {

struct Layer3Decoding {
  bool opened = false;         // a first header was found
  unsigned channels = 0;       // output channels
  unsigned frequency = 0;      // Hz
  unsigned frames_read = 0;    // Layer III frames handed to the decoder
  unsigned frames_output = 0;  // frames the decoder completed (write_buffer)
  unsigned concealed = 0;      // granules concealed as damaged
  std::vector<int16_t> pcm;    // interleaved
};

struct Layer3Options {
  unsigned max_frames = 1u << 30;
  bool second_filter_for_mono = false;  // hand a channel-1 filter even to a mono stream
  int seek_notify_before = -1;          // frame index before which seek_notify is called
};

// Decodes the stream; frames of other layers are skipped.
inline Layer3Decoding DecodeLayer3(const std::string& path, const Layer3Options& options = {}) {
  Layer3Decoding result;
  sonidec::Ibitstream stream(path.c_str());
  sonidec::Header header;
  sonidec::Crc16* crc = nullptr;
  if (!header.read_header(&stream, &crc)) return result;
  result.opened = true;
  result.channels = header.mode() == sonidec::Header::single_channel ? 1 : 2;
  result.frequency = header.frequency();
  sonidec::SynthesisFilter left(0, 32768.0f), right(1, 32768.0f);
  PcmCollector output(result.channels);
  bool second = result.channels == 2 || options.second_filter_for_mono;
  sonidec::LayerIII_Decoder decoder(&stream, &header, &left, second ? &right : nullptr, &output, 0);
  do {
    if (header.layer() != 3) continue;
    if (static_cast<int>(result.frames_read) == options.seek_notify_before) decoder.seek_notify();
    decoder.decode();
    ++result.frames_read;
  } while (result.frames_read < options.max_frames && header.read_header(&stream, &crc));
  result.frames_output = output.frames;
  result.concealed = decoder.concealed_granules();
  result.pcm = std::move(output.pcm);
  return result;
}

// One Layer III frame of a byte stream.
struct FrameSpan {
  size_t offset = 0;  // of the header
  size_t size = 0;    // header included
  bool mpeg1 = true;
  bool mono = false;
  bool protected_ = false;  // a CRC word follows the header
  size_t side_info() const { return offset + 4 + (protected_ ? 2 : 0); }
};

// The frames of a plain Layer III stream (no tags), in order.
inline std::vector<FrameSpan> SplitFrames(const std::vector<uint8_t>& bytes) {
  static const unsigned kRates[2][15] = {
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
  static const unsigned kFrequencies[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
  std::vector<FrameSpan> frames;
  size_t at = 0;
  while (at + 4 <= bytes.size()) {
    const uint8_t* h = &bytes[at];
    if (h[0] != 0xFF || (h[1] & 0xE6) != 0xE2) break;  // sync and layer III
    unsigned version = (h[1] >> 3) & 1, rate = h[2] >> 4, freq = (h[2] >> 2) & 3;
    if (rate == 0 || rate == 15 || freq == 3) break;
    FrameSpan f;
    f.offset = at;
    f.mpeg1 = version == 1;
    f.mono = (h[3] >> 6) == 3;
    f.protected_ = (h[1] & 1) == 0;
    f.size = (version ? 144 : 72) * kRates[version][rate] * 1000 / kFrequencies[version][freq] +
             ((h[2] >> 1) & 1);
    if (at + f.size > bytes.size()) break;
    frames.push_back(f);
    at += f.size;
  }
  return frames;
}

// Reads or overwrites n bits (MSB first) at a bit position of a byte vector.
inline uint32_t GetBits(const std::vector<uint8_t>& bytes, size_t bit, unsigned n) {
  uint32_t v = 0;
  for (unsigned i = 0; i < n; ++i, ++bit) v = (v << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
  return v;
}
inline void SetBits(std::vector<uint8_t>& bytes, size_t bit, unsigned n, uint32_t value) {
  for (unsigned i = 0; i < n; ++i, ++bit) {
    uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    if ((value >> (n - 1 - i)) & 1)
      bytes[bit / 8] |= mask;
    else
      bytes[bit / 8] &= static_cast<uint8_t>(~mask);
  }
}

}  // namespace testing_support

#endif  // TESTS_DECODER_L3_DECODE_H
