// The Layer III hybrid filterbank after the reorder, one function per stage: alias
// reduction, IMDCT with overlap-add, frequency inversion. The stages work in place
// on the decoder's fixed arrays and allocate nothing; their vector paths stay inside
// imdct.cpp (see dsp.h).
//
// The inverse MDCTs in float: 18 coefficients to 36 samples (long blocks) and 6
// coefficients to 12 samples (one short window), each
//   out[i] = sum_k in[k] cos(pi / (2n) (2i + 1 + n / 2)(2k + 1)),  n = 36 or 12.
#ifndef SONIDEC_IMDCT_H
#define SONIDEC_IMDCT_H

namespace sonidec {

void imdct36(const float in[18], float out[36]);
void imdct12(const float in[6], float out[12]);

// The block type of each subband of one granule and channel.
struct SubbandBlocks {
  unsigned type = 0;   // 0 normal, 1 start, 2 short, 3 stop (0 without window switching)
  bool mixed = false;  // window switching with the mixed flag: subbands 0-1 are normal
  // The two lowest subbands of a mixed block use the normal long window, also in
  // start and stop blocks, so that their overlap with a mixed neighbour cancels.
  unsigned of(unsigned subband) const { return mixed && subband < 2 ? 0u : type; }
};

// Alias reduction: the eight butterflies (cs_i, ca_i) across each of the first
// `boundaries` subband boundaries (0-31) of the 576 lines.
void alias_reduce(float lines[576], unsigned boundaries);

// IMDCT and overlap-add of subbands 0 ... active - 1. Subbands below `subbands`
// transform their 18 lines with the window of their block type (three 12-point
// transforms for short blocks); those from `subbands` on have zero lines, so their
// output is their overlap. The first halves plus the overlap give out[slot][subband],
// the second halves become the new overlap. Subbands from `active` on have zero
// overlap (they had zero lines in the previous granule as well) and output 0.0.
// overlap and out are time-major (18 slots of 32 subbands), 16-byte aligned.
// subbands <= active <= 32.
void imdct_overlap_add(const float lines[576], SubbandBlocks blocks, unsigned subbands,
                       unsigned active, float overlap[18][32], float out[18][32]);

// Frequency inversion: in every odd subband every odd time sample is negated.
void frequency_inversion(float out[18][32]);

}  // namespace sonidec

#endif  // SONIDEC_IMDCT_H
