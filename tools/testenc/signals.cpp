#include "signals.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace testenc {

namespace {

constexpr double kPi = 3.14159265358979323846;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v));
  out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v);
  Put16(out, v >> 16);
}

double NoteHz(int midi) {
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

}  // namespace

std::string ReadWav(const std::string& path, Signal* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open " + path;
  std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
    return path + " is not a WAV file";
  }
  bool have_format = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
    size_t size = Le32(b, at + 4);
    size_t body = at + 8;
    size_t end = std::min(b.size(), body + size);
    if (id == "fmt " && size >= 16) {
      unsigned tag = Le16(b, body), bits = Le16(b, body + 14);
      out->channels = Le16(b, body + 2);
      out->rate = Le32(b, body + 4);
      if ((tag != 1 && tag != 0xFFFE) || bits != 16) return path + " is not 16-bit PCM";
      if (out->channels != 1 && out->channels != 2) return path + " must have 1 or 2 channels";
      have_format = true;
    } else if (id == "data") {
      if (!have_format) return path + " has no format before its data";
      out->samples.clear();
      for (size_t i = body; i + 1 < end; i += 2) {
        out->samples.push_back(static_cast<int16_t>(Le16(b, i)) / 32768.0f);
      }
      out->samples.resize(out->frames() * out->channels);
      return "";
    }
    at = body + size + (size & 1);
  }
  return path + " has no data";
}

std::string WriteWav(const std::string& path, const Signal& s) {
  std::string data;
  data.reserve(s.samples.size() * 2);
  for (float v : s.samples) {
    long q = std::lround(std::clamp(v * 32768.0, -32768.0, 32767.0));
    Put16(data, static_cast<uint32_t>(q) & 0xFFFF);
  }
  std::string head = "RIFF";
  Put32(head, static_cast<uint32_t>(36 + data.size()));
  head += "WAVEfmt ";
  Put32(head, 16);
  Put16(head, 1);
  Put16(head, s.channels);
  Put32(head, s.rate);
  Put32(head, s.rate * s.channels * 2);
  Put16(head, s.channels * 2);
  Put16(head, 16);
  head += "data";
  Put32(head, static_cast<uint32_t>(data.size()));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head << data;
  out.close();
  return out ? "" : "cannot write " + path;
}

Signal Sine(uint32_t rate, unsigned channels, double hz, double seconds) {
  Signal s{rate, channels, {}};
  size_t n = static_cast<size_t>(seconds * rate);
  s.samples.resize(n * channels);
  for (size_t i = 0; i < n; ++i) {
    for (unsigned c = 0; c < channels; ++c) {
      double f = c == 0 ? hz : 1.5 * hz;
      s.samples[i * channels + c] = static_cast<float>(0.5 * std::sin(2 * kPi * f * i / rate));
    }
  }
  return s;
}

Signal Demo(uint32_t rate, unsigned channels, double seconds) {
  // I - vi - IV - V in C major, 2.5 s per chord; bass, a sustained chord and an
  // arpeggio an octave up, panned apart.
  static const int kChords[4][4] = {
      {60, 64, 67, 72}, {57, 60, 64, 69}, {53, 57, 60, 65}, {55, 59, 62, 67}};
  static const int kArp[8] = {0, 1, 2, 3, 2, 1, 0, 1};
  const double chord_s = 2.5, pluck_s = chord_s / 8;
  size_t n = static_cast<size_t>(seconds * rate);
  std::vector<double> left(n, 0.0), right(n, 0.0);
  auto add = [&](double hz, double start, double length, double pan, double gain, double decay) {
    size_t from = static_cast<size_t>(start * rate);
    size_t to = std::min(n, static_cast<size_t>((start + length + 0.4) * rate));
    for (size_t i = from; i < to; ++i) {
      double t = (i - from) / static_cast<double>(rate);
      double env = std::min(1.0, t / 0.02) * std::exp(-t / decay);
      if (t > length) env *= std::max(0.0, 1.0 - (t - length) / 0.4);  // release
      double v = 0.0;
      for (int h = 1; h <= 4; ++h) v += std::sin(2 * kPi * hz * h * t) / (h * h);
      v *= gain * env;
      left[i] += v * (1.0 - pan);
      right[i] += v * pan;
    }
  };
  for (int k = 0; k * chord_s < seconds; ++k) {
    const int* chord = kChords[k % 4];
    double start = k * chord_s;
    add(NoteHz(chord[0] - 12), start, chord_s, 0.5, 0.5, 1.5);
    for (int v = 0; v < 4; ++v) add(NoteHz(chord[v]), start, chord_s, 0.3 + 0.13 * v, 0.18, 1.2);
    for (int p = 0; p < 8; ++p) {
      add(NoteHz(chord[kArp[p]] + 12), start + p * pluck_s, pluck_s, p % 2 ? 0.8 : 0.2, 0.25, 0.15);
    }
  }
  double peak = 1e-9;
  for (size_t i = 0; i < n; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
  Signal s{rate, channels, {}};
  s.samples.resize(n * channels);
  for (size_t i = 0; i < n; ++i) {
    double fade = std::min({1.0, i / (0.05 * rate), (n - i) / (1.0 * rate)});
    double l = 0.5 * fade * left[i] / peak, r = 0.5 * fade * right[i] / peak;
    if (channels == 1) {
      s.samples[i] = static_cast<float>((l + r) / 2);
    } else {
      s.samples[2 * i] = static_cast<float>(l);
      s.samples[2 * i + 1] = static_cast<float>(r);
    }
  }
  return s;
}

Signal WithChannels(const Signal& in, unsigned channels) {
  if (in.channels == channels) return in;
  Signal out{in.rate, channels, {}};
  size_t n = in.frames();
  out.samples.resize(n * channels);
  for (size_t i = 0; i < n; ++i) {
    if (channels == 1) {
      out.samples[i] = (in.samples[2 * i] + in.samples[2 * i + 1]) / 2;
    } else {
      out.samples[2 * i] = out.samples[2 * i + 1] = in.samples[i];
    }
  }
  return out;
}

Comparison Compare(const Signal& ref, const Signal& test, long min_lag, long max_lag) {
  Comparison result;
  const unsigned ch = ref.channels;
  const long nr = static_cast<long>(ref.frames()), nt = static_cast<long>(test.frames());
  if (test.channels != ch || nr == 0 || nt == 0) return result;
  // Correlate channel 0 over a window from the middle of the reference.
  long window = std::min<long>(nr / 2, 50000);
  long from = std::max<long>(0, nr / 2 - window / 2);
  double best = -1e300;
  for (long lag = min_lag; lag <= max_lag; ++lag) {
    double sum = 0.0;
    for (long i = from; i < from + window; ++i) {
      long j = i + lag;
      if (j >= 0 && j < nt) sum += ref.samples[i * ch] * test.samples[j * ch];
    }
    if (sum > best) {
      best = sum;
      result.lag = lag;
    }
  }
  result.snr_db = 1e9;
  for (unsigned c = 0; c < ch; ++c) {
    double signal = 0.0, noise = 0.0;
    size_t compared = 0;
    for (long i = 0; i < nr; ++i) {
      long j = i + result.lag;
      if (j < 0 || j >= nt) continue;
      double r = ref.samples[i * ch + c], d = r - test.samples[j * ch + c];
      signal += r * r;
      noise += d * d;
      ++compared;
    }
    result.compared = compared;
    double snr = noise > 0 ? 10 * std::log10(signal / noise) : 200.0;
    result.snr_db = std::min(result.snr_db, snr);
  }
  return result;
}

}  // namespace testenc
