// Test signals for testenc: 16-bit PCM WAV files, a sine, the demo piece, and
// the comparison of a decoded stream with its input.
#ifndef TESTENC_SIGNALS_H
#define TESTENC_SIGNALS_H

#include <cstdint>
#include <string>
#include <vector>

namespace testenc {

struct Signal {
  uint32_t rate = 44100;
  unsigned channels = 2;
  std::vector<float> samples;  // interleaved, full scale +-1.0

  size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// Reads a 16-bit PCM WAV file (1 or 2 channels). Returns "" or why it cannot.
std::string ReadWav(const std::string& path, Signal* out);
// Writes a 16-bit PCM WAV file, rounding and clipping. Returns "" or why it cannot.
std::string WriteWav(const std::string& path, const Signal& signal);

// A sine of frequency hz at half full scale; a second channel has one a fifth
// above (1.5 x hz), so that swapped channels show.
Signal Sine(uint32_t rate, unsigned channels, double hz, double seconds);
// A short piece of sine chords with arpeggios and envelopes, peaks at -6 dB.
Signal Demo(uint32_t rate, unsigned channels, double seconds);

// Up- or down-mixes to the given number of channels.
Signal WithChannels(const Signal& in, unsigned channels);

struct Comparison {
  long lag = 0;         // frames by which test is delayed against ref
  double snr_db = 0.0;  // worst channel's signal-to-difference ratio
  size_t compared = 0;  // frames compared
};
// Aligns test with ref by cross-correlation (lags 0 ... max_lag frames; a
// periodic signal needs its lag given: min_lag = max_lag) and measures the
// difference over their common part.
Comparison Compare(const Signal& ref, const Signal& test, long min_lag, long max_lag);

}  // namespace testenc

#endif  // TESTENC_SIGNALS_H
