#include "synth.h"

#include <cstring>

#include "obuffer.h"
#include "synth_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sonidec {

namespace {

// Unnormalised 32-point DCT-II, X[m] = sum_k x[k] cos(m (2k + 1) pi / 64), by Lee's
// recursive split into even and odd halves. Offset selects the multipliers of size N.
template <unsigned N, unsigned Offset>
inline void Dct(const float* x, float* out) {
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

void SynthesisFilter::input_samples(const float* samples32) {
  std::memcpy(samples_, samples32, sizeof samples_);
}

// The standard's 64 matrixing values are V[i] = X[16 + i] (i < 16), 0 (i = 16),
// -X[48 - i] (i < 48) and -X[i - 48], with X the DCT above. The window reads V[0..31] of
// the slots of even age and V[32..63] of the slots of odd age, so each slot stores both
// halves, one into each parity's ring: whichever ring is read, its 16 rows are exactly the
// 16 vectors the window needs, and output sample j = sum over age of row[age][j] D[j + 32 age].
void SynthesisFilter::calculate_pcm_samples(Obuffer* output) {
  float x[32];
  Dct<32, 0>(samples_, x);

  const unsigned w = write_pos_;
  const unsigned q = current_;
  float* first = v_[q] + 32 * w;       // V[0..31], read while its age is even
  float* second = v_[q ^ 1] + 32 * w;  // V[32..63], read while its age is odd
  for (unsigned j = 0; j < 16; ++j) first[j] = x[16 + j];
  first[16] = 0.0f;
  for (unsigned j = 17; j < 32; ++j) first[j] = -x[48 - j];
  for (unsigned j = 0; j < 16; ++j) second[j] = -x[16 - j];
  for (unsigned j = 16; j < 32; ++j) second[j] = -x[j - 16];

  const float* ring = v_[q];
  const float* window = kSynthesisWindow;
  alignas(16) int16_t pcm[32];

#if defined(__SSE2__)
  __m128 acc[8];
  {
    const float* row = ring + 32 * w;
    for (unsigned b = 0; b < 8; ++b)
      acc[b] = _mm_mul_ps(_mm_load_ps(row + 4 * b), _mm_load_ps(window + 4 * b));
  }
  for (unsigned age = 1; age < 16; ++age) {
    const float* row = ring + 32 * ((w + age) & 15);
    const float* d = window + 32 * age;
    for (unsigned b = 0; b < 8; ++b)
      acc[b] = _mm_add_ps(acc[b], _mm_mul_ps(_mm_load_ps(row + 4 * b), _mm_load_ps(d + 4 * b)));
  }
  // Clamping first makes the truncating conversion and the saturating pack exact.
  const __m128 scale = _mm_set1_ps(scalefactor_);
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
  for (unsigned age = 1; age < 16; ++age) {
    const float* row = ring + 32 * ((w + age) & 15);
    const float* d = window + 32 * age;
    for (unsigned j = 0; j < 32; ++j) acc[j] += row[j] * d[j];
  }
  for (unsigned j = 0; j < 32; ++j) {
    float v = acc[j] * scalefactor_;
    pcm[j] = v > 32767.0f ? 32767 : v < -32768.0f ? -32768 : static_cast<int16_t>(v);
  }
#endif

  output->append32(channel_, pcm);

  write_pos_ = (w + 15) & 15;  // one row down, so that older slots sit at higher rows
  current_ = q ^ 1;
  std::memset(samples_, 0, sizeof samples_);
}

}  // namespace sonidec
