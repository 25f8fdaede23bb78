// Decodes a whole Layer I/II stream through the library's stages (Ibitstream, Header,
// the Layer I/II frame decoders, SynthesisFilter) into memory, as the decoding thread
// does, for the Layer I/II tests.
#ifndef TESTS_DECODER_L12_DECODE_H
#define TESTS_DECODER_L12_DECODE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bitstream.h"
#include "crc.h"
#include "header.h"
#include "layer12.h"
#include "pcm_collector.h"
#include "synth.h"

namespace testing_support {

struct Layer12Decoding {
  std::vector<int16_t> pcm;  // interleaved
  unsigned channels = 0;     // output channels
  unsigned frames_read = 0;  // headers read
  unsigned frames = 0;       // frames completed (write_buffer calls)
  uint32_t frequency = 0;    // Hz
  uint32_t layer = 0;        // of the first frame
};

// channel_selection 1 decodes the left channel only (one output channel).
inline Layer12Decoding DecodeLayer12(const std::string& path, unsigned channel_selection = 0,
                                     float scalefactor = 32768.0f) {
  Layer12Decoding d;
  sonidec::Ibitstream stream(path.c_str());
  sonidec::Header header;
  sonidec::Crc16* crc = nullptr;
  std::unique_ptr<PcmCollector> out;
  std::unique_ptr<sonidec::SynthesisFilter> filter0, filter1;
  while (header.read_header(&stream, &crc)) {
    ++d.frames_read;
    if (!out) {
      bool two = header.mode() != sonidec::Header::single_channel && channel_selection == 0;
      d.channels = two ? 2 : 1;
      d.frequency = header.frequency();
      d.layer = header.layer();
      out = std::make_unique<PcmCollector>(d.channels, 1152);
      filter0 = std::make_unique<sonidec::SynthesisFilter>(0, scalefactor);
      if (two) filter1 = std::make_unique<sonidec::SynthesisFilter>(1, scalefactor);
    }
    if (header.layer() == 1) {
      sonidec::decode_layer1_frame(&stream, header, crc, channel_selection, filter0.get(),
                                   filter1.get(), out.get());
    } else if (header.layer() == 2) {
      sonidec::decode_layer2_frame(&stream, header, crc, channel_selection, filter0.get(),
                                   filter1.get(), out.get());
    }
  }
  if (out) {
    d.pcm = std::move(out->pcm);
    d.frames = out->frames;
  }
  return d;
}

}  // namespace testing_support

#endif  // TESTS_DECODER_L12_DECODE_H
