#include "synth.h"

#include <cstring>

#include "dsp.h"
#include "obuffer.h"
#include "synth_tables.h"

#if defined(SONIDEC_DSP_SSE2)
#include <emmintrin.h>
#endif
#if defined(SONIDEC_DSP_AVX_DISPATCH)
#include <immintrin.h>
#endif

namespace sonidec {

namespace {

// Unnormalised 32-point DCT-II, X[m] = sum_k x[k] cos(m (2k + 1) pi / 64), by Lee's
// recursive split into even and odd halves. Offset selects the multipliers of size N.
template <unsigned N, unsigned Offset>
[[gnu::always_inline]] inline void Dct(const float* x, float* out) {
  if constexpr (N == 1) {
    out[0] = x[0];
  } else {
    constexpr unsigned H = N / 2;
    const float* c = kDctMultipliers.value + Offset;
    float even[H], odd[H];
    for (unsigned k = 0; k < H; ++k) {
      even[k] = x[k] + x[N - 1 - k];
      odd[k] = (x[k] - x[N - 1 - k]) * c[k];
    }
    float even_out[H], odd_out[H];
    Dct<H, Offset + H>(even, even_out);
    Dct<H, Offset + H>(odd, odd_out);
    for (unsigned r = 0; r + 1 < H; ++r) {
      out[2 * r] = even_out[r];
      out[2 * r + 1] = odd_out[r] + odd_out[r + 1];
    }
    out[N - 2] = even_out[H - 1];
    out[N - 1] = odd_out[H - 1];
  }
}

#if defined(SONIDEC_DSP_SSE2)
inline __m128 Reverse(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

// [a1, a2, a3, b0]: a vector shifted down by one element, continued from the next one.
inline __m128 ShiftDown(__m128 a, __m128 b) {
  __m128 t = _mm_move_ss(a, b);  // b0 a1 a2 a3
  return _mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 3, 2, 1));
}
inline __m128 ShiftDownLast(__m128 a) {
  return _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(a), 4));
}

// One split of Lee's algorithm on n vectors: even part into e, odd part into o.
template <unsigned n>
inline void Split(const __m128* in, const float* multipliers, __m128* e, __m128* o) {
  for (unsigned i = 0; i < n / 2; ++i) {
    __m128 r = Reverse(in[n - 1 - i]);
    e[i] = _mm_add_ps(in[i], r);
    o[i] = _mm_mul_ps(_mm_sub_ps(in[i], r), _mm_load_ps(multipliers + 4 * i));
  }
}

// Joins the transforms of the even part (a) and the odd part (b), n vectors each:
// out[2r] = a[r], out[2r + 1] = b[r] + b[r + 1].
template <unsigned n>
inline void Join(const __m128* a, const __m128* b, __m128* out) {
  for (unsigned k = 0; k < n; ++k) {
    __m128 next = k + 1 < n ? ShiftDown(b[k], b[k + 1]) : ShiftDownLast(b[k]);
    __m128 s = _mm_add_ps(b[k], next);
    out[2 * k] = _mm_unpacklo_ps(a[k], s);
    out[2 * k + 1] = _mm_unpackhi_ps(a[k], s);
  }
}

// Four 4-point transforms at once, one per vector of v (transposed so that each
// register holds the same element of all four).
inline void Dct4x4(__m128* v, __m128 c40, __m128 c41, __m128 c2) {
  __m128 v0 = v[0], v1 = v[1], v2 = v[2], v3 = v[3];
  _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
  __m128 s03 = _mm_add_ps(v0, v3), s12 = _mm_add_ps(v1, v2);
  __m128 d03 = _mm_mul_ps(_mm_sub_ps(v0, v3), c40);
  __m128 d12 = _mm_mul_ps(_mm_sub_ps(v1, v2), c41);
  __m128 x0 = _mm_add_ps(s03, s12);
  __m128 x2 = _mm_mul_ps(_mm_sub_ps(s03, s12), c2);
  __m128 x3 = _mm_mul_ps(_mm_sub_ps(d03, d12), c2);
  __m128 x1 = _mm_add_ps(_mm_add_ps(d03, d12), x3);
  _MM_TRANSPOSE4_PS(x0, x1, x2, x3);
  v[0] = x0;
  v[1] = x1;
  v[2] = x2;
  v[3] = x3;
}

// The same transform as Dct<32, 0>, four lanes at a time.
inline void DctSse(const float* in, __m128* out) {
  const float* c = kDctMultipliers.value;
  __m128 x[8];
  for (unsigned i = 0; i < 8; ++i) x[i] = _mm_loadu_ps(in + 4 * i);
  __m128 h[8];  // halves: even 0-3, odd 4-7
  Split<8>(x, c, h, h + 4);
  __m128 q[8];  // quarters EE EO OE OO, two vectors each
  Split<4>(h, c + 16, q, q + 2);
  Split<4>(h + 4, c + 16, q + 4, q + 6);
  __m128 e[8];  // eighths EEE EEO EOE EOO OEE OEO OOE OOO
  for (unsigned i = 0; i < 4; ++i) Split<2>(q + 2 * i, c + 24, e + i, e + 4 + i);
  // Split<2> wrote the even parts to e[0..3] and the odd parts to e[4..7]; regroup as pairs.
  __m128 eighth[8] = {e[0], e[4], e[1], e[5], e[2], e[6], e[3], e[7]};
  const __m128 c40 = _mm_set1_ps(c[28]), c41 = _mm_set1_ps(c[29]), c2 = _mm_set1_ps(c[30]);
  Dct4x4(eighth, c40, c41, c2);
  Dct4x4(eighth + 4, c40, c41, c2);
  __m128 q_out[8];
  for (unsigned i = 0; i < 4; ++i) Join<1>(eighth + 2 * i, eighth + 2 * i + 1, q_out + 2 * i);
  __m128 h_out[8];
  Join<2>(q_out, q_out + 2, h_out);
  Join<2>(q_out + 4, q_out + 6, h_out + 4);
  Join<4>(h_out, h_out + 4, out);
}
#endif

// Windowing and output: pcm[j] = sum over age of ring[w + age][j] * D[j + 32 age],
// scaled, clipped, truncated toward zero.
void Window(const float* ring, unsigned w, float scalefactor, int16_t* pcm) {
  const float* window = kSynthesisWindow;
#if defined(SONIDEC_DSP_SSE2)
  __m128 acc[8];
  {
    const float* row = ring + 32 * w;
    for (unsigned b = 0; b < 8; ++b)
      acc[b] = _mm_mul_ps(_mm_load_ps(row + 4 * b), _mm_load_ps(window + 4 * b));
  }
#pragma GCC unroll 16
  for (unsigned age = 1; age < 16; ++age) {
    const float* row = ring + 32 * (w + age);
    const float* d = window + 32 * age;
    for (unsigned b = 0; b < 8; ++b)
      acc[b] = _mm_add_ps(acc[b], _mm_mul_ps(_mm_load_ps(row + 4 * b), _mm_load_ps(d + 4 * b)));
  }
  // Clamping first makes the truncating conversion and the saturating pack exact.
  const __m128 scale = _mm_set1_ps(scalefactor);
  const __m128 low = _mm_set1_ps(-32768.0f);
  const __m128 high = _mm_set1_ps(32767.0f);
  for (unsigned b = 0; b < 8; b += 2) {
    __m128 v0 = _mm_min_ps(_mm_max_ps(_mm_mul_ps(acc[b], scale), low), high);
    __m128 v1 = _mm_min_ps(_mm_max_ps(_mm_mul_ps(acc[b + 1], scale), low), high);
    __m128i packed = _mm_packs_epi32(_mm_cvttps_epi32(v0), _mm_cvttps_epi32(v1));
    _mm_store_si128(reinterpret_cast<__m128i*>(pcm + 4 * b), packed);
  }
#else
  float acc[32];
  for (unsigned j = 0; j < 32; ++j) acc[j] = ring[32 * w + j] * window[j];
#pragma GCC unroll 16
  for (unsigned age = 1; age < 16; ++age) {
    const float* row = ring + 32 * (w + age);
    const float* d = window + 32 * age;
    for (unsigned j = 0; j < 32; ++j) acc[j] += row[j] * d[j];
  }
  for (unsigned j = 0; j < 32; ++j) {
    float v = acc[j] * scalefactor;
    pcm[j] = v > 32767.0f ? 32767 : v < -32768.0f ? -32768 : static_cast<int16_t>(v);
  }
#endif
}

#if defined(SONIDEC_DSP_AVX_DISPATCH)
// The same windowing eight lanes wide, for processors that have AVX. Same operations in
// the same order, so the output is identical.
[[gnu::target("avx")]] void WindowAvx(const float* ring, unsigned w, float scalefactor,
                                      int16_t* pcm) {
  const float* window = kSynthesisWindow;
  __m256 acc[4];
  {
    const float* row = ring + 32 * w;
    for (unsigned b = 0; b < 4; ++b)
      acc[b] = _mm256_mul_ps(_mm256_load_ps(row + 8 * b), _mm256_load_ps(window + 8 * b));
  }
#pragma GCC unroll 16
  for (unsigned age = 1; age < 16; ++age) {
    const float* row = ring + 32 * (w + age);
    const float* d = window + 32 * age;
    for (unsigned b = 0; b < 4; ++b)
      acc[b] = _mm256_add_ps(acc[b],
                             _mm256_mul_ps(_mm256_load_ps(row + 8 * b), _mm256_load_ps(d + 8 * b)));
  }
  const __m256 scale = _mm256_set1_ps(scalefactor);
  const __m256 low = _mm256_set1_ps(-32768.0f);
  const __m256 high = _mm256_set1_ps(32767.0f);
  for (unsigned b = 0; b < 4; ++b) {
    __m256 v = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(acc[b], scale), low), high);
    __m256i i = _mm256_cvttps_epi32(v);
    __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(i), _mm256_extractf128_si256(i, 1));
    _mm_store_si128(reinterpret_cast<__m128i*>(pcm + 8 * b), packed);
  }
}

const bool kUseAvx = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") != 0;
}();

// Both channels of a time slot at once. Each 256-bit vector holds four values of
// channel 0 in its low half and the same four of channel 1 in its high half; every
// step below is DctSse's or WindowAvx's step done on both halves (AVX's float
// shuffles work within each half), so each channel gets exactly their results. Doing
// the two together halves the transform's instructions, and the samples leave
// interleaved, ready for a two-channel buffer.
#define SONIDEC_AVX_INLINE [[gnu::target("avx"), gnu::always_inline]] inline

SONIDEC_AVX_INLINE __m256 Reverse2(__m256 v) {
  return _mm256_permute_ps(v, _MM_SHUFFLE(0, 1, 2, 3));
}
// [a1, a2, a3, b0] in each half, as ShiftDown.
SONIDEC_AVX_INLINE __m256 ShiftDown2(__m256 a, __m256 b) {
  return _mm256_permute_ps(_mm256_blend_ps(a, b, 0x11), _MM_SHUFFLE(0, 3, 2, 1));
}
// [a1, a2, a3, 0] in each half, as ShiftDownLast.
SONIDEC_AVX_INLINE __m256 ShiftDownLast2(__m256 a) {
  return _mm256_blend_ps(_mm256_permute_ps(a, _MM_SHUFFLE(0, 3, 2, 1)), _mm256_setzero_ps(), 0x88);
}
// [0, a0, a1, a2] in each half (a byte shift up by one element).
SONIDEC_AVX_INLINE __m256 ShiftUp2(__m256 a) {
  return _mm256_blend_ps(_mm256_permute_ps(a, _MM_SHUFFLE(2, 1, 0, 3)), _mm256_setzero_ps(), 0x11);
}

template <unsigned n>
SONIDEC_AVX_INLINE void Split2(const __m256* in, const float* multipliers, __m256* e, __m256* o) {
  for (unsigned i = 0; i < n / 2; ++i) {
    __m256 r = Reverse2(in[n - 1 - i]);
    e[i] = _mm256_add_ps(in[i], r);
    o[i] = _mm256_mul_ps(_mm256_sub_ps(in[i], r),
                         _mm256_broadcast_ps(reinterpret_cast<const __m128*>(multipliers + 4 * i)));
  }
}

template <unsigned n>
SONIDEC_AVX_INLINE void Join2(const __m256* a, const __m256* b, __m256* out) {
  for (unsigned k = 0; k < n; ++k) {
    __m256 next = k + 1 < n ? ShiftDown2(b[k], b[k + 1]) : ShiftDownLast2(b[k]);
    __m256 s = _mm256_add_ps(b[k], next);
    out[2 * k] = _mm256_unpacklo_ps(a[k], s);
    out[2 * k + 1] = _mm256_unpackhi_ps(a[k], s);
  }
}

// _MM_TRANSPOSE4_PS in each half.
SONIDEC_AVX_INLINE void Transpose2(__m256& r0, __m256& r1, __m256& r2, __m256& r3) {
  __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
  __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
  r0 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
  r1 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
  r2 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
  r3 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

SONIDEC_AVX_INLINE void Dct4x4Pair(__m256* v, __m256 c40, __m256 c41, __m256 c2) {
  __m256 v0 = v[0], v1 = v[1], v2 = v[2], v3 = v[3];
  Transpose2(v0, v1, v2, v3);
  __m256 s03 = _mm256_add_ps(v0, v3), s12 = _mm256_add_ps(v1, v2);
  __m256 d03 = _mm256_mul_ps(_mm256_sub_ps(v0, v3), c40);
  __m256 d12 = _mm256_mul_ps(_mm256_sub_ps(v1, v2), c41);
  __m256 x0 = _mm256_add_ps(s03, s12);
  __m256 x2 = _mm256_mul_ps(_mm256_sub_ps(s03, s12), c2);
  __m256 x3 = _mm256_mul_ps(_mm256_sub_ps(d03, d12), c2);
  __m256 x1 = _mm256_add_ps(_mm256_add_ps(d03, d12), x3);
  Transpose2(x0, x1, x2, x3);
  v[0] = x0;
  v[1] = x1;
  v[2] = x2;
  v[3] = x3;
}

SONIDEC_AVX_INLINE void DctPair(const float* in0, const float* in1, __m256* out) {
  const float* c = kDctMultipliers.value;
  __m256 x[8];
  for (unsigned i = 0; i < 8; ++i)
    x[i] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(in0 + 4 * i)),
                                _mm_loadu_ps(in1 + 4 * i), 1);
  __m256 h[8];
  Split2<8>(x, c, h, h + 4);
  __m256 q[8];
  Split2<4>(h, c + 16, q, q + 2);
  Split2<4>(h + 4, c + 16, q + 4, q + 6);
  __m256 e[8];
  for (unsigned i = 0; i < 4; ++i) Split2<2>(q + 2 * i, c + 24, e + i, e + 4 + i);
  __m256 eighth[8] = {e[0], e[4], e[1], e[5], e[2], e[6], e[3], e[7]};
  const __m256 c40 = _mm256_set1_ps(c[28]), c41 = _mm256_set1_ps(c[29]), c2 = _mm256_set1_ps(c[30]);
  Dct4x4Pair(eighth, c40, c41, c2);
  Dct4x4Pair(eighth + 4, c40, c41, c2);
  __m256 q_out[8];
  for (unsigned i = 0; i < 4; ++i) Join2<1>(eighth + 2 * i, eighth + 2 * i + 1, q_out + 2 * i);
  __m256 h_out[8];
  Join2<2>(q_out, q_out + 2, h_out);
  Join2<2>(q_out + 4, q_out + 6, h_out + 4);
  Join2<4>(h_out, h_out + 4, out);
}

SONIDEC_AVX_INLINE __m256 Negate2(__m256 v) {
  return _mm256_xor_ps(v, _mm256_set1_ps(-0.0f));
}

// Samples of the window's sums, clamped first as in WindowAvx.
SONIDEC_AVX_INLINE __m128i ToPcm2(__m256 acc, __m256 scale) {
  const __m256 v =
      _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(acc, scale), _mm256_set1_ps(-32768.0f)),
                    _mm256_set1_ps(32767.0f));
  const __m256i i = _mm256_cvttps_epi32(v);
  return _mm_packs_epi32(_mm256_castsi256_si128(i), _mm256_extractf128_si256(i, 1));
}

// Stores the low half at row0 and the high half at row1, each also 16 rows on (the
// copy that lets the window read its 16 rows in a line).
SONIDEC_AVX_INLINE void PutPair(float* row0, float* row1, __m256 v) {
  const __m128 low = _mm256_castps256_ps128(v), high = _mm256_extractf128_ps(v, 1);
  _mm_store_ps(row0, low);
  _mm_store_ps(row0 + 32 * 16, low);
  _mm_store_ps(row1, high);
  _mm_store_ps(row1 + 32 * 16, high);
}

// One slot of both channels: first/second are each channel's rows of this slot in its
// two rings (as in calculate_pcm_samples), and the window reads 16 rows from first.
// Writes 32 interleaved sample frames to out.
[[gnu::target("avx")]] void SlotPairAvx(const float* in0, const float* in1, float* first0,
                                        float* second0, float* first1, float* second1,
                                        float scalefactor, int16_t* out) {
  {
    __m256 x[8];
    DctPair(in0, in1, x);
    for (unsigned i = 0; i < 4; ++i) PutPair(first0 + 4 * i, first1 + 4 * i, x[4 + i]);
    PutPair(first0 + 16, first1 + 16, Negate2(ShiftUp2(Reverse2(x[7]))));
    PutPair(first0 + 20, first1 + 20, Negate2(Reverse2(ShiftDown2(x[6], x[7]))));
    PutPair(first0 + 24, first1 + 24, Negate2(Reverse2(ShiftDown2(x[5], x[6]))));
    PutPair(first0 + 28, first1 + 28, Negate2(Reverse2(ShiftDown2(x[4], x[5]))));
    PutPair(second0 + 0, second1 + 0, Negate2(Reverse2(ShiftDown2(x[3], x[4]))));
    PutPair(second0 + 4, second1 + 4, Negate2(Reverse2(ShiftDown2(x[2], x[3]))));
    PutPair(second0 + 8, second1 + 8, Negate2(Reverse2(ShiftDown2(x[1], x[2]))));
    PutPair(second0 + 12, second1 + 12, Negate2(Reverse2(ShiftDown2(x[0], x[1]))));
    for (unsigned i = 0; i < 4; ++i)
      PutPair(second0 + 16 + 4 * i, second1 + 16 + 4 * i, Negate2(x[i]));
  }

  // WindowAvx on each channel, the two sums side by side.
  const float* window = kSynthesisWindow;
  __m256 acc0[4], acc1[4];
  for (unsigned b = 0; b < 4; ++b) {
    const __m256 d = _mm256_load_ps(window + 8 * b);
    acc0[b] = _mm256_mul_ps(_mm256_load_ps(first0 + 8 * b), d);
    acc1[b] = _mm256_mul_ps(_mm256_load_ps(first1 + 8 * b), d);
  }
#pragma GCC unroll 16
  for (unsigned age = 1; age < 16; ++age) {
    const float* row0 = first0 + 32 * age;
    const float* row1 = first1 + 32 * age;
    const float* dw = window + 32 * age;
    for (unsigned b = 0; b < 4; ++b) {
      const __m256 d = _mm256_load_ps(dw + 8 * b);
      acc0[b] = _mm256_add_ps(acc0[b], _mm256_mul_ps(_mm256_load_ps(row0 + 8 * b), d));
      acc1[b] = _mm256_add_ps(acc1[b], _mm256_mul_ps(_mm256_load_ps(row1 + 8 * b), d));
    }
  }
  const __m256 scale = _mm256_set1_ps(scalefactor);
  for (unsigned b = 0; b < 4; ++b) {
    const __m128i left = ToPcm2(acc0[b], scale), right = ToPcm2(acc1[b], scale);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * b), _mm_unpacklo_epi16(left, right));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * b + 8), _mm_unpackhi_epi16(left, right));
  }
}
#undef SONIDEC_AVX_INLINE
#endif

}  // namespace

SynthesisFilter::SynthesisFilter(unsigned channel, float scalefactor)
    : channel_(channel), scalefactor_(scalefactor) {
  reset();
}

void SynthesisFilter::reset() {
  std::memset(v_, 0, sizeof v_);
  std::memset(samples_, 0, sizeof samples_);
  write_pos_ = 15;
  current_ = 0;
}

// The standard's 64 matrixing values are V[i] = X[16 + i] (i < 16), 0 (i = 16),
// -X[48 - i] (i < 48) and -X[i - 48], with X the DCT above. The window reads V[0..31] of
// the slots of even age and V[32..63] of the slots of odd age, so each slot stores both
// halves, one into each parity's ring: whichever ring is read, its 16 rows are exactly the
// 16 vectors the window needs, and output sample j = sum over age of row[age][j] D[j + 32 age].
void SynthesisFilter::calculate_pcm_samples(Obuffer* output) {
  calculate_pcm_samples(samples_, output);
  std::memset(samples_, 0, sizeof samples_);
}

void SynthesisFilter::calculate_pcm_samples(const float* samples32, Obuffer* output) {
  const unsigned w = write_pos_;
  const unsigned q = current_;
  float* first = v_[q] + 32 * w;       // V[0..31], read while its age is even
  float* second = v_[q ^ 1] + 32 * w;  // V[32..63], read while its age is odd
#if defined(SONIDEC_DSP_SSE2)
  {
    __m128 x[8];
    DctSse(samples32, x);
    const __m128 sign = _mm_set1_ps(-0.0f);
    auto negate = [sign](__m128 v) { return _mm_xor_ps(v, sign); };
    // Each row is kept twice, 16 rows apart, so that the window reads 16 rows in a line.
    auto put = [](float* row, __m128 v) {
      _mm_store_ps(row, v);
      _mm_store_ps(row + 32 * 16, v);
    };
    // first = X[16..31], 0, -X[31..17]
    for (unsigned i = 0; i < 4; ++i) put(first + 4 * i, x[4 + i]);
    put(first + 16, negate(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(Reverse(x[7])), 4))));
    put(first + 20, negate(Reverse(ShiftDown(x[6], x[7]))));
    put(first + 24, negate(Reverse(ShiftDown(x[5], x[6]))));
    put(first + 28, negate(Reverse(ShiftDown(x[4], x[5]))));
    // second = -X[16..1], -X[0..15]
    put(second + 0, negate(Reverse(ShiftDown(x[3], x[4]))));
    put(second + 4, negate(Reverse(ShiftDown(x[2], x[3]))));
    put(second + 8, negate(Reverse(ShiftDown(x[1], x[2]))));
    put(second + 12, negate(Reverse(ShiftDown(x[0], x[1]))));
    for (unsigned i = 0; i < 4; ++i) put(second + 16 + 4 * i, negate(x[i]));
  }
#else
  float x[32];
  Dct<32, 0>(samples32, x);
  for (unsigned j = 0; j < 16; ++j) first[j] = x[16 + j];
  first[16] = 0.0f;
  for (unsigned j = 17; j < 32; ++j) first[j] = -x[48 - j];
  for (unsigned j = 0; j < 16; ++j) second[j] = -x[16 - j];
  for (unsigned j = 16; j < 32; ++j) second[j] = -x[j - 16];
  // Each row is kept twice, 16 rows apart, so that the window reads 16 rows in a line.
  std::memcpy(first + 32 * 16, first, 32 * sizeof(float));
  std::memcpy(second + 32 * 16, second, 32 * sizeof(float));
#endif

  alignas(16) int16_t pcm[32];
#if defined(SONIDEC_DSP_AVX_DISPATCH)
  if (kUseAvx)
    WindowAvx(v_[q], w, scalefactor_, pcm);
  else
#endif
    Window(v_[q], w, scalefactor_, pcm);

  output->append32(channel_, pcm);
  next_slot();
}

void SynthesisFilter::calculate_pcm_samples_pair(SynthesisFilter* left, SynthesisFilter* right,
                                                 const float* samples0, const float* samples1,
                                                 Obuffer* output) {
#if defined(SONIDEC_DSP_AVX_DISPATCH)
  int16_t* out = kUseAvx && left->channel_ == 0 && right->channel_ == 1 &&
                         left->scalefactor_ == right->scalefactor_
                     ? output->both32()
                     : nullptr;
  if (out != nullptr) {
    const unsigned w0 = left->write_pos_, q0 = left->current_;
    const unsigned w1 = right->write_pos_, q1 = right->current_;
    SlotPairAvx(samples0, samples1, left->v_[q0] + 32 * w0, left->v_[q0 ^ 1] + 32 * w0,
                right->v_[q1] + 32 * w1, right->v_[q1 ^ 1] + 32 * w1, left->scalefactor_, out);
    output->advance32_both();
    left->next_slot();
    right->next_slot();
    return;
  }
#endif
  left->calculate_pcm_samples(samples0, output);
  right->calculate_pcm_samples(samples1, output);
}

}  // namespace sonidec
