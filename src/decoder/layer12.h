// Layers I and II: reads bit allocation, scale factors and samples of one frame
// from the frame buffer, requantises them and runs the synthesis filters.
#ifndef SONIDEC_LAYER12_H
#define SONIDEC_LAYER12_H

#include <cstdint>

namespace sonidec {

class Crc16;
class Header;
class Ibitstream;
class Obuffer;
class SynthesisFilter;

// Decodes the frame held in the stream's buffer (its header already parsed into
// header). crc is the frame's Crc16 for protected frames, else null. Every frame
// gives the output one whole frame (write_buffer), so that the timeline stays whole:
// a frame whose CRC does not match is decoded like any other; one that cannot be
// right (a forbidden allocation, the reserved scale factor 63, or more samples and
// scale factors than the frame holds) plays as silence, and so does one that is not
// followed by the next header (junk cut into it or after it).
// channel_selection: 0 both channels, 1 left only (filter1 is then null).
// Allocates nothing.
void decode_layer1_frame(Ibitstream* stream, const Header& header, Crc16* crc,
                         unsigned channel_selection, SynthesisFilter* filter0,
                         SynthesisFilter* filter1, Obuffer* output);
void decode_layer2_frame(Ibitstream* stream, const Header& header, Crc16* crc,
                         unsigned channel_selection, SynthesisFilter* filter0,
                         SynthesisFilter* filter1, Obuffer* output);

}  // namespace sonidec

#endif  // SONIDEC_LAYER12_H
