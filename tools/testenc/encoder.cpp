#include "encoder.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "synth_tables.h"

namespace testenc {

namespace {

constexpr double kPi = 3.14159265358979323846;

constexpr uint32_t kLayer1Kbps[15] = {0,   32,  64,  96,  128, 160, 192, 224,
                                      256, 288, 320, 352, 384, 416, 448};
constexpr uint32_t kLayer2Kbps[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                      128, 160, 192, 224, 256, 320, 384};

int BitrateIndex(const EncoderConfig& c) {
  const uint32_t* table = c.layer == 1 ? kLayer1Kbps : kLayer2Kbps;
  for (int i = 1; i < 15; ++i) {
    if (table[i] == c.bitrate_kbps) return i;
  }
  return -1;
}

int FrequencyIndex(uint32_t rate) {
  switch (rate) {
    case 44100:
      return 0;
    case 48000:
      return 1;
    case 32000:
      return 2;
    default:
      return -1;
  }
}

// Scale factors 2^(1 - i/3), i = 0 ... 62.
struct ScaleFactors {
  double value[63];
  ScaleFactors() {
    for (int i = 0; i < 63; ++i) value[i] = std::pow(2.0, 1.0 - i / 3.0);
  }
  // The smallest scale factor that is not below peak.
  int IndexFor(double peak) const {
    for (int i = 62; i > 0; --i) {
      if (value[i] >= peak) return i;
    }
    return 0;
  }
};
const ScaleFactors kScale;

// The analysis window is the synthesis window divided by 32; the matrixing
// uses cos((2k + 1)(i - 16) pi / 64).
struct AnalysisTables {
  double window[512];
  double matrix[32][64];
  AnalysisTables() {
    for (int i = 0; i < 512; ++i) window[i] = sonidec::kSynthesisWindow[i] / 32.0;
    for (int k = 0; k < 32; ++k) {
      for (int i = 0; i < 64; ++i) matrix[k][i] = std::cos((2 * k + 1) * (i - 16) * kPi / 64.0);
    }
  }
};
const AnalysisTables kTables;

class AnalysisFilter {
 public:
  // Takes 32 new samples (every stride-th value of in, oldest first) and
  // produces the 32 subband samples of this time slot.
  void Process(const float* in, unsigned stride, double out[32]) {
    std::copy_backward(x_.begin(), x_.end() - 32, x_.end());
    for (int i = 0; i < 32; ++i) x_[31 - i] = in[i * stride];
    double y[64];
    for (int i = 0; i < 64; ++i) {
      double sum = 0.0;
      for (int j = 0; j < 8; ++j) sum += kTables.window[i + 64 * j] * x_[i + 64 * j];
      y[i] = sum;
    }
    for (int k = 0; k < 32; ++k) {
      double sum = 0.0;
      for (int i = 0; i < 64; ++i) sum += kTables.matrix[k][i] * y[i];
      out[k] = sum;
    }
  }

 private:
  std::array<double, 512> x_{};  // x_[0] is the newest sample
};

class BitWriter {
 public:
  void Put(uint32_t value, unsigned bits) {
    for (unsigned b = bits; b-- > 0;) PutBit((value >> b) & 1);
  }
  void PutBit(unsigned bit) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
    ++bits_;
  }
  unsigned Bit(size_t at) const { return (bytes_[at / 8] >> (7 - at % 8)) & 1; }
  void SetByte(size_t at, uint8_t value) { bytes_[at] = value; }
  size_t bits() const { return bits_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t bits_ = 0;
};

// CRC-16 with the polynomial x^16 + x^15 + x^2 + 1, starting from all ones.
void CrcBits(const BitWriter& w, size_t from, size_t to, uint16_t* crc) {
  for (size_t i = from; i < to; ++i) {
    unsigned top = (*crc >> 15) & 1;
    *crc = static_cast<uint16_t>(*crc << 1);
    if (top ^ w.Bit(i)) *crc ^= 0x8005;
  }
}

// Quantises x (|x| <= 1, already divided by its scale factor) to one of
// levels steps: code c stands for (2c - levels + 1) / levels.
uint32_t Quantise(double x, uint32_t levels) {
  double c = std::floor((x + 1.0) * levels / 2.0);
  return static_cast<uint32_t>(std::clamp(c, 0.0, static_cast<double>(levels - 1)));
}

// One quantiser choice of a subband: its levels and how they are coded.
struct Quantiser {
  uint32_t levels;
  unsigned bits;  // bits per sample, or per group of 3 when grouped
  bool grouped;
};

Quantiser QuantiserFor(uint32_t levels) {
  switch (levels) {
    case 3:
      return {3, 5, true};
    case 5:
      return {5, 7, true};
    case 9:
      return {9, 10, true};
    default: {
      unsigned bits = 0;
      while ((1u << bits) - 1 < levels) ++bits;
      return {levels, bits, false};
    }
  }
}

// Layer II allocation tables: for each subband, the levels of allocation
// codes 1, 2, ...; the code length follows from their number.
using LevelRow = std::vector<uint32_t>;
const LevelRow kRowLow = {3,    7,    15,   31,   63,    127,   255,  511,
                          1023, 2047, 4095, 8191, 16383, 32767, 65535};
const LevelRow kRowMid = {3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 65535};
const LevelRow kRowHigh = {3, 5, 7, 9, 15, 31, 65535};
const LevelRow kRowTop = {3, 5, 65535};
const LevelRow kRowLowRate = {3,   5,    9,    15,   31,   63,    127,  255,
                              511, 1023, 2047, 4095, 8191, 16383, 32767};
const LevelRow kRowLowRateHigh = {3, 5, 9, 15, 31, 63, 127};

std::vector<const LevelRow*> AllocationTable(const EncoderConfig& c) {
  uint32_t per_channel = c.bitrate_kbps / c.channels;
  std::vector<const LevelRow*> rows;
  if (per_channel <= 48) {
    unsigned limit = c.rate == 32000 ? 12 : 8;
    for (unsigned sb = 0; sb < limit; ++sb)
      rows.push_back(sb < 2 ? &kRowLowRate : &kRowLowRateHigh);
    return rows;
  }
  unsigned limit = (per_channel <= 80 || c.rate == 48000) ? 27 : 30;
  for (unsigned sb = 0; sb < limit; ++sb) {
    rows.push_back(sb < 3 ? &kRowLow : sb < 11 ? &kRowMid : sb < 23 ? &kRowHigh : &kRowTop);
  }
  return rows;
}

unsigned CodeBits(size_t entries) {
  unsigned bits = 0;
  while ((1u << bits) < entries + 1) ++bits;
  return bits;
}

// The greedy allocation: every step gives one more step of resolution to the
// subband whose quantisation noise is now the largest and whose next choice
// still fits. noise[k] and cost[k] describe allocation code k (0 = nothing).
struct Candidate {
  std::vector<double> noise;
  std::vector<unsigned> cost;  // total bits of the subband with code k
  unsigned code = 0;
};

void Allocate(std::vector<Candidate>& all, long available) {
  for (;;) {
    Candidate* best = nullptr;
    for (Candidate& c : all) {
      if (c.code + 1 >= c.noise.size()) continue;
      long extra = static_cast<long>(c.cost[c.code + 1]) - static_cast<long>(c.cost[c.code]);
      if (extra > available) continue;
      if (!best || c.noise[c.code] > best->noise[best->code]) best = &c;
    }
    if (!best || best->noise[best->code] <= 0.0) return;
    available -=
        static_cast<long>(best->cost[best->code + 1]) - static_cast<long>(best->cost[best->code]);
    ++best->code;
  }
}

double MeanSquare(const double* v, size_t n, size_t stride) {
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) sum += v[i * stride] * v[i * stride];
  return sum / static_cast<double>(n);
}

// Frame bookkeeping shared by both layers.
class FrameSizer {
 public:
  FrameSizer(const EncoderConfig& c)
      : slot_bytes_(c.layer == 1 ? 4 : 1),
        numerator_((c.layer == 1 ? 12u : 144u) * c.bitrate_kbps * 1000u),
        rate_(c.rate) {}
  // Bytes of the next frame and whether it carries the padding slot.
  uint32_t Next(bool* padded) {
    rest_ -= static_cast<long>(numerator_ % rate_);
    *padded = rest_ < 0;
    if (*padded) rest_ += rate_;
    return (numerator_ / rate_ + (*padded ? 1 : 0)) * slot_bytes_;
  }

 private:
  uint32_t slot_bytes_;
  uint32_t numerator_;
  uint32_t rate_;
  long rest_ = 0;
};

void PutHeader(BitWriter& w, const EncoderConfig& c, bool padded) {
  w.Put(0xFFF, 12);
  w.Put(1, 1);                     // MPEG-1
  w.Put(c.layer == 1 ? 3 : 2, 2);  // layer
  w.Put(c.crc ? 0 : 1, 1);         // protection bit: 0 when a CRC follows
  w.Put(static_cast<uint32_t>(BitrateIndex(c)), 4);
  w.Put(static_cast<uint32_t>(FrequencyIndex(c.rate)), 2);
  w.Put(padded ? 1 : 0, 1);
  w.Put(0, 1);                        // private
  w.Put(c.channels == 1 ? 3 : 0, 2);  // single channel or stereo
  w.Put(0, 2);                        // mode extension
  w.Put(0, 1);                        // copyright
  w.Put(0, 1);                        // original
  w.Put(0, 2);                        // emphasis
  if (c.crc) w.Put(0, 16);            // filled in once the protected bits are known
}

void FinishFrame(BitWriter& w, const EncoderConfig& c, size_t frame_start, size_t protected_from,
                 size_t protected_to, uint32_t frame_bytes) {
  if (c.crc) {
    uint16_t crc = 0xFFFF;
    CrcBits(w, frame_start + 16, frame_start + 32, &crc);
    CrcBits(w, protected_from, protected_to, &crc);
    w.SetByte(frame_start / 8 + 4, static_cast<uint8_t>(crc >> 8));
    w.SetByte(frame_start / 8 + 5, static_cast<uint8_t>(crc));
  }
  while (w.bits() < frame_start + 8 * size_t{frame_bytes}) w.PutBit(0);
}

}  // namespace

std::string CheckConfig(const EncoderConfig& c) {
  if (c.layer != 1 && c.layer != 2) return "the layer must be 1 or 2";
  if (FrequencyIndex(c.rate) < 0) return "the sampling frequency must be 32000, 44100 or 48000 Hz";
  if (c.channels != 1 && c.channels != 2) return "there must be 1 or 2 channels";
  if (BitrateIndex(c) < 0) return "the bit rate is not one of the layer's bit rates";
  if (c.layer == 2) {
    // Combinations that MPEG-1 Layer II does not allow.
    if (c.channels == 1 && c.bitrate_kbps >= 224) return "Layer II mono allows at most 192 kbit/s";
    if (c.channels == 2 && (c.bitrate_kbps == 32 || c.bitrate_kbps == 48 || c.bitrate_kbps == 56 ||
                            c.bitrate_kbps == 80)) {
      return "Layer II stereo does not allow 32, 48, 56 or 80 kbit/s";
    }
  }
  return "";
}

std::vector<uint8_t> Encode(const EncoderConfig& c, const std::vector<float>& interleaved) {
  const unsigned nch = c.channels;
  const unsigned slots = c.layer == 1 ? 12 : 36;
  const size_t spf = 32 * slots;
  const size_t input = interleaved.size() / nch;
  const size_t frames = (input + 512 + spf - 1) / spf;

  std::vector<float> pcm(frames * spf * nch, 0.0f);
  std::copy(interleaved.begin(), interleaved.begin() + static_cast<long>(input * nch), pcm.begin());

  std::vector<AnalysisFilter> filters(nch);
  FrameSizer sizer(c);
  BitWriter w;
  const std::vector<const LevelRow*> rows = AllocationTable(c);
  // s[ch][slot][subband] of the current frame.
  std::vector<std::vector<std::array<double, 32>>> s(nch,
                                                     std::vector<std::array<double, 32>>(slots));

  for (size_t f = 0; f < frames; ++f) {
    for (unsigned ch = 0; ch < nch; ++ch) {
      for (unsigned t = 0; t < slots; ++t) {
        filters[ch].Process(&pcm[(f * spf + 32 * t) * nch + ch], nch, s[ch][t].data());
      }
    }
    bool padded;
    uint32_t frame_bytes = sizer.Next(&padded);
    size_t start = w.bits();
    PutHeader(w, c, padded);
    long available = static_cast<long>(frame_bytes) * 8 - (c.crc ? 48 : 32);

    if (c.layer == 1) {
      // Allocation codes 1 ... 14 give code + 1 bits per sample.
      int scf[2][32];
      std::vector<Candidate> cand(nch * 32);
      for (unsigned ch = 0; ch < nch; ++ch) {
        for (unsigned sb = 0; sb < 32; ++sb) {
          double peak = 0.0;
          for (unsigned t = 0; t < 12; ++t) peak = std::max(peak, std::fabs(s[ch][t][sb]));
          scf[ch][sb] = kScale.IndexFor(peak);
          double scale = kScale.value[scf[ch][sb]];
          Candidate& k = cand[ch * 32 + sb];
          k.noise.push_back(MeanSquare(&s[ch][0][sb], 12, 32));
          k.cost.push_back(0);
          for (unsigned code = 1; code <= 14; ++code) {
            uint32_t levels = (1u << (code + 1)) - 1;
            k.noise.push_back(scale * scale / (3.0 * levels * levels));
            k.cost.push_back(12 * (code + 1) + 6);
          }
        }
      }
      available -= 4 * 32 * nch;
      Allocate(cand, available);

      size_t protected_from = w.bits();
      for (unsigned sb = 0; sb < 32; ++sb) {
        for (unsigned ch = 0; ch < nch; ++ch) w.Put(cand[ch * 32 + sb].code, 4);
      }
      size_t protected_to = w.bits();
      for (unsigned sb = 0; sb < 32; ++sb) {
        for (unsigned ch = 0; ch < nch; ++ch) {
          if (cand[ch * 32 + sb].code) w.Put(static_cast<uint32_t>(scf[ch][sb]), 6);
        }
      }
      for (unsigned t = 0; t < 12; ++t) {
        for (unsigned sb = 0; sb < 32; ++sb) {
          for (unsigned ch = 0; ch < nch; ++ch) {
            unsigned code = cand[ch * 32 + sb].code;
            if (!code) continue;
            uint32_t levels = (1u << (code + 1)) - 1;
            w.Put(Quantise(s[ch][t][sb] / kScale.value[scf[ch][sb]], levels), code + 1);
          }
        }
      }
      FinishFrame(w, c, start, protected_from, protected_to, frame_bytes);
      continue;
    }

    // Layer II: three scale factors per subband (one per 12 slots), shared
    // where they are close, as the selection information says.
    const unsigned sblimit = static_cast<unsigned>(rows.size());
    int scf[2][32][3];
    unsigned scfsi[2][32];
    std::vector<Candidate> cand(nch * sblimit);
    unsigned allocation_bits = 0;
    for (unsigned sb = 0; sb < sblimit; ++sb) allocation_bits += CodeBits(rows[sb]->size());
    for (unsigned ch = 0; ch < nch; ++ch) {
      for (unsigned sb = 0; sb < sblimit; ++sb) {
        int idx[3];
        for (unsigned part = 0; part < 3; ++part) {
          double peak = 0.0;
          for (unsigned t = 12 * part; t < 12 * part + 12; ++t) {
            peak = std::max(peak, std::fabs(s[ch][t][sb]));
          }
          idx[part] = kScale.IndexFor(peak);
        }
        // A shared scale factor is the largest of those it replaces.
        unsigned transmitted;
        if (std::max({idx[0], idx[1], idx[2]}) - std::min({idx[0], idx[1], idx[2]}) <= 1) {
          scfsi[ch][sb] = 2;
          idx[0] = idx[1] = idx[2] = std::min({idx[0], idx[1], idx[2]});
          transmitted = 1;
        } else if (std::abs(idx[0] - idx[1]) <= 1) {
          scfsi[ch][sb] = 1;
          idx[0] = idx[1] = std::min(idx[0], idx[1]);
          transmitted = 2;
        } else if (std::abs(idx[1] - idx[2]) <= 1) {
          scfsi[ch][sb] = 3;
          idx[1] = idx[2] = std::min(idx[1], idx[2]);
          transmitted = 2;
        } else {
          scfsi[ch][sb] = 0;
          transmitted = 3;
        }
        double scale2 = 0.0;
        for (unsigned part = 0; part < 3; ++part) {
          scf[ch][sb][part] = idx[part];
          scale2 += kScale.value[idx[part]] * kScale.value[idx[part]] / 3.0;
        }
        Candidate& k = cand[ch * sblimit + sb];
        k.noise.push_back(MeanSquare(&s[ch][0][sb], 36, 32));
        k.cost.push_back(0);
        for (uint32_t levels : *rows[sb]) {
          Quantiser q = QuantiserFor(levels);
          k.noise.push_back(scale2 / (3.0 * levels * levels));
          k.cost.push_back((q.grouped ? 12 * q.bits : 36 * q.bits) + 2 + 6 * transmitted);
        }
      }
    }
    available -= allocation_bits * nch;
    Allocate(cand, available);

    size_t protected_from = w.bits();
    for (unsigned sb = 0; sb < sblimit; ++sb) {
      for (unsigned ch = 0; ch < nch; ++ch) {
        w.Put(cand[ch * sblimit + sb].code, CodeBits(rows[sb]->size()));
      }
    }
    for (unsigned sb = 0; sb < sblimit; ++sb) {
      for (unsigned ch = 0; ch < nch; ++ch) {
        if (cand[ch * sblimit + sb].code) w.Put(scfsi[ch][sb], 2);
      }
    }
    size_t protected_to = w.bits();
    for (unsigned sb = 0; sb < sblimit; ++sb) {
      for (unsigned ch = 0; ch < nch; ++ch) {
        if (!cand[ch * sblimit + sb].code) continue;
        const int* idx = scf[ch][sb];
        switch (scfsi[ch][sb]) {
          case 0:
            for (unsigned part = 0; part < 3; ++part) w.Put(static_cast<uint32_t>(idx[part]), 6);
            break;
          case 1:  // the first two shared
            w.Put(static_cast<uint32_t>(idx[0]), 6);
            w.Put(static_cast<uint32_t>(idx[2]), 6);
            break;
          case 3:  // the last two shared
            w.Put(static_cast<uint32_t>(idx[0]), 6);
            w.Put(static_cast<uint32_t>(idx[1]), 6);
            break;
          case 2:
            w.Put(static_cast<uint32_t>(idx[0]), 6);
            break;
        }
      }
    }
    for (unsigned gr = 0; gr < 12; ++gr) {
      for (unsigned sb = 0; sb < sblimit; ++sb) {
        for (unsigned ch = 0; ch < nch; ++ch) {
          unsigned code = cand[ch * sblimit + sb].code;
          if (!code) continue;
          Quantiser q = QuantiserFor((*rows[sb])[code - 1]);
          double scale = kScale.value[scf[ch][sb][gr / 4]];
          uint32_t v[3];
          for (unsigned i = 0; i < 3; ++i) v[i] = Quantise(s[ch][3 * gr + i][sb] / scale, q.levels);
          if (q.grouped) {
            w.Put(v[0] + q.levels * (v[1] + q.levels * v[2]), q.bits);
          } else {
            for (uint32_t x : v) w.Put(x, q.bits);
          }
        }
      }
    }
    FinishFrame(w, c, start, protected_from, protected_to, frame_bytes);
  }
  return std::move(w.bytes());
}

}  // namespace testenc
