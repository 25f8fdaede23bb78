// The Layer III inverse MDCTs in float: 18 coefficients to 36 samples (long
// blocks) and 6 coefficients to 12 samples (one short window), each
//   out[i] = sum_k in[k] cos(pi / (2n) (2i + 1 + n / 2)(2k + 1)),  n = 36 or 12,
// and the long-block hybrid step for four subbands at once.
#ifndef SONIDEC_IMDCT_H
#define SONIDEC_IMDCT_H

#include <xmmintrin.h>

namespace sonidec {

void imdct36(const float in[18], float out[36]);
void imdct12(const float in[6], float out[12]);

// Four consecutive subbands (lane l = subband 4g + l) of long blocks: the IMDCT of
// in[k] (line k of each subband), windowed by window[0..35]; the first half plus
// the overlap gives the output, the second half becomes the new overlap, and the
// odd time samples of the odd lanes are negated (frequency inversion). overlap and
// out point at the first lane of row 0 of time-major arrays with rows of 32 floats
// (16-byte aligned).
void hybrid_long_x4(const __m128 in[18], const __m128 window[36], float* overlap, float* out);

}  // namespace sonidec

#endif  // SONIDEC_IMDCT_H
