// Constant tables of the synthesis filter.
#ifndef SONIDEC_SYNTH_TABLES_H
#define SONIDEC_SYNTH_TABLES_H

namespace sonidec {

// The synthesis window D[0..511] of ISO/IEC 11172-3, in the standard's order and signs.
extern const float kSynthesisWindow[512];

// Multipliers of the fast 32-point cosine transform, 1 / (2 cos((2k + 1) pi / (2n))) for
// n = 32, 16, 8, 4, 2 in turn (16 + 8 + 4 + 2 + 1 = 31 values). Computed when the library
// is loaded.
struct DctMultipliers {
  DctMultipliers();
  alignas(16) float value[32];  // the last entry pads the array to whole vectors
};
extern const DctMultipliers kDctMultipliers;

}  // namespace sonidec

#endif  // SONIDEC_SYNTH_TABLES_H
