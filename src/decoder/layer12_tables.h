// Constant tables of Layer I and II requantisation (ISO/IEC 11172-3 Annex B,
// ISO/IEC 13818-3 Table B.1).
#ifndef SONIDEC_LAYER12_TABLES_H
#define SONIDEC_LAYER12_TABLES_H

#include <array>
#include <cstdint>

namespace sonidec {

// Scale factors 2^(1 - i/3) for i = 0..62; entry 63 is 0.0.
extern const std::array<float, 64> kScalefactors;

// Layer I, by allocation 1..14 (n = allocation + 1 bits): sample s requantises to
// s * factor + offset. Entry 0 and 15 are unused (0 and 15 code no samples).
extern const std::array<float, 16> kLayer1Factor;
extern const std::array<float, 16> kLayer1Offset;

// A Layer II quantisation class (ISO/IEC 11172-3 Table 3-B.4).
struct QuantClass {
  uint8_t bits;          // code word length
  uint16_t steps;        // quantisation steps; 3, 5 and 9 are grouped three to a code word
  const float* grouped;  // grouped classes: 3 requantised samples per code word, else null
  uint16_t codes;        // grouped classes: valid code words (steps^3)
  float scale, bias;     // ungrouped classes: sample = code * scale + bias
};

// A Layer II bit-allocation table: per subband, the allocation bits and the class
// for every allocation index (2^bits of them).
struct AllocationTable {
  uint8_t sblimit;                       // subbands carried
  uint8_t bits[32];                      // allocation field length per subband
  const QuantClass* const* classes[32];  // per subband: class per allocation index (null: none)
};

// ISO/IEC 11172-3 Tables B.2a-d (27, 30, 8 and 12 subbands) and ISO/IEC 13818-3 Table B.1.
extern const AllocationTable kAllocationTableA;
extern const AllocationTable kAllocationTableB;
extern const AllocationTable kAllocationTableC;
extern const AllocationTable kAllocationTableD;
extern const AllocationTable kAllocationTableLsf;

}  // namespace sonidec

#endif  // SONIDEC_LAYER12_TABLES_H
