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
    // first = X[16..31], 0, -X[31..17]
    for (unsigned i = 0; i < 4; ++i) _mm_store_ps(first + 4 * i, x[4 + i]);
    _mm_store_ps(first + 16,
                 negate(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(Reverse(x[7])), 4))));
    _mm_store_ps(first + 20, negate(Reverse(ShiftDown(x[6], x[7]))));
    _mm_store_ps(first + 24, negate(Reverse(ShiftDown(x[5], x[6]))));
    _mm_store_ps(first + 28, negate(Reverse(ShiftDown(x[4], x[5]))));
    // second = -X[16..1], -X[0..15]
    _mm_store_ps(second + 0, negate(Reverse(ShiftDown(x[3], x[4]))));
    _mm_store_ps(second + 4, negate(Reverse(ShiftDown(x[2], x[3]))));
    _mm_store_ps(second + 8, negate(Reverse(ShiftDown(x[1], x[2]))));
    _mm_store_ps(second + 12, negate(Reverse(ShiftDown(x[0], x[1]))));
    for (unsigned i = 0; i < 4; ++i) _mm_store_ps(second + 16 + 4 * i, negate(x[i]));
  }
#else
  float x[32];
  Dct<32, 0>(samples32, x);
  for (unsigned j = 0; j < 16; ++j) first[j] = x[16 + j];
  first[16] = 0.0f;
  for (unsigned j = 17; j < 32; ++j) first[j] = -x[48 - j];
  for (unsigned j = 0; j < 16; ++j) second[j] = -x[16 - j];
  for (unsigned j = 16; j < 32; ++j) second[j] = -x[j - 16];
#endif

  // Each row is kept twice, 16 rows apart, so that the window reads 16 rows in a line.
  std::memcpy(first + 32 * 16, first, 32 * sizeof(float));
  std::memcpy(second + 32 * 16, second, 32 * sizeof(float));

  alignas(16) int16_t pcm[32];
#if defined(SONIDEC_DSP_AVX_DISPATCH)
  if (kUseAvx)
    WindowAvx(v_[q], w, scalefactor_, pcm);
  else
#endif
    Window(v_[q], w, scalefactor_, pcm);

  output->append32(channel_, pcm);

  write_pos_ = (w + 15) & 15;  // one row down, so that older slots sit at higher rows
  current_ = q ^ 1;
}

}  // namespace sonidec
