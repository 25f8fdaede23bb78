#include "layer12.h"

#include <bit>
#include <cstring>

#include "bitstream.h"
#include "crc.h"
#include "header.h"
#include "layer12_tables.h"
#include "obuffer.h"
#include "synth.h"

namespace sonidec {

namespace {

inline uint32_t ReadChecked(Ibitstream* stream, unsigned bits, Crc16* crc) {
  uint32_t value = stream->get_bits(bits);
  if (crc != nullptr) crc->add_bits(value, bits);
  return value;
}

// A frame that cannot be decoded plays as silence: so does one that junk was cut
// into or follows (junk between whole frames cannot be told from junk inside one,
// and zeros in place of samples decode as the loudest negative value). Its time
// slots run through the
// filters (so that the previous frame's tail fades out) and the output receives a
// whole frame, which keeps the timeline.
void SilentFrame(unsigned slots, SynthesisFilter* filter0, SynthesisFilter* filter1,
                 Obuffer* output) {
  static const float kSilence[32] = {};
  for (unsigned i = 0; i < slots; ++i) {
    if (filter1 != nullptr)
      SynthesisFilter::calculate_pcm_samples_pair(filter0, filter1, kSilence, kSilence, output);
    else
      filter0->calculate_pcm_samples(kSilence, output);
  }
  output->write_buffer(1);
}

// MSB-first reads from the frame buffer's big-endian words, for the samples, whose
// bits were checked to lie within the frame (so a read never passes the guard word).
// Each read takes the two words around the position and shifts the bits out: no
// branch, so the reads cost the same whatever the pattern of sample sizes (a cache
// refilled when it runs low mispredicts where the refills fall, which moves with
// every granule).
class FrameBitReader {
 public:
  FrameBitReader(const uint32_t* words, uint32_t position) : words_(words), position_(position) {}
  uint32_t get(unsigned n) {  // 1 to 16 bits
    // The word at the position and the next, the first in the upper half: one 8-byte
    // read, whose halves a little-endian processor loads the other way round.
    uint64_t pair;
    std::memcpy(&pair, words_ + (position_ >> 5), sizeof pair);
    if constexpr (std::endian::native == std::endian::little) pair = std::rotl(pair, 32);
    const uint32_t value = static_cast<uint32_t>((pair << (position_ & 31)) >> (64 - n));
    position_ += n;
    return value;
  }

 private:
  const uint32_t* words_;
  uint32_t position_;  // bits from the start of the buffer
};

// Bits of the frame that the decoder may read: the header's 4 bytes and the body.
uint32_t FrameBits(const Header& header) {
  return (header.frame_size() + 4) * 8;
}

// Feeds one time slot of subband samples to the filters and computes their PCM.
inline void Synthesize(const float (&slot)[2][32], SynthesisFilter* filter0,
                       SynthesisFilter* filter1, Obuffer* output) {
  if (filter1 != nullptr)
    SynthesisFilter::calculate_pcm_samples_pair(filter0, filter1, slot[0], slot[1], output);
  else
    filter0->calculate_pcm_samples(slot[0], output);
}

const AllocationTable& ChooseTable(const Header& header) {
  if (header.version() == Header::mpeg2_lsf) return kAllocationTableLsf;
  switch (header.number_of_subbands()) {
    case 8:
      return kAllocationTableC;
    case 12:
      return kAllocationTableD;
    case 27:
      return kAllocationTableA;
    default:
      return kAllocationTableB;
  }
}

}  // namespace

void decode_layer1_frame(Ibitstream* stream, const Header& header, Crc16* crc,
                         unsigned channel_selection, SynthesisFilter* filter0,
                         SynthesisFilter* filter1, Obuffer* output) {
  const unsigned channels = header.mode() == Header::single_channel ? 1 : 2;
  unsigned bound = header.mode() == Header::joint_stereo ? header.intensity_stereo_bound() : 32;
  if (bound > 32) bound = 32;
  if (channel_selection != 0) filter1 = nullptr;

  if (!stream->next_header_follows()) {
    SilentFrame(12, filter0, filter1, output);
    return;
  }
  uint8_t allocation[2][32] = {};
  for (unsigned sb = 0; sb < 32; ++sb) {
    if (sb < bound) {
      for (unsigned ch = 0; ch < channels; ++ch)
        allocation[ch][sb] = static_cast<uint8_t>(ReadChecked(stream, 4, crc));
    } else {
      allocation[0][sb] = allocation[1][sb] = static_cast<uint8_t>(ReadChecked(stream, 4, crc));
    }
  }
  // A CRC that does not match is no reason to drop the frame (that would shorten
  // the timeline): it is decoded as long as what it holds can be right.
  if (crc != nullptr) (void)crc->checksum();

  // Allocation 15 is forbidden, scale factor 63 is reserved, and the samples must fit
  // in the frame: a frame that breaks any of these is damaged and plays as silence.
  uint32_t bits = 32 + (header.checksums() ? 16 : 0) + 4 * (bound * channels + (32 - bound));
  bool damaged = false;
  for (unsigned sb = 0; sb < 32; ++sb) {
    const unsigned coded = sb < bound ? channels : 1;
    for (unsigned ch = 0; ch < coded; ++ch) {
      const unsigned a = allocation[ch][sb];
      damaged |= a == 15;
      if (a != 0 && a != 15) bits += 12 * (a + 1);
    }
    for (unsigned ch = 0; ch < channels; ++ch) bits += allocation[ch][sb] != 0 ? 6 : 0;
  }
  if (damaged || bits > FrameBits(header)) {
    SilentFrame(12, filter0, filter1, output);
    return;
  }

  float scale[2][32] = {};
  for (unsigned sb = 0; sb < 32; ++sb) {
    for (unsigned ch = 0; ch < channels; ++ch) {
      if (allocation[ch][sb] == 0) continue;
      const uint32_t index = stream->get_bits(6);
      damaged |= index == 63;
      scale[ch][sb] = kScalefactors[index];
    }
  }
  if (damaged) {
    SilentFrame(12, filter0, filter1, output);
    return;
  }

  // The coded subbands in the order of the frame's samples: those below the bound
  // (one sample per channel) come first, then those from the bound up, whose one
  // sample feeds both channels, each with its own scale factor. Two lists, so that
  // neither loop below asks per sample which kind it has.
  struct Coded {
    unsigned bits;
    float factor, offset;
    float* out;  // the channel's input of the slot
    float f;     // its scale factor
  };
  struct Shared {
    unsigned bits;
    float factor, offset;
    float f0, f1;  // channel 0's and channel 1's scale factors; inputs [0][sb] and [1][sb]
    unsigned sb;
  };
  float slot[2][32];
  std::memset(slot, 0, sizeof slot);
  Coded coded[64];
  Shared shared[32];
  unsigned count = 0, shared_count = 0;
  for (unsigned sb = 0; sb < bound; ++sb) {
    for (unsigned ch = 0; ch < channels; ++ch) {
      const unsigned a = allocation[ch][sb];
      if (a != 0)
        coded[count++] = {a + 1, kLayer1Factor[a], kLayer1Offset[a], &slot[ch][sb], scale[ch][sb]};
    }
  }
  for (unsigned sb = bound; sb < 32; ++sb) {
    const unsigned a = allocation[0][sb];
    if (a != 0)
      shared[shared_count++] = {a + 1,        kLayer1Factor[a], kLayer1Offset[a],
                                scale[0][sb], scale[1][sb],     sb};
  }

  // The samples lie within the frame (checked above): they are read straight from
  // the frame buffer.
  FrameBitReader reader(stream->frame_words(), stream->bits_read());
  for (unsigned slot_number = 0; slot_number < 12; ++slot_number) {
    for (unsigned i = 0; i < count; ++i) {
      const Coded& c = coded[i];
      const float value = static_cast<float>(reader.get(c.bits)) * c.factor + c.offset;
      *c.out = value * c.f;
    }
    for (unsigned i = 0; i < shared_count; ++i) {
      const Shared& c = shared[i];
      const float value = static_cast<float>(reader.get(c.bits)) * c.factor + c.offset;
      slot[0][c.sb] = value * c.f0;
      slot[1][c.sb] = value * c.f1;
    }
    Synthesize(slot, filter0, filter1, output);
  }
  output->write_buffer(1);
}

void decode_layer2_frame(Ibitstream* stream, const Header& header, Crc16* crc,
                         unsigned channel_selection, SynthesisFilter* filter0,
                         SynthesisFilter* filter1, Obuffer* output) {
  const unsigned channels = header.mode() == Header::single_channel ? 1 : 2;
  const AllocationTable& table = ChooseTable(header);
  const unsigned sblimit = table.sblimit;
  unsigned bound =
      header.mode() == Header::joint_stereo ? header.intensity_stereo_bound() : sblimit;
  if (bound > sblimit) bound = sblimit;
  if (channel_selection != 0) filter1 = nullptr;

  if (!stream->next_header_follows()) {
    SilentFrame(36, filter0, filter1, output);
    return;
  }
  const QuantClass* quant[2][32] = {};
  for (unsigned sb = 0; sb < sblimit; ++sb) {
    const unsigned bits = table.bits[sb];
    if (sb < bound) {
      for (unsigned ch = 0; ch < channels; ++ch)
        quant[ch][sb] = table.classes[sb][ReadChecked(stream, bits, crc)];
    } else {
      quant[0][sb] = quant[1][sb] = table.classes[sb][ReadChecked(stream, bits, crc)];
    }
  }

  uint8_t selection[2][32] = {};
  for (unsigned sb = 0; sb < sblimit; ++sb) {
    for (unsigned ch = 0; ch < channels; ++ch) {
      if (quant[ch][sb] != nullptr)
        selection[ch][sb] = static_cast<uint8_t>(ReadChecked(stream, 2, crc));
    }
  }
  if (crc != nullptr) (void)crc->checksum();  // a mismatch alone does not drop the frame

  // The samples and scale factors must fit in the frame, and no scale factor may be
  // the reserved 63: a frame that breaks either is damaged and plays as silence.
  uint32_t bits = 32 + (header.checksums() ? 16 : 0);
  static const unsigned kScalefactorCount[4] = {3, 2, 1, 2};
  for (unsigned sb = 0; sb < sblimit; ++sb) {
    bits += table.bits[sb] * (sb < bound ? channels : 1);
    const unsigned coded = sb < bound ? channels : 1;
    for (unsigned ch = 0; ch < coded; ++ch) {
      if (const QuantClass* q = quant[ch][sb]) bits += 12 * (q->grouped ? q->bits : 3u * q->bits);
    }
    for (unsigned ch = 0; ch < channels; ++ch) {
      if (quant[ch][sb] != nullptr) bits += 2 + 6 * kScalefactorCount[selection[ch][sb]];
    }
  }
  if (bits > FrameBits(header)) {
    SilentFrame(36, filter0, filter1, output);
    return;
  }

  // Scale factors of the three parts of the frame (granules 0-3, 4-7, 8-11).
  float scale[2][32][3] = {};
  bool damaged = false;
  auto next_scalefactor = [&] {
    const uint32_t index = stream->get_bits(6);
    damaged |= index == 63;
    return kScalefactors[index];
  };
  for (unsigned sb = 0; sb < sblimit; ++sb) {
    for (unsigned ch = 0; ch < channels; ++ch) {
      if (quant[ch][sb] == nullptr) continue;
      float* s = scale[ch][sb];
      switch (selection[ch][sb]) {
        case 0:
          s[0] = next_scalefactor();
          s[1] = next_scalefactor();
          s[2] = next_scalefactor();
          break;
        case 1:
          s[0] = s[1] = next_scalefactor();
          s[2] = next_scalefactor();
          break;
        case 2:
          s[0] = s[1] = s[2] = next_scalefactor();
          break;
        default:
          s[0] = next_scalefactor();
          s[1] = s[2] = next_scalefactor();
          break;
      }
    }
  }
  if (damaged) {
    SilentFrame(36, filter0, filter1, output);
    return;
  }

  // The coded subbands in the order of the frame's samples: those below the bound
  // first, then those from the bound up, which carry one sample stream that both
  // channels receive, each scaled by its own scale factors. Two lists, so that neither
  // loop below asks per sample which kind it has. Those not coded stay zero in every
  // granule.
  struct Coded {
    const QuantClass* q;
    float* out;  // slot 0's input of the channel
    float f[3];  // its scale factors by part of the frame
  };
  struct Shared {
    const QuantClass* q;
    unsigned sb;
    float f0[3], f1[3];  // channel 0's and channel 1's scale factors by part of the frame
  };
  float slots[3][2][32];
  std::memset(slots, 0, sizeof slots);
  constexpr unsigned kSlotStride = 2 * 32;  // from one time slot's inputs to the next
  Coded coded[64];
  Shared shared[32];
  unsigned count = 0, shared_count = 0;
  for (unsigned sb = 0; sb < bound; ++sb) {
    for (unsigned ch = 0; ch < channels; ++ch) {
      if (quant[ch][sb] == nullptr) continue;
      const float* f = scale[ch][sb];
      coded[count++] = {quant[ch][sb], &slots[0][ch][sb], {f[0], f[1], f[2]}};
    }
  }
  for (unsigned sb = bound; sb < sblimit; ++sb) {
    if (quant[0][sb] == nullptr) continue;
    const float *f0 = scale[0][sb], *f1 = scale[1][sb];
    shared[shared_count++] = {quant[0][sb], sb, {f0[0], f0[1], f0[2]}, {f1[0], f1[1], f1[2]}};
  }

  // The samples lie within the frame (checked above): they are read straight from
  // the frame buffer.
  FrameBitReader reader(stream->frame_words(), stream->bits_read());
  // One granule's three samples of a subband, before scaling.
  auto dequantize = [&reader](const QuantClass* q, float* v) {
    if (q->grouped != nullptr) {
      const uint32_t code = reader.get(q->bits);
      if (code < q->codes) {
        const float* g = q->grouped + 3 * code;
        v[0] = g[0];
        v[1] = g[1];
        v[2] = g[2];
      } else {  // a corrupt code word: silence
        v[0] = v[1] = v[2] = 0.0f;
      }
    } else {
      for (unsigned k = 0; k < 3; ++k)
        v[k] = static_cast<float>(reader.get(q->bits)) * q->scale + q->bias;
    }
  };
  for (unsigned granule = 0; granule < 12; ++granule) {
    const unsigned part = granule / 4;
    for (unsigned i = 0; i < count; ++i) {
      const Coded& c = coded[i];
      float v[3];
      dequantize(c.q, v);
      const float f = c.f[part];
      for (unsigned k = 0; k < 3; ++k) c.out[k * kSlotStride] = v[k] * f;
    }
    for (unsigned i = 0; i < shared_count; ++i) {
      const Shared& c = shared[i];
      float v[3];
      dequantize(c.q, v);
      const float f0 = c.f0[part], f1 = c.f1[part];
      for (unsigned k = 0; k < 3; ++k) {
        slots[k][0][c.sb] = v[k] * f0;
        slots[k][1][c.sb] = v[k] * f1;
      }
    }
    for (unsigned k = 0; k < 3; ++k) Synthesize(slots[k], filter0, filter1, output);
  }
  output->write_buffer(1);
}

}  // namespace sonidec
