// LayerIII_Decoder: decodes one Layer III frame at a time (MPEG-1 two granules,
// MPEG-2 low sampling frequencies one granule) from the frame buffer through the
// bit reservoir into the synthesis filters, and tells the output when the frame
// is complete. Allocates nothing per frame.
#ifndef SONIDEC_LAYER3_H
#define SONIDEC_LAYER3_H

#include <cstdint>
#include <memory>

namespace sonidec {

class Header;
class Ibitstream;
class Obuffer;
class SynthesisFilter;
struct Layer3State;  // everything the decoder keeps; layer3.cpp

class LayerIII_Decoder {
 public:
  // filter1 is null for one output channel. channel_selection: 0 both, 1 left.
  LayerIII_Decoder(Ibitstream* stream, Header* header, SynthesisFilter* filter0,
                   SynthesisFilter* filter1, Obuffer* output, unsigned channel_selection);
  ~LayerIII_Decoder();
  LayerIII_Decoder(const LayerIII_Decoder&) = delete;
  LayerIII_Decoder& operator=(const LayerIII_Decoder&) = delete;

  // Decodes the frame in the stream's buffer (header already read). A frame whose
  // main data is not available yet plays as silence. So does a granule whose side
  // information or Huffman data cannot be right (its data past what the reservoir
  // holds, big_values past 576 lines, a region without a table, Huffman data that
  // does not end where part2_3_length says): it is concealed, its lines cleared in
  // every channel, so that it fades out through the previous granule's overlap
  // instead of being decoded into noise.
  void decode();
  // Granules concealed so far.
  unsigned concealed_granules() const;
  // After every reposition: empties the reservoir and clears the overlap.
  void seek_notify();

 private:
  std::unique_ptr<Layer3State> state_;
};

}  // namespace sonidec

#endif  // SONIDEC_LAYER3_H
