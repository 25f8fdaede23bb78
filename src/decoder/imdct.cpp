// Both transforms go through a DCT-IV of half their length (18 or 6), which gives
// all outputs by symmetry. The DCT-IV of length 2m folds its input into m complex
// values, turns them by a pre-twiddle, takes an m-point DFT (m = 9 as 3 x 3, m = 3
// directly) and turns the result by a post-twiddle: about 240 operations for 36
// outputs instead of 648 for the direct sum. The same code runs on floats and, for
// four subbands at once, on SSE vectors.
#include "imdct.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>

namespace sonidec {
namespace {

template <typename V>
struct Complex {
  V re, im;
};

// A twiddle factor, held as V so that the vector code multiplies by ready
// broadcasts.
template <typename V>
struct Unit {
  V re, im;
};

template <typename V>
inline Complex<V> mul(Complex<V> a, const Unit<V>& b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

constexpr float kSin60 = 0.866025403784438646764f;

// Forward 3-point DFT in place.
template <typename V>
inline void dft3(Complex<V>& a, Complex<V>& b, Complex<V>& c) {
  Complex<V> s{b.re + c.re, b.im + c.im};
  Complex<V> d{b.re - c.re, b.im - c.im};
  Complex<V> t{a.re - s.re * 0.5f, a.im - s.im * 0.5f};
  a = {a.re + s.re, a.im + s.im};
  b = {t.re + d.im * kSin60, t.im - d.re * kSin60};
  c = {t.re - d.im * kSin60, t.im + d.re * kSin60};
}

template <typename V>
struct Twiddles {
  Unit<V> pre18[9], post18[9], w9[3][3];
  Unit<V> pre6[3], post6[3];
  Twiddles() {
    const double pi = 3.14159265358979323846;
    auto unit = [](double angle) {
      float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
      return Unit<V>{V{} + c, V{} + s};
    };
    for (int k = 0; k < 9; ++k) {
      pre18[k] = unit(-pi * (4 * k + 1) / 72);
      post18[k] = unit(-pi * k / 18);
    }
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) w9[a][b] = unit(-2 * pi * a * b / 9);
    for (int k = 0; k < 3; ++k) {
      pre6[k] = unit(-pi * (4 * k + 1) / 24);
      post6[k] = unit(-pi * k / 6);
    }
  }
};

// Built while the library loads, so the transforms need no first-use check.
template <typename V>
const Twiddles<V> kTwiddles{};

// y[n] = sum_k x[k] cos(pi / 18 (n + 1/2)(k + 1/2)), n = 0 ... 17.
template <typename V>
inline void dct4_18(const V* x, V* y) {
  const Twiddles<V>& t = kTwiddles<V>;
  Complex<V> v[9];
  for (int k = 0; k < 9; ++k) v[k] = mul(Complex<V>{x[2 * k], x[17 - 2 * k]}, t.pre18[k]);
  // 9-point DFT: index k = k1 + 3 k2, result m = r + 3 q.
  for (int k1 = 0; k1 < 3; ++k1) dft3(v[k1], v[k1 + 3], v[k1 + 6]);
  // v[k1 + 3 r] now holds the inner DFT of row k1 at r.
  v[4] = mul(v[4], t.w9[1][1]);
  v[5] = mul(v[5], t.w9[2][1]);
  v[7] = mul(v[7], t.w9[1][2]);
  v[8] = mul(v[8], t.w9[2][2]);
  for (int r = 0; r < 3; ++r) dft3(v[3 * r], v[3 * r + 1], v[3 * r + 2]);
  // v[3 r + q] holds C[r + 3 q].
  for (int r = 0; r < 3; ++r) {
    for (int q = 0; q < 3; ++q) {
      int m = r + 3 * q;
      Complex<V> d = mul(v[3 * r + q], t.post18[m]);
      y[2 * m] = d.re;
      y[17 - 2 * m] = -d.im;
    }
  }
}

void dct4_6(const float x[6], float y[6]) {
  const Twiddles<float>& t = kTwiddles<float>;
  Complex<float> v[3];
  for (int k = 0; k < 3; ++k) v[k] = mul(Complex<float>{x[2 * k], x[5 - 2 * k]}, t.pre6[k]);
  dft3(v[0], v[1], v[2]);
  for (int m = 0; m < 3; ++m) {
    Complex<float> d = mul(v[m], t.post6[m]);
    y[2 * m] = d.re;
    y[5 - 2 * m] = -d.im;
  }
}

}  // namespace

void imdct36(const float in[18], float out[36]) {
  float y[18];
  dct4_18(in, y);
  for (int i = 0; i < 9; ++i) out[i] = y[i + 9];
  for (int i = 9; i < 27; ++i) out[i] = -y[26 - i];
  for (int i = 27; i < 36; ++i) out[i] = -y[i - 27];
}

void imdct12(const float in[6], float out[12]) {
  float y[6];
  dct4_6(in, y);
  for (int i = 0; i < 3; ++i) out[i] = y[i + 3];
  for (int i = 3; i < 9; ++i) out[i] = -y[8 - i];
  for (int i = 9; i < 12; ++i) out[i] = -y[i - 9];
}

void hybrid_long_x4(const __m128 in[18], const __m128 window[36], float* overlap, float* out) {
  __m128 y[18];
  dct4_18(in, y);
  // Sign bits of the odd lanes: frequency inversion of the odd time samples.
  const __m128 odd_lanes = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0));
  for (int i = 0; i < 18; ++i) {
    // The unfolded IMDCT: x[i] = y[i + 9] (i < 9), -y[26 - i] (9 <= i < 27),
    // -y[i - 27] (i >= 27).
    __m128 first = i < 9 ? y[i + 9] : -y[26 - i];
    int j = i + 18;
    __m128 second = j < 27 ? -y[26 - j] : -y[j - 27];
    __m128 o = first * window[i] + _mm_load_ps(overlap + 32 * i);
    _mm_store_ps(overlap + 32 * i, second * window[j]);
    if (i & 1) o = _mm_xor_ps(o, odd_lanes);
    _mm_store_ps(out + 32 * i, o);
  }
}

}  // namespace sonidec
