// The Layer III inverse MDCTs, unwindowed, in float: 18 coefficients to 36 samples
// (long blocks) and 6 coefficients to 12 samples (one short window), each
//   out[i] = sum_k in[k] cos(pi / (2n) (2i + 1 + n / 2)(2k + 1)),  n = 36 or 12.
#ifndef SONIDEC_IMDCT_H
#define SONIDEC_IMDCT_H

namespace sonidec {

void imdct36(const float in[18], float out[36]);
void imdct12(const float in[6], float out[12]);

}  // namespace sonidec

#endif  // SONIDEC_IMDCT_H
