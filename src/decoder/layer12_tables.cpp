#include "layer12_tables.h"

#include <array>
#include <cstddef>

namespace sonidec {

namespace {

constexpr double kTwoToMinusThird[3] = {1.0, 0.79370052598409973738, 0.62996052494743658238};

constexpr std::array<float, 64> MakeScalefactors() {
  std::array<float, 64> t{};
  for (int i = 0; i < 63; ++i) {
    double v = 2.0 * kTwoToMinusThird[i % 3];
    for (int q = 0; q < i / 3; ++q) v *= 0.5;
    t[i] = static_cast<float>(v);
  }
  t[63] = 0.0f;
  return t;
}

constexpr double Power2(int e) {
  double v = 1.0;
  for (; e > 0; --e) v *= 2.0;
  for (; e < 0; ++e) v *= 0.5;
  return v;
}

constexpr std::array<float, 16> MakeLayer1(bool offset) {
  std::array<float, 16> t{};
  for (int a = 1; a <= 14; ++a) {
    int n = a + 1;
    double gain = Power2(n) / (Power2(n) - 1.0);
    t[a] = static_cast<float>(offset ? gain * (Power2(1 - n) - 1.0) : gain * Power2(1 - n));
  }
  return t;
}

// Three requantised samples per code word, the first from the least significant digit.
template <int Steps>
constexpr std::array<float, Steps * Steps * Steps * 3> MakeGrouping() {
  std::array<float, Steps * Steps * Steps * 3> t{};
  for (int v = 0; v < Steps * Steps * Steps; ++v) {
    int rest = v;
    for (int s = 0; s < 3; ++s) {
      int k = rest % Steps;
      rest /= Steps;
      t[3 * v + s] = static_cast<float>(double(2 * k - (Steps - 1)) / Steps);
    }
  }
  return t;
}

constexpr auto kGroup3 = MakeGrouping<3>();
constexpr auto kGroup5 = MakeGrouping<5>();
constexpr auto kGroup9 = MakeGrouping<9>();

// Ungrouped n-bit codes: C * (s * 2^(1-n) - 1 + D) with C = 2^n / (2^n - 1), D = 2^(1-n).
constexpr QuantClass Ungrouped(int n) {
  double c = Power2(n) / (Power2(n) - 1.0);
  double d = Power2(1 - n);
  return QuantClass{static_cast<uint8_t>(n),
                    static_cast<uint16_t>(Power2(n) - 1.0),
                    nullptr,
                    0,
                    static_cast<float>(c * Power2(1 - n)),
                    static_cast<float>(c * (d - 1.0))};
}

// Classes by number: 1 = 3 steps, 2 = 5, 3 = 7, 4 = 9, 5 = 15, ... 17 = 65535.
constexpr QuantClass kClasses[18] = {
    {0, 0, nullptr, 0, 0.0f, 0.0f},
    {5, 3, kGroup3.data(), 27, 0.0f, 0.0f},
    {7, 5, kGroup5.data(), 125, 0.0f, 0.0f},
    Ungrouped(3),
    {10, 9, kGroup9.data(), 729, 0.0f, 0.0f},
    Ungrouped(4),
    Ungrouped(5),
    Ungrouped(6),
    Ungrouped(7),
    Ungrouped(8),
    Ungrouped(9),
    Ungrouped(10),
    Ungrouped(11),
    Ungrouped(12),
    Ungrouped(13),
    Ungrouped(14),
    Ungrouped(15),
    Ungrouped(16),
};

#define Q(n) &kClasses[n]
// Allocation index -> class, one row per kind of subband.
constexpr const QuantClass* kRowAb0[16] = {nullptr, Q(1),  Q(3),  Q(5),  Q(6),  Q(7),
                                           Q(8),    Q(9),  Q(10), Q(11), Q(12), Q(13),
                                           Q(14),   Q(15), Q(16), Q(17)};
constexpr const QuantClass* kRowAb1[16] = {nullptr, Q(1), Q(2),  Q(3),  Q(4),  Q(5),  Q(6),  Q(7),
                                           Q(8),    Q(9), Q(10), Q(11), Q(12), Q(13), Q(14), Q(17)};
constexpr const QuantClass* kRowAb2[8] = {nullptr, Q(1), Q(2), Q(3), Q(4), Q(5), Q(6), Q(17)};
constexpr const QuantClass* kRowAb3[4] = {nullptr, Q(1), Q(2), Q(17)};
constexpr const QuantClass* kRowCd0[16] = {nullptr, Q(1),  Q(2),  Q(4),  Q(5),  Q(6),
                                           Q(7),    Q(8),  Q(9),  Q(10), Q(11), Q(12),
                                           Q(13),   Q(14), Q(15), Q(16)};
constexpr const QuantClass* kRowLsf0[16] = {nullptr, Q(1),  Q(2),  Q(3), Q(4),  Q(5),
                                            Q(6),    Q(7),  Q(8),  Q(9), Q(10), Q(11),
                                            Q(12),   Q(13), Q(14), Q(15)};
constexpr const QuantClass* kRowCd1[8] = {nullptr, Q(1), Q(2), Q(4), Q(5), Q(6), Q(7), Q(8)};
constexpr const QuantClass* kRowLsf2[4] = {nullptr, Q(1), Q(2), Q(4)};
#undef Q

struct Span {
  int first, last;               // subbands
  int bits;                      // allocation field length
  const QuantClass* const* row;  // classes
};

template <std::size_t N>
constexpr AllocationTable MakeTable(const Span (&spans)[N]) {
  AllocationTable t{};
  for (const Span& s : spans) {
    for (int sb = s.first; sb <= s.last; ++sb) {
      t.bits[sb] = static_cast<uint8_t>(s.bits);
      t.classes[sb] = s.row;
    }
    t.sblimit = static_cast<uint8_t>(s.last + 1);
  }
  return t;
}

constexpr Span kSpansA[] = {
    {0, 2, 4, kRowAb0}, {3, 10, 4, kRowAb1}, {11, 22, 3, kRowAb2}, {23, 26, 2, kRowAb3}};
constexpr Span kSpansB[] = {
    {0, 2, 4, kRowAb0}, {3, 10, 4, kRowAb1}, {11, 22, 3, kRowAb2}, {23, 29, 2, kRowAb3}};
constexpr Span kSpansC[] = {{0, 1, 4, kRowCd0}, {2, 7, 3, kRowCd1}};
constexpr Span kSpansD[] = {{0, 1, 4, kRowCd0}, {2, 11, 3, kRowCd1}};
constexpr Span kSpansLsf[] = {{0, 3, 4, kRowLsf0}, {4, 10, 3, kRowCd1}, {11, 29, 2, kRowLsf2}};

}  // namespace

constexpr std::array<float, 64> kScalefactors = MakeScalefactors();
constexpr std::array<float, 16> kLayer1Factor = MakeLayer1(false);
constexpr std::array<float, 16> kLayer1Offset = MakeLayer1(true);

constexpr AllocationTable kAllocationTableA = MakeTable(kSpansA);
constexpr AllocationTable kAllocationTableB = MakeTable(kSpansB);
constexpr AllocationTable kAllocationTableC = MakeTable(kSpansC);
constexpr AllocationTable kAllocationTableD = MakeTable(kSpansD);
constexpr AllocationTable kAllocationTableLsf = MakeTable(kSpansLsf);

}  // namespace sonidec
