// The vector paths of the decoder's signal processing (alias butterflies, IMDCT,
// synthesis filter). Every stage has a portable scalar path; on x86-64 the SSE2
// paths replace it, and the synthesis window switches to AVX at run time on
// processors that have it. Building with SONIDEC_SCALAR_DSP (the CMake option
// ORFEOLA_SCALAR_DSP) keeps the scalar paths on x86-64 as well, so that they are
// tested where the suite runs. Both paths do the same float operations in the same
// order, so they give the same output.
#ifndef SONIDEC_DSP_H
#define SONIDEC_DSP_H

#if defined(__SSE2__) && !defined(SONIDEC_SCALAR_DSP)
#define SONIDEC_DSP_SSE2 1
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SONIDEC_DSP_AVX_DISPATCH 1
#endif
#endif

#endif  // SONIDEC_DSP_H
