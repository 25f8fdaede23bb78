// Decodes a whole Layer III stream through the library's stages (Ibitstream,
// Header, LayerIII_Decoder, SynthesisFilter) into memory, for the Layer III tests.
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
  std::vector<int16_t> pcm;    // interleaved
};

// Decodes at most max_frames frames. Frames of other layers are skipped.
inline Layer3Decoding DecodeLayer3(const std::string& path, unsigned max_frames = 1u << 30) {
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
  sonidec::LayerIII_Decoder decoder(&stream, &header, &left,
                                    result.channels == 2 ? &right : nullptr, &output, 0);
  do {
    if (header.layer() != 3) continue;
    decoder.decode();
    ++result.frames_read;
  } while (result.frames_read < max_frames && header.read_header(&stream, &crc));
  result.frames_output = output.frames;
  result.pcm = std::move(output.pcm);
  return result;
}

}  // namespace testing_support

#endif  // TESTS_DECODER_L3_DECODE_H
