// Both transforms go through a DCT-IV of half their length (18 or 6), which gives
// all outputs by symmetry. The DCT-IV of length 2m folds its input into m complex
// values, turns them by a pre-twiddle, takes an m-point DFT (m = 9 as 3 x 3, m = 3
// directly) and turns the result by a post-twiddle: about 240 operations for 36
// outputs instead of 648 for the direct sum. The same code runs on floats and, for
// four subbands at once, on SSE vectors; both do the same operations per subband.
#include "imdct.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp.h"
#include "layer3_tables.h"

#if defined(SONIDEC_DSP_SSE2)
#include <emmintrin.h>
#endif
#if defined(SONIDEC_DSP_AVX_DISPATCH)
#include <immintrin.h>
#endif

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
[[gnu::always_inline]] inline Complex<V> mul(const Complex<V>& a, const Unit<V>& b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

constexpr float kSin60 = 0.866025403784438646764f;

// Forward 3-point DFT in place.
template <typename V>
[[gnu::always_inline]] inline void dft3(Complex<V>& a, Complex<V>& b, Complex<V>& c) {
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
// Always inlined, so that each caller compiles it for its own instruction set.
template <typename V>
[[gnu::always_inline]] inline void dct4_18(const V* x, V* y) {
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

namespace {

// Loads and stores of one time slot's values: four subbands' floats on the SSE
// path, one float on the scalar path.
#if defined(SONIDEC_DSP_SSE2)
inline __m128 load(const float* p, __m128) {
  return _mm_load_ps(p);
}
inline void store(float* p, __m128 v) {
  _mm_store_ps(p, v);
}
#else
inline float load(const float* p, float) {
  return *p;
}
inline void store(float* p, float v) {
  *p = v;
}
#endif

// Long blocks after the DCT-IV y of a subband's lines (or of four subbands' lines,
// one per lane): the unfolded IMDCT windowed by window[0..35]; the first half plus
// the overlap goes to out, the second half becomes the overlap. overlap and out
// step by 32 floats from one time slot to the next.
template <typename V>
[[gnu::always_inline]] inline void window_overlap_add(const V y[18], const V window[36],
                                                      float* overlap, float* out) {
  for (int i = 0; i < 18; ++i) {
    // The unfolded IMDCT: x[i] = y[i + 9] (i < 9), -y[26 - i] (9 <= i < 27),
    // -y[i - 27] (i >= 27).
    V first = i < 9 ? y[i + 9] : -y[26 - i];
    int j = i + 18;
    V second = j < 27 ? -y[26 - j] : -y[j - 27];
    V o = first * window[i] + load(overlap + 32 * i, V{});
    store(overlap + 32 * i, second * window[j]);
    store(out + 32 * i, o);
  }
}

// One short-block subband: three 12-point transforms of the interleaved windows,
// overlapped within the 36 samples. Reads the overlap column before it returns the
// new one, so that a caller may compute the neighbouring lanes in between.
void short_subband(const float* lines, const float* overlap, float out[18], float next[18]) {
  const float* window = layer3_tables().window[2];
  float buf[36] = {};
  for (unsigned w = 0; w < 3; ++w) {
    float win_in[6], y[12];
    for (unsigned k = 0; k < 6; ++k) win_in[k] = lines[3 * k + w];
    imdct12(win_in, y);
    float* at = buf + 6 + 6 * w;
    for (unsigned i = 0; i < 12; ++i) at[i] += y[i] * window[i];
  }
  for (unsigned i = 0; i < 18; ++i) {
    out[i] = buf[i] + overlap[32 * i];
    next[i] = buf[18 + i];
  }
}

#if defined(SONIDEC_DSP_SSE2)

// The long windows as vectors of four equal lanes, by block type (2 unused).
struct WideWindows {
  __m128 w[4][36];
  WideWindows() {
    const Layer3Tables& t = layer3_tables();
    for (unsigned type = 0; type < 4; ++type)
      for (unsigned i = 0; i < 36; ++i) w[type][i] = _mm_set1_ps(t.window[type][i]);
  }
};

const WideWindows& wide_windows() {
  static const WideWindows instance;
  return instance;
}

// The IMDCT of four consecutive long-block subbands at once (lane l = subband
// sb0 + l).
void long_subbands_x4(const float* lines, const __m128 window[36], float* overlap, float* out) {
  __m128 in[18];
  for (unsigned k = 0; k < 16; k += 4) {
    __m128 r0 = _mm_loadu_ps(lines + k), r1 = _mm_loadu_ps(lines + 18 + k);
    __m128 r2 = _mm_loadu_ps(lines + 36 + k), r3 = _mm_loadu_ps(lines + 54 + k);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    in[k] = r0;
    in[k + 1] = r1;
    in[k + 2] = r2;
    in[k + 3] = r3;
  }
  for (unsigned k = 16; k < 18; ++k)
    in[k] = _mm_set_ps(lines[54 + k], lines[36 + k], lines[18 + k], lines[k]);
  __m128 y[18];
  dct4_18(in, y);
  window_overlap_add(y, window, overlap, out);
}

#if defined(SONIDEC_DSP_AVX_DISPATCH)

// The same four-lane steps eight lanes wide, for processors that have AVX: eight
// long-block subbands of one block type per transform, which halves the IMDCT's
// instructions. Same operations in the same order per lane, so the output is
// identical.

// The long windows with each value repeated in eight lanes, by block type (2 unused).
struct WideWindows8 {
  alignas(32) float w[4][36][8];
  WideWindows8() {
    const Layer3Tables& t = layer3_tables();
    for (unsigned type = 0; type < 4; ++type)
      for (unsigned i = 0; i < 36; ++i)
        for (unsigned l = 0; l < 8; ++l) w[type][i][l] = t.window[type][i];
  }
};

const WideWindows8 kWideWindows8;

[[gnu::target("avx")]] void long_subbands_x8(const float* lines, unsigned type, float* overlap,
                                             float* out) {
  __m256 in[18];
  for (unsigned k = 0; k < 16; k += 4) {
    __m128 a0 = _mm_loadu_ps(lines + k), a1 = _mm_loadu_ps(lines + 18 + k);
    __m128 a2 = _mm_loadu_ps(lines + 36 + k), a3 = _mm_loadu_ps(lines + 54 + k);
    __m128 b0 = _mm_loadu_ps(lines + 72 + k), b1 = _mm_loadu_ps(lines + 90 + k);
    __m128 b2 = _mm_loadu_ps(lines + 108 + k), b3 = _mm_loadu_ps(lines + 126 + k);
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
    in[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(a0), b0, 1);
    in[k + 1] = _mm256_insertf128_ps(_mm256_castps128_ps256(a1), b1, 1);
    in[k + 2] = _mm256_insertf128_ps(_mm256_castps128_ps256(a2), b2, 1);
    in[k + 3] = _mm256_insertf128_ps(_mm256_castps128_ps256(a3), b3, 1);
  }
  for (unsigned k = 16; k < 18; ++k)
    in[k] = _mm256_set_ps(lines[126 + k], lines[108 + k], lines[90 + k], lines[72 + k],
                          lines[54 + k], lines[36 + k], lines[18 + k], lines[k]);
  __m256 y[18];
  dct4_18(in, y);
  // window_overlap_add, with loads and stores eight lanes wide.
  const __m256* window = reinterpret_cast<const __m256*>(kWideWindows8.w[type]);
  for (int i = 0; i < 18; ++i) {
    __m256 first = i < 9 ? y[i + 9] : -y[26 - i];
    int j = i + 18;
    __m256 second = j < 27 ? -y[26 - j] : -y[j - 27];
    __m256 o = first * window[i] + _mm256_loadu_ps(overlap + 32 * i);
    _mm256_storeu_ps(overlap + 32 * i, second * window[j]);
    _mm256_storeu_ps(out + 32 * i, o);
  }
}

const bool kUseAvx = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") != 0;
}();

#endif

void imdct_overlap_add_sse(const float lines[576], SubbandBlocks blocks, unsigned subbands,
                           unsigned active, float* ov, float* out) {
  const Layer3Tables& t = layer3_tables();
  const WideWindows& wide = wide_windows();
  const unsigned groups = (active + 3) / 4;
  for (unsigned group = 0; group < groups; ++group) {
    const unsigned sb0 = 4 * group;
#if defined(SONIDEC_DSP_AVX_DISPATCH)
    // Two groups at once where the subbands with lines among eight share a long block
    // type. Those above them have zero lines, so their lanes give the overlap and a
    // zero overlap (at most the sign of a zero differs), as their own path would.
    if (kUseAvx && group % 2 == 0 && sb0 < subbands && blocks.of(sb0) != 2 &&
        blocks.of(sb0) == blocks.of(std::min(sb0 + 8, subbands) - 1)) {
      long_subbands_x8(lines + 18 * sb0, blocks.of(sb0), ov + sb0, out + sb0);
      ++group;
      continue;
    }
#endif
    if (sb0 >= subbands) {
      for (unsigned i = 0; i < 18; ++i) {
        _mm_store_ps(out + 32 * i + sb0, _mm_load_ps(ov + 32 * i + sb0));
        _mm_store_ps(ov + 32 * i + sb0, _mm_setzero_ps());
      }
      continue;
    }
    bool any_long = false, any_short = false, uniform = true;
    for (unsigned l = 0; l < 4; ++l) {
      any_long |= blocks.of(sb0 + l) != 2;
      any_short |= blocks.of(sb0 + l) == 2;
      uniform &= blocks.of(sb0 + l) == blocks.of(sb0);
    }
    // Short-block lanes first, kept aside while the long lanes are computed (the
    // four-lane transform overwrites all four overlap columns).
    float short_out[4][18], short_next[4][18];
    if (any_short) {
      for (unsigned l = 0; l < 4; ++l) {
        const unsigned sb = sb0 + l;
        if (blocks.of(sb) != 2) continue;
        if (sb < subbands) {
          short_subband(lines + 18 * sb, ov + sb, short_out[l], short_next[l]);
        } else {
          for (unsigned i = 0; i < 18; ++i) {
            short_out[l][i] = ov[32 * i + sb];
            short_next[l][i] = 0.0f;
          }
        }
      }
    }
    if (any_long) {
      if (uniform) {
        long_subbands_x4(lines + 18 * sb0, wide.w[blocks.of(sb0)], ov + sb0, out + sb0);
      } else {
        __m128 win[36];
        for (unsigned i = 0; i < 36; ++i) {
          float lane[4];
          for (unsigned l = 0; l < 4; ++l) {
            unsigned lt = blocks.of(sb0 + l);
            lane[l] = t.window[lt == 2 ? 0 : lt][i];
          }
          win[i] = _mm_loadu_ps(lane);
        }
        long_subbands_x4(lines + 18 * sb0, win, ov + sb0, out + sb0);
      }
    }
    if (any_short) {
      for (unsigned l = 0; l < 4; ++l) {
        const unsigned sb = sb0 + l;
        if (blocks.of(sb) != 2) continue;
        for (unsigned i = 0; i < 18; ++i) {
          out[32 * i + sb] = short_out[l][i];
          ov[32 * i + sb] = short_next[l][i];
        }
      }
    }
  }
  for (unsigned i = 0; i < 18; ++i) std::fill(out + 32 * i + 4 * groups, out + 32 * i + 32, 0.0f);
}

#else

// One long-block subband.
void long_subband(const float* lines, const float* window, float* overlap, float* out) {
  float y[18];
  dct4_18(lines, y);
  window_overlap_add(y, window, overlap, out);
}

// Zero lines: the output is the overlap, which then empties.
void flush_subband(float* overlap, float* out) {
  for (unsigned i = 0; i < 18; ++i) {
    out[32 * i] = overlap[32 * i];
    overlap[32 * i] = 0.0f;
  }
}

void imdct_overlap_add_scalar(const float lines[576], SubbandBlocks blocks, unsigned subbands,
                              unsigned active, float* ov, float* out) {
  const Layer3Tables& t = layer3_tables();
  for (unsigned sb = 0; sb < active; ++sb) {
    if (sb >= subbands) {
      flush_subband(ov + sb, out + sb);
    } else if (blocks.of(sb) == 2) {
      float first[18], next[18];
      short_subband(lines + 18 * sb, ov + sb, first, next);
      for (unsigned i = 0; i < 18; ++i) {
        out[32 * i + sb] = first[i];
        ov[32 * i + sb] = next[i];
      }
    } else {
      long_subband(lines + 18 * sb, t.window[blocks.of(sb)], ov + sb, out + sb);
    }
  }
  for (unsigned i = 0; i < 18; ++i) std::fill(out + 32 * i + active, out + 32 * i + 32, 0.0f);
}

#endif

}  // namespace

void alias_reduce(float lines[576], unsigned boundaries) {
  const Layer3Tables& t = layer3_tables();
  boundaries = std::min(boundaries, 31u);
#if defined(SONIDEC_DSP_SSE2)
  // Line 18 sb - 1 - i against 18 sb + i, four at a time with the lower lines reversed.
  const __m128 cs0 = _mm_loadu_ps(t.cs), cs1 = _mm_loadu_ps(t.cs + 4);
  const __m128 ca0 = _mm_loadu_ps(t.ca), ca1 = _mm_loadu_ps(t.ca + 4);
  for (unsigned sb = 1; sb <= boundaries; ++sb) {
    float* lo = lines + 18 * sb - 8;  // lines 18 sb - 8 ... 18 sb - 1
    float* hi = lines + 18 * sb;      // lines 18 sb ... 18 sb + 7
    __m128 a0 = _mm_shuffle_ps(_mm_loadu_ps(lo + 4), _mm_loadu_ps(lo + 4), 0x1B);
    __m128 a1 = _mm_shuffle_ps(_mm_loadu_ps(lo), _mm_loadu_ps(lo), 0x1B);
    __m128 b0 = _mm_loadu_ps(hi), b1 = _mm_loadu_ps(hi + 4);
    __m128 new_a0 = a0 * cs0 - b0 * ca0, new_a1 = a1 * cs1 - b1 * ca1;
    _mm_storeu_ps(hi, b0 * cs0 + a0 * ca0);
    _mm_storeu_ps(hi + 4, b1 * cs1 + a1 * ca1);
    _mm_storeu_ps(lo + 4, _mm_shuffle_ps(new_a0, new_a0, 0x1B));
    _mm_storeu_ps(lo, _mm_shuffle_ps(new_a1, new_a1, 0x1B));
  }
#else
  for (unsigned sb = 1; sb <= boundaries; ++sb) {
    float* lo = lines + 18 * sb - 1;  // walks down from line 18 sb - 1
    float* hi = lines + 18 * sb;      // walks up from line 18 sb
    for (unsigned i = 0; i < 8; ++i) {
      float a = lo[-static_cast<int>(i)], b = hi[i];
      lo[-static_cast<int>(i)] = a * t.cs[i] - b * t.ca[i];
      hi[i] = b * t.cs[i] + a * t.ca[i];
    }
  }
#endif
}

void imdct_overlap_add(const float lines[576], SubbandBlocks blocks, unsigned subbands,
                       unsigned active, float overlap[18][32], float out[18][32]) {
  active = std::min(active, 32u);
  subbands = std::min(subbands, active);
#if defined(SONIDEC_DSP_SSE2)
  imdct_overlap_add_sse(lines, blocks, subbands, active, &overlap[0][0], &out[0][0]);
#else
  imdct_overlap_add_scalar(lines, blocks, subbands, active, &overlap[0][0], &out[0][0]);
#endif
}

void frequency_inversion(float out[18][32]) {
  // A multiplication by -1 negates exactly; written over whole rows, the compiler
  // turns it into vector multiplications instead of 16 strided negations per row.
  static constexpr float kSign[32] = {1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1,
                                      1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1};
  for (unsigned i = 1; i < 18; i += 2)
    for (unsigned sb = 0; sb < 32; ++sb) out[i][sb] *= kSign[sb];
}

}  // namespace sonidec
