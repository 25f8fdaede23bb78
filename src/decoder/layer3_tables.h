// Layer III tables: scale-factor bands, scale-factor lengths and partitions,
// pre-emphasis (library data), and the power, window, alias and intensity tables
// computed once per process at first use (thread safe).
#ifndef SONIDEC_LAYER3_TABLES_H
#define SONIDEC_LAYER3_TABLES_H

#include <cstdint>
#include <cstring>

namespace sonidec {

// Scale-factor band boundaries in lines: long over 576, short over 192 per window.
struct ScaleFactorBands {
  uint16_t l[23];  // long bands 0-21, then 576
  uint16_t s[14];  // short bands 0-12, then 192
};
// By band-table index: 0-2 22.05, 24, 16 kHz; 3-5 44.1, 48, 32 kHz; 6-8 11.025, 12,
// 8 kHz (MPEG-2.5).
extern const ScaleFactorBands kScaleFactorBands[9];

// MPEG-1 scale-factor lengths by scalefac_compress: [0] bands 0-10, [1] bands 11-20.
extern const uint8_t kSlen[2][16];
// MPEG-2 scale-factor bands per partition: [table 0-5][long, short, mixed][partition].
extern const uint8_t kPartitionBands[6][3][4];
// Pre-emphasis added to long-band scale factors when preflag is set.
extern const uint8_t kPretab[22];

constexpr unsigned kPow43Entries = 8207;  // 15 + 2^13 - 1: largest value with 13 linbits
// Values below this come from the table; the larger ones, which need many linbits
// and are rare even in loud music, are computed (power43). The short table is built
// in a fraction of the time and keeps 28 KB of the process's memory untouched.
constexpr unsigned kPow43Table = 1024;

struct Layer3Tables {
  float pow43[kPow43Table];       // i^(4/3)
  float window[4][36];            // IMDCT windows by block type (2: short, first 12)
  float cs[8], ca[8];             // alias-reduction butterflies
  float is_left[7], is_right[7];  // MPEG-1 intensity factors for positions 0-6
  float lsf_is[2][32][2];         // MPEG-2 intensity factors [scale][position][left, right]
};
const Layer3Tables& layer3_tables();

// i^(4/3) in float for any i below kPow43Entries: the table's value where it has
// one, else the same computation as the table's.
float power43_computed(unsigned i);
inline float power43(unsigned i) {
  return i < kPow43Table ? layer3_tables().pow43[i] : power43_computed(i);
}

// The cube root of v >= 0 and the sine of 0 <= x <= pi in double, within an ulp or
// two, for the tables (which round them to float as the maths library's would).
double cube_root(double v);
double sine(double x);

// 2^(quarter / 4) in float, for any integer (0 when it underflows). Inline: the
// requantisation calls it once per scale-factor band.
inline float pow2_quarter(int quarter) {
  static constexpr float kQuarters[4] = {1.0f, 1.18920711500272106672f, 1.41421356237309504880f,
                                         1.68179283050742908606f};
  // Arithmetic shift and mask split any integer into floor(q / 4) and q mod 4; the
  // power of two is built in the exponent field (normal range only).
  int exponent = quarter >> 2;
  if (exponent < -126) return 0.0f;
  if (exponent > 127) exponent = 127;
  uint32_t bits = static_cast<uint32_t>(exponent + 127) << 23;
  float power;
  std::memcpy(&power, &bits, sizeof power);
  return kQuarters[quarter & 3] * power;
}

}  // namespace sonidec

#endif  // SONIDEC_LAYER3_TABLES_H
