// Layer III decoding, one frame per call: side information from the frame buffer,
// main data through the bit reservoir, then per granule and channel scale factors,
// Huffman decoding and requantisation, stereo processing for the granule, and per
// output channel reorder, alias reduction, IMDCT with overlap-add, frequency
// inversion and synthesis.
//
// Work is limited to the lines that can be non-zero: each channel keeps the count
// of lines decoded, and subbands above it whose overlap is zero as well skip the
// IMDCT altogether.
#include "layer3.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bit_reserve.h"
#include "bitstream.h"
#include "header.h"
#include "huffman.h"
#include "imdct.h"
#include "layer3_tables.h"
#include "obuffer.h"
#include "synth.h"

namespace sonidec {

namespace {

struct GranuleChannel {
  uint32_t part2_3_length = 0;
  uint32_t big_values = 0;  // limited to 288
  uint32_t global_gain = 0;
  uint32_t scalefac_compress = 0;
  uint32_t window_switching_flag = 0;
  uint32_t block_type = 0;  // 0 unless window switching
  uint32_t mixed_block_flag = 0;
  uint32_t table_select[3] = {};
  uint32_t subblock_gain[3] = {};
  uint32_t region0_count = 0;
  uint32_t region1_count = 0;
  uint32_t preflag = 0;  // MPEG-2: derived from scalefac_compress
  uint32_t scalefac_scale = 0;
  uint32_t count1table_select = 0;
  // The side information itself cannot be right: big_values past 576 lines, or
  // window switching with the forbidden block type 0.
  bool impossible = false;

  bool short_blocks() const { return window_switching_flag && block_type == 2; }
};

struct SideInfo {
  uint32_t main_data_begin = 0;
  uint32_t private_bits = 0;
  uint32_t scfsi[2][4] = {};
  GranuleChannel gr[2][2];
};

struct ScaleFactors {
  int32_t l[23] = {};     // long bands
  int32_t s[3][13] = {};  // short bands by window
};

// MSB-first reads of up to 16 bits from the reservoir (which has readable zeros past
// its end): one unaligned 32-bit load holds them wherever they start.
struct BitCursor {
  const uint8_t* data;
  uint32_t pos;
  uint32_t get(unsigned n) {
    if (n == 0) return 0;
    uint32_t w;
    std::memcpy(&w, data + (pos >> 3), sizeof w);
    uint32_t v = (__builtin_bswap32(w) << (pos & 7)) >> (32 - n);
    pos += n;
    return v;
  }
};

// MSB-first reads of up to 32 bits from the frame buffer's big-endian words, for the
// side information: a local position and two word loads per field, where the
// stream's own reader checks its bounds on every call. The side information lies
// well inside the buffer (its zero guard word ends it).
struct WordCursor {
  const uint32_t* words;
  uint32_t pos;
  uint32_t get(unsigned n) {
    const uint64_t window = (uint64_t{words[pos >> 5]} << 32) | words[(pos >> 5) + 1];
    pos += n;
    return static_cast<uint32_t>((window << ((pos - n) & 31)) >> (64 - n));
  }
};

}  // namespace

struct Layer3State {
  Ibitstream* stream = nullptr;
  Header* header = nullptr;
  SynthesisFilter* filter[2] = {};
  Obuffer* output = nullptr;
  unsigned channel_selection = 0;

  Bit_Reserve reservoir;
  SideInfo si;
  ScaleFactors sf[2];
  uint32_t intensity_scale = 0;  // MPEG-2: bit 0 of the right channel's scalefac_compress

  alignas(16) float xr[2][576] = {};  // lines: Huffman output, then requantised
  alignas(16) float reordered[576] = {};
  alignas(16) float overlap[2][18][32] = {};  // second IMDCT halves, by time slot
  alignas(16) float slots[2][18][32] = {};    // synthesis input by channel and time slot
  int16_t is_pos[576] = {};
  unsigned nonzero[2] = {};           // lines of xr that may be non-zero
  unsigned overlap_subbands[2] = {};  // subbands whose overlap may be non-zero
  unsigned concealed = 0;             // granules concealed since construction
  // Bytes appended to the reservoir since it was last emptied, and among them the
  // latest ones known to be junk (in a frame's main data, which later frames may
  // refer back to).
  uint64_t appended = 0;
  uint64_t damaged_begin = 0, damaged_end = 0;

  // The current frame.
  bool lsf = false;
  unsigned channels = 2;
  const ScaleFactorBands* bands = nullptr;

  void read_side_info();
  void read_scale_factors_mpeg1(BitCursor& c, unsigned gr, unsigned ch);
  void read_scale_factors_lsf(BitCursor& c, unsigned ch);
  HuffmanRegions regions(const GranuleChannel& g) const;
  bool regions_possible(const GranuleChannel& g, const HuffmanRegions& r) const;
  void conceal();
  void requantize(unsigned ch, const GranuleChannel& g, unsigned count);
  void stereo(unsigned gr);
  void intensity_positions(const GranuleChannel& g);
  unsigned reorder(unsigned ch, const GranuleChannel& g);
  void hybrid(unsigned ch, const GranuleChannel& g);
  void decode_frame();
};

void Layer3State::read_side_info() {
  const uint32_t start = stream->bits_read();
  WordCursor c{stream->frame_words(), start};
  if (lsf) {
    si.main_data_begin = c.get(8);
    si.private_bits = c.get(channels == 1 ? 1 : 2);
  } else {
    si.main_data_begin = c.get(9);
    si.private_bits = c.get(channels == 1 ? 5 : 3);
    for (unsigned ch = 0; ch < channels; ++ch)
      for (unsigned band = 0; band < 4; ++band) si.scfsi[ch][band] = c.get(1);
  }
  const unsigned granules = lsf ? 1 : 2;
  for (unsigned gr = 0; gr < granules; ++gr) {
    for (unsigned ch = 0; ch < channels; ++ch) {
      GranuleChannel& g = si.gr[gr][ch];
      g.part2_3_length = c.get(12);
      const uint32_t big_values = c.get(9);
      g.impossible = big_values > 288;
      g.big_values = std::min<uint32_t>(big_values, 288);
      g.global_gain = c.get(8);
      g.scalefac_compress = c.get(lsf ? 9 : 4);
      g.window_switching_flag = c.get(1);
      if (g.window_switching_flag) {
        // Block type 0 is forbidden here; the fields are still read to their end
        // so that the rest of the side information stays in place, and the
        // granule is concealed.
        g.block_type = c.get(2);
        g.impossible |= g.block_type == 0;
        g.mixed_block_flag = c.get(1);
        g.table_select[0] = c.get(5);
        g.table_select[1] = c.get(5);
        g.table_select[2] = 0;
        for (unsigned w = 0; w < 3; ++w) g.subblock_gain[w] = c.get(3);
        g.region0_count = (g.block_type == 2 && !g.mixed_block_flag) ? 8 : 7;
        g.region1_count = 20 - g.region0_count;
      } else {
        g.block_type = 0;
        g.mixed_block_flag = 0;
        for (unsigned r = 0; r < 3; ++r) g.table_select[r] = c.get(5);
        for (unsigned w = 0; w < 3; ++w) g.subblock_gain[w] = 0;
        g.region0_count = c.get(4);
        g.region1_count = c.get(3);
      }
      g.preflag = lsf ? 0 : c.get(1);
      g.scalefac_scale = c.get(1);
      g.count1table_select = c.get(1);
    }
  }
  stream->skip_bits(c.pos - start);
}

void Layer3State::read_scale_factors_mpeg1(BitCursor& c, unsigned gr, unsigned ch) {
  const GranuleChannel& g = si.gr[gr][ch];
  ScaleFactors& f = sf[ch];
  const unsigned slen1 = kSlen[0][g.scalefac_compress & 15];
  const unsigned slen2 = kSlen[1][g.scalefac_compress & 15];
  if (g.short_blocks()) {
    unsigned sfb = 0;
    if (g.mixed_block_flag) {
      for (; sfb < 8; ++sfb) f.l[sfb] = static_cast<int32_t>(c.get(slen1));
      sfb = 3;
    }
    for (; sfb < 12; ++sfb) {
      unsigned len = sfb < 6 ? slen1 : slen2;
      for (unsigned w = 0; w < 3; ++w) f.s[w][sfb] = static_cast<int32_t>(c.get(len));
    }
    for (unsigned w = 0; w < 3; ++w) f.s[w][12] = 0;
    return;
  }
  static const unsigned kGroupStart[5] = {0, 6, 11, 16, 21};
  for (unsigned group = 0; group < 4; ++group) {
    if (gr != 0 && si.scfsi[ch][group]) continue;  // granule 0's values stay
    unsigned len = group < 2 ? slen1 : slen2;
    for (unsigned sfb = kGroupStart[group]; sfb < kGroupStart[group + 1]; ++sfb)
      f.l[sfb] = static_cast<int32_t>(c.get(len));
  }
  f.l[21] = f.l[22] = 0;
}

void Layer3State::read_scale_factors_lsf(BitCursor& c, unsigned ch) {
  GranuleChannel& g = si.gr[0][ch];
  ScaleFactors& f = sf[ch];
  const uint32_t mode = header->mode();
  const bool intensity_right =
      ch == 1 && mode == Header::joint_stereo && (header->mode_extension() & 1);
  unsigned slen[4] = {0, 0, 0, 0};
  unsigned table;
  uint32_t sfc = g.scalefac_compress;
  g.preflag = 0;
  if (!intensity_right) {
    if (sfc < 400) {
      slen[0] = (sfc >> 4) / 5;
      slen[1] = (sfc >> 4) % 5;
      slen[2] = (sfc & 15) >> 2;
      slen[3] = sfc & 3;
      table = 0;
    } else if (sfc < 500) {
      sfc -= 400;
      slen[0] = (sfc >> 2) / 5;
      slen[1] = (sfc >> 2) % 5;
      slen[2] = sfc & 3;
      table = 1;
    } else {
      sfc -= 500;
      slen[0] = sfc / 3;
      slen[1] = sfc % 3;
      g.preflag = 1;
      table = 2;
    }
  } else {
    intensity_scale = sfc & 1;
    uint32_t isc = sfc >> 1;
    if (isc < 180) {
      slen[0] = isc / 36;
      slen[1] = (isc % 36) / 6;
      slen[2] = (isc % 36) % 6;
      table = 3;
    } else if (isc < 244) {
      isc -= 180;
      slen[0] = (isc % 64) >> 4;
      slen[1] = (isc % 16) >> 2;
      slen[2] = isc % 4;
      table = 4;
    } else {
      isc -= 244;
      slen[0] = isc / 3;
      slen[1] = isc % 3;
      table = 5;
    }
  }
  const unsigned kind = g.short_blocks() ? (g.mixed_block_flag ? 2 : 1) : 0;
  int32_t list[45];
  unsigned n = 0;
  for (unsigned p = 0; p < 4; ++p) {
    unsigned len = std::min(slen[p], 5u);
    for (unsigned i = 0; i < kPartitionBands[table][kind][p] && n < 45; ++i, ++n)
      list[n] = static_cast<int32_t>(c.get(len));
  }
  for (; n < 45; ++n) list[n] = 0;

  n = 0;
  if (kind == 0) {
    for (unsigned sfb = 0; sfb < 21; ++sfb, ++n) f.l[sfb] = list[n];
    f.l[21] = f.l[22] = 0;
    return;
  }
  unsigned sfb = 0;
  if (kind == 2) {
    for (; sfb < 6; ++sfb, ++n) f.l[sfb] = list[n];
    sfb = 3;
  }
  for (; sfb < 12; ++sfb)
    for (unsigned w = 0; w < 3; ++w, ++n) f.s[w][sfb] = list[n];
  for (unsigned w = 0; w < 3; ++w) f.s[w][12] = 0;
}

HuffmanRegions Layer3State::regions(const GranuleChannel& g) const {
  HuffmanRegions r;
  r.big_values_end = g.big_values * 2;
  if (g.window_switching_flag) {
    // Region 1 starts after short band 3 (36 lines, 72 at 8 kHz) or long band 8.
    r.region1_start = g.block_type == 2 ? 3u * bands->s[3] : bands->l[8];
    r.region2_start = 576;
  } else {
    r.region1_start = bands->l[std::min(g.region0_count + 1, 22u)];
    r.region2_start = bands->l[std::min(g.region0_count + g.region1_count + 2, 22u)];
  }
  for (unsigned i = 0; i < 3; ++i) r.table_select[i] = g.table_select[i];
  r.count1_table = g.count1table_select;
  return r;
}

// False when a region that holds lines has no table (tables 4 and 14 are not used
// by the standard) or, for long blocks, the region counts reach past the last band.
bool Layer3State::regions_possible(const GranuleChannel& g, const HuffmanRegions& r) const {
  const unsigned end = std::min(r.big_values_end, 576u);
  const unsigned starts[4] = {0, std::min(r.region1_start, end), std::min(r.region2_start, end),
                              end};
  for (unsigned i = 0; i < 3; ++i) {
    const unsigned t = r.table_select[i];
    if (starts[i + 1] > starts[i] && (t == 4 || t == 14)) return false;
  }
  return g.window_switching_flag || g.region0_count + g.region1_count <= 20 ||
         r.region2_start >= end;
}

// A granule whose side information or Huffman data cannot be right is not decoded
// into noise: its lines are cleared in every channel, so it plays as silence, entered
// through the previous granule's overlap (the sound fades out rather than stops).
void Layer3State::conceal() {
  for (unsigned ch = 0; ch < channels; ++ch) {
    std::fill(xr[ch], xr[ch] + 576, 0.0f);
    nonzero[ch] = 0;
  }
  ++concealed;
}

void Layer3State::requantize(unsigned ch, const GranuleChannel& g, unsigned count) {
  float* out = xr[ch];
  while (count > 0 && out[count - 1] == 0.0f) --count;

  const ScaleFactors& f = sf[ch];
  const int gain = static_cast<int>(g.global_gain) - 210;
  const unsigned shift = g.scalefac_scale;
  auto scale_lines = [&](unsigned begin, unsigned end, int exponent) {
    // The lines hold sign(q) |q|^(4/3); the band scales them by 2^(gain / 4 - e / 2).
    end = std::min(end, count);
    float scale = pow2_quarter(gain - 2 * exponent);
    for (unsigned i = begin; i < end; ++i) out[i] *= scale;
  };

  if (!g.short_blocks()) {
    for (unsigned sfb = 0; sfb < 22 && bands->l[sfb] < count; ++sfb) {
      int e = (f.l[sfb] + (g.preflag ? kPretab[sfb] : 0)) << shift;
      scale_lines(bands->l[sfb], bands->l[sfb + 1], e);
    }
  } else {
    unsigned first_short = 0;
    if (g.mixed_block_flag) {
      for (unsigned sfb = 0; bands->l[sfb + 1] <= 36; ++sfb) {
        int e = (f.l[sfb] + (g.preflag ? kPretab[sfb] : 0)) << shift;
        scale_lines(bands->l[sfb], bands->l[sfb + 1], e);
      }
      first_short = 3;
    }
    for (unsigned sfb = first_short; sfb < 13 && 3u * bands->s[sfb] < count; ++sfb) {
      unsigned width = bands->s[sfb + 1] - bands->s[sfb];
      for (unsigned w = 0; w < 3; ++w) {
        unsigned begin = 3 * bands->s[sfb] + w * width;
        int e = (f.s[w][sfb] << shift) + 4 * static_cast<int>(g.subblock_gain[w]);
        scale_lines(begin, begin + width, e);
      }
    }
  }
  std::fill(out + count, out + 576, 0.0f);
  nonzero[ch] = count;
}

// Fills is_pos[] with the intensity position of every line, -1 where a line is
// not intensity-coded. The layout follows channel 0's blocks; the positions and
// the zero test come from the right channel.
void Layer3State::intensity_positions(const GranuleChannel& g) {
  std::fill(is_pos, is_pos + 576, int16_t{-1});
  const ScaleFactors& f = sf[1];
  const float* right = xr[1];
  // Position 7 marks a band that is not intensity-coded. MPEG-1 positions above
  // it have no ratio and count as not coded; MPEG-2 positions (at most 15 with
  // four-bit scale factors) all have factors.
  auto coded = [&](int32_t p) { return lsf ? p != 7 : p < 7; };

  auto long_bands = [&](unsigned first, unsigned limit) {
    for (unsigned sfb = first; sfb < limit; ++sfb) {
      unsigned from = sfb < 21 ? sfb : 20;  // the last band takes the position below it
      int32_t p = f.l[from];
      if (!coded(p)) continue;
      std::fill(is_pos + bands->l[sfb], is_pos + bands->l[sfb + 1], static_cast<int16_t>(p & 31));
    }
  };
  // First long band above the last non-zero right line below line `limit`.
  auto first_zero_long_band = [&](unsigned limit) {
    unsigned last = limit;
    while (last > 0 && right[last - 1] == 0.0f) --last;
    if (last == 0) return 0u;
    unsigned sfb = 0;
    while (bands->l[sfb + 1] < last) ++sfb;
    return sfb + 1;
  };

  if (!g.short_blocks()) {
    long_bands(first_zero_long_band(576), 22);
    return;
  }
  const unsigned first_short = g.mixed_block_flag ? 3 : 0;
  unsigned highest = first_short;
  for (unsigned w = 0; w < 3; ++w) {
    // The search covers the bands with scale factors (0-11); band 12 follows
    // band 11 whatever it holds.
    unsigned start = first_short;
    for (unsigned sfb = 12; sfb-- > first_short;) {
      unsigned width = bands->s[sfb + 1] - bands->s[sfb];
      const float* lines = right + 3 * bands->s[sfb] + w * width;
      bool any = false;
      for (unsigned i = 0; i < width; ++i) any |= lines[i] != 0.0f;
      if (any) {
        start = sfb + 1;
        break;
      }
    }
    highest = std::max(highest, start);
    for (unsigned sfb = start; sfb < 13; ++sfb) {
      unsigned from = sfb < 12 ? sfb : 11;
      int32_t p = f.s[w][from];
      if (!coded(p)) continue;
      unsigned width = bands->s[sfb + 1] - bands->s[sfb];
      int16_t* at = is_pos + 3 * bands->s[sfb] + w * width;
      std::fill(at, at + width, static_cast<int16_t>(p & 31));
    }
  }
  if (g.mixed_block_flag && highest <= first_short) {
    // Nothing in the short part: the long part may be intensity-coded above its
    // last non-zero line.
    unsigned long_count = 0;
    while (bands->l[long_count + 1] <= 36) ++long_count;
    long_bands(first_zero_long_band(36), long_count);
  }
}

void Layer3State::stereo(unsigned gr) {
  if (channels != 2) return;
  const uint32_t mode = header->mode(), ext = header->mode_extension();
  const bool ms = mode == Header::joint_stereo && (ext & 2);
  const bool intensity = mode == Header::joint_stereo && (ext & 1);
  if (!ms && !intensity) return;
  float* left = xr[0];
  float* right = xr[1];
  unsigned count = std::max(nonzero[0], nonzero[1]);
  constexpr float kInvSqrt2 = 0.70710678118654752440f;
  if (!intensity) {
    for (unsigned i = 0; i < count; ++i) {
      float m = left[i], s = right[i];
      left[i] = (m + s) * kInvSqrt2;
      right[i] = (m - s) * kInvSqrt2;
    }
    nonzero[0] = nonzero[1] = count;
    return;
  }
  intensity_positions(si.gr[gr][0]);
  const Layer3Tables& t = layer3_tables();
  // Lines above both counts are zero in both channels whatever their coding.
  for (unsigned i = 0; i < count; ++i) {
    int p = is_pos[i];
    if (p < 0) {
      if (ms) {
        float m = left[i], s = right[i];
        left[i] = (m + s) * kInvSqrt2;
        right[i] = (m - s) * kInvSqrt2;
      }
    } else if (lsf) {
      float v = left[i];
      left[i] = v * t.lsf_is[intensity_scale][p][0];
      right[i] = v * t.lsf_is[intensity_scale][p][1];
    } else {
      float v = left[i];
      left[i] = v * t.is_left[p];
      right[i] = v * t.is_right[p];
    }
  }
  nonzero[0] = nonzero[1] = count;
}

// Short blocks from band/window order to subband order, from short band 3 on in
// mixed blocks; long blocks stay as they are. Returns the count of lines that may
// be non-zero afterwards.
unsigned Layer3State::reorder(unsigned ch, const GranuleChannel& g) {
  float* x = xr[ch];
  unsigned count = nonzero[ch];
  if (!g.short_blocks() || count == 0) return count;
  unsigned sfb = g.mixed_block_flag ? 3 : 0;
  unsigned begin = 3 * bands->s[sfb];
  unsigned end = begin;
  for (; sfb < 13 && 3u * bands->s[sfb] < count; ++sfb) {
    unsigned start = bands->s[sfb], width = bands->s[sfb + 1] - start;
    const float* src = x + 3 * start;
    for (unsigned w = 0; w < 3; ++w)
      for (unsigned j = 0; j < width; ++j) reordered[3 * (start + j) + w] = src[w * width + j];
    end = 3 * bands->s[sfb + 1];
  }
  if (end > begin) std::memcpy(x + begin, reordered + begin, (end - begin) * sizeof(float));
  return std::max(count, end);
}

// Reorder, alias reduction, IMDCT with overlap-add and frequency inversion of one
// channel's granule into slots[ch][][]. Subbands whose lines and overlap are all zero
// are not transformed.
void Layer3State::hybrid(unsigned ch, const GranuleChannel& g) {
  const unsigned count = reorder(ch, g);
  unsigned subbands = (count + 17) / 18;
  if (subbands > 0) {
    // None for pure short blocks, only the first boundary for mixed blocks.
    const unsigned boundaries =
        g.short_blocks() ? (g.mixed_block_flag ? 1 : 0) : std::min(subbands, 31u);
    alias_reduce(xr[ch], boundaries);
    // The butterflies of the top boundary reach into the subband above it.
    if (boundaries >= subbands) subbands = std::min(boundaries + 1, 32u);
  }
  SubbandBlocks blocks;
  blocks.type = g.window_switching_flag ? g.block_type : 0;
  blocks.mixed = g.window_switching_flag && g.mixed_block_flag;
  imdct_overlap_add(xr[ch], blocks, subbands, std::max(subbands, overlap_subbands[ch]), overlap[ch],
                    slots[ch]);
  frequency_inversion(slots[ch]);
  overlap_subbands[ch] = subbands;
}

void Layer3State::decode_frame() {
  lsf = header->version() == Header::mpeg2_lsf;
  channels = header->mode() == Header::single_channel ? 1 : 2;
  bands = &kScaleFactorBands[std::min(header->band_table(), 8u)];

  read_side_info();

  // The main data: this frame's slots, limited to what the frame buffer holds.
  const uint32_t used = stream->bits_read() / 8;
  const uint32_t held = stream->frame_byte_count() > used ? stream->frame_byte_count() - used : 0;
  uint32_t slots_count = std::min({header->slots(), held, Bit_Reserve::kMaxAppend});
  const unsigned before = reservoir.size();
  if (slots_count > 0) stream->get_bytes(reservoir.append(slots_count), slots_count);
  appended += slots_count;
  if (slots_count > 0 && !stream->next_header_follows()) {
    // Junk was cut into this frame or follows it: its main data, which later frames
    // refer back to, cannot be trusted (junk between whole frames cannot be told
    // from junk inside one, and zeros decode as plausible Huffman data).
    damaged_begin = appended - slots_count;
    damaged_end = appended;
  }
  // Reservoir bit position to the byte count of `appended`.
  const uint64_t base = appended - reservoir.size();
  const unsigned granules = lsf ? 1 : 2;
  const unsigned last_channel =
      (channels == 2 && channel_selection == 0 && filter[1] != nullptr) ? 1 : 0;
  if (si.main_data_begin > before) {
    // The main data begins in frames that were never read (the stream starts or was
    // repositioned here): the frame plays as silence, so that the time line stays whole.
    static const float kSilence[32] = {};
    std::memset(overlap, 0, sizeof overlap);
    overlap_subbands[0] = overlap_subbands[1] = 0;
    for (unsigned gr = 0; gr < granules; ++gr) {
      for (unsigned i = 0; i < 18; ++i) {
        if (last_channel == 1)
          SynthesisFilter::calculate_pcm_samples_pair(filter[0], filter[1], kSilence, kSilence,
                                                      output);
        else
          filter[0]->calculate_pcm_samples(kSilence, output);
      }
    }
    output->write_buffer(0);
    return;
  }

  const uint8_t* data = reservoir.data();
  const uint32_t end_bit = reservoir.size() * 8;
  uint32_t pos = (reservoir.size() - slots_count - si.main_data_begin) * 8;

  // Once one granule's data is found not to fit its length, the lengths cannot be
  // trusted: the granules after it in the frame start at the wrong places.
  bool lengths_wrong = false;
  for (unsigned gr = 0; gr < granules; ++gr) {
    bool damaged = lengths_wrong;
    for (unsigned ch = 0; ch < channels; ++ch) {
      const GranuleChannel& g = si.gr[gr][ch];
      // The granule's main data must lie within what the reservoir holds.
      damaged |= pos + g.part2_3_length > end_bit || g.impossible;
      // Or in bytes known to be junk.
      damaged |= g.part2_3_length > 0 && base + (pos + g.part2_3_length + 7) / 8 > damaged_begin &&
                 base + pos / 8 < damaged_end;
      BitCursor c{data, std::min(pos, end_bit)};
      const uint32_t part2_3_end = std::min(pos + g.part2_3_length, end_bit);
      pos += g.part2_3_length;
      if (lsf)
        read_scale_factors_lsf(c, ch);
      else
        read_scale_factors_mpeg1(c, gr, ch);
      const HuffmanRegions r = regions(g);
      damaged |= !regions_possible(g, r);
      bool exact = false;
      const unsigned count = huffman_decode(data, c.pos, part2_3_end, r, xr[ch], &exact);
      lengths_wrong |= c.pos > part2_3_end || !exact;
      damaged |= lengths_wrong;
      requantize(ch, g, count);
    }
    if (damaged) conceal();
    stereo(gr);
    for (unsigned ch = 0; ch <= last_channel; ++ch) hybrid(ch, si.gr[gr][ch]);
    if (last_channel == 1) {
      // Both channels of each time slot together (one transform for the two where the
      // processor allows it).
      for (unsigned i = 0; i < 18; ++i) {
        SynthesisFilter::calculate_pcm_samples_pair(filter[0], filter[1], slots[0][i], slots[1][i],
                                                    output);
      }
    } else {
      for (unsigned i = 0; i < 18; ++i) filter[0]->calculate_pcm_samples(slots[0][i], output);
    }
  }
  output->write_buffer(0);
}

LayerIII_Decoder::LayerIII_Decoder(Ibitstream* stream, Header* header, SynthesisFilter* filter0,
                                   SynthesisFilter* filter1, Obuffer* output,
                                   unsigned channel_selection)
    : state_(std::make_unique<Layer3State>()) {
  state_->stream = stream;
  state_->header = header;
  state_->filter[0] = filter0;
  state_->filter[1] = filter1;
  state_->output = output;
  state_->channel_selection = channel_selection;
  layer3_tables();  // built now rather than in the first frame
}

LayerIII_Decoder::~LayerIII_Decoder() = default;

void LayerIII_Decoder::decode() {
  state_->decode_frame();
}

unsigned LayerIII_Decoder::concealed_granules() const {
  return state_->concealed;
}

void LayerIII_Decoder::seek_notify() {
  Layer3State& s = *state_;
  s.reservoir.clear();
  s.appended = s.damaged_begin = s.damaged_end = 0;
  std::memset(s.overlap, 0, sizeof s.overlap);
  s.overlap_subbands[0] = s.overlap_subbands[1] = 0;
}

}  // namespace sonidec
