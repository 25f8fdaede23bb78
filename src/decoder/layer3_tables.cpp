// Layer III tables. Scale-factor bands, lengths, partitions and pre-emphasis are
// those of ISO/IEC 11172-3 and ISO/IEC 13818-3; the rest is computed in double and
// rounded once to float, by the library's own cube root and sine: the library then
// needs nothing of the maths library, which a process would otherwise map whole.
#include "layer3_tables.h"

#include <cmath>
#include <cstring>

namespace sonidec {

// clang-format off
const ScaleFactorBands kScaleFactorBands[9] = {
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464,
      522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},  // 22.05 kHz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464,
      540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},  // 24 kHz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464,
      522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},  // 16 kHz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342,
      418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},  // 44.1 kHz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330,
      384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},  // 48 kHz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448,
      550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},  // 32 kHz
    // MPEG-2.5: 11.025 and 12 kHz share the 16 kHz bands; 8 kHz has its own.
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464,
      522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},  // 11.025 kHz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464,
      522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},  // 12 kHz
    {{0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570,
      572, 574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}},  // 8 kHz
};

const uint8_t kSlen[2][16] = {
    {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
    {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3},
};

const uint8_t kPartitionBands[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

const uint8_t kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
// clang-format on

double cube_root(double v) {
  if (v <= 0.0) return 0.0;
  // Newton's iteration from a power of two above the root: it falls towards the root
  // and stops at the first step that does not fall (a step from below the root, where
  // rounding left it, would rise and could then swing between two neighbours).
  double c = 1.0;
  while (c * c * c < v) c *= 2.0;
  for (;;) {
    const double next = c - (c * c * c - v) / (3.0 * c * c);
    if (!(next < c)) return c;
    c = next;
  }
}

double sine(double x) {
  const double pi = 3.14159265358979323846;
  if (x > pi / 2) x = pi - x;
  // Taylor series on [0, pi/2]: the 14 terms leave an error far below double's.
  double term = x, sum = x;
  const double x2 = x * x;
  for (int n = 1; n < 14; ++n) {
    term *= -x2 / ((2.0 * n) * (2.0 * n + 1.0));
    sum += term;
  }
  return sum;
}

float power43_computed(unsigned i) {
  return static_cast<float>(i * cube_root(i));
}

namespace {

Layer3Tables build() {
  Layer3Tables t{};
  for (unsigned i = 0; i < kPow43Table; ++i) t.pow43[i] = power43_computed(i);

  const double pi = 3.14159265358979323846;
  auto long_win = [&](int i) { return sine(pi / 36 * (i + 0.5)); };
  auto short_win = [&](int i) { return sine(pi / 12 * (i + 0.5)); };
  for (int i = 0; i < 36; ++i) {
    t.window[0][i] = static_cast<float>(long_win(i));
    double start = i < 18 ? long_win(i) : i < 24 ? 1.0 : i < 30 ? short_win(i - 18) : 0.0;
    double stop = i < 6 ? 0.0 : i < 12 ? short_win(i - 6) : i < 18 ? 1.0 : long_win(i);
    t.window[1][i] = static_cast<float>(start);
    t.window[3][i] = static_cast<float>(stop);
    t.window[2][i] = i < 12 ? static_cast<float>(short_win(i)) : 0.0f;
  }

  const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
  for (int i = 0; i < 8; ++i) {
    double cs = 1.0 / std::sqrt(1.0 + c[i] * c[i]);
    t.cs[i] = static_cast<float>(cs);
    t.ca[i] = static_cast<float>(c[i] * cs);
  }

  for (int p = 0; p < 7; ++p) {
    if (p == 6) {  // tan(pi/2): everything to the left
      t.is_left[p] = 1.0f;
      t.is_right[p] = 0.0f;
      continue;
    }
    double ratio = std::tan(p * pi / 12);
    t.is_left[p] = static_cast<float>(ratio / (1.0 + ratio));
    t.is_right[p] = static_cast<float>(1.0 / (1.0 + ratio));
  }

  for (int scale = 0; scale < 2; ++scale) {
    const double i0 =
        scale ? 0.70710678118654752440 : 0.84089641525371454303;  // 2^(-1/4), 2^(-1/2)
    auto power = [&](int n) {
      double v = 1.0;
      for (int k = 0; k < n; ++k) v *= i0;
      return v;
    };
    for (int p = 0; p < 32; ++p) {
      double left = 1.0, right = 1.0;
      if (p & 1)
        left = power((p + 1) / 2);
      else
        right = power(p / 2);
      t.lsf_is[scale][p][0] = static_cast<float>(left);
      t.lsf_is[scale][p][1] = static_cast<float>(right);
    }
  }
  return t;
}

}  // namespace

const Layer3Tables& layer3_tables() {
  static const Layer3Tables tables = build();
  return tables;
}

}  // namespace sonidec
