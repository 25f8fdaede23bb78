// The Huffman code tables and the lookup decoder: every table complete and
// prefix-free with the standard's shape, every code of every table decoded back
// (with linbits and signs), count1 quadruples in line order, and the decoder
// staying inside its data and its 576 lines.
#include "huffman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "layer3_tables.h"

namespace {

using sonidec::huffman_code_table;
using sonidec::HuffmanCodeTable;
using sonidec::HuffmanRegions;

class BitWriter {
 public:
  void put(uint32_t value, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
      ++bits_;
    }
  }
  uint32_t bits() const { return bits_; }
  // The bytes with the readable slack the decoder may look into.
  std::vector<uint8_t> padded() const {
    std::vector<uint8_t> out = bytes_;
    out.resize(out.size() + 64, 0);
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t bits_ = 0;
};

float Expected(int32_t v) {
  float m = sonidec::power43(v < 0 ? -v : v);
  return v < 0 ? -m : m;
}

// Writes one big-value pair as the standard codes it.
void PutPair(BitWriter& w, const HuffmanCodeTable& t, int32_t x, int32_t y) {
  unsigned ax = static_cast<unsigned>(std::abs(x)), ay = static_cast<unsigned>(std::abs(y));
  unsigned cx = std::min(ax, 15u), cy = std::min(ay, 15u);
  unsigned index = cx * t.ylen + cy;
  w.put(t.codes[index], t.lengths[index]);
  if (t.linbits && cx == 15) w.put(ax - 15, t.linbits);
  if (ax) w.put(x < 0, 1);
  if (t.linbits && cy == 15) w.put(ay - 15, t.linbits);
  if (ay) w.put(y < 0, 1);
}

HuffmanRegions OneTable(unsigned table, unsigned lines, unsigned count1 = 0) {
  HuffmanRegions r{};
  r.big_values_end = lines;
  r.region1_start = r.region2_start = 576;
  r.table_select[0] = r.table_select[1] = r.table_select[2] = table;
  r.count1_table = count1;
  return r;
}

TEST(HuffmanTables, ShapesMatchTheStandard) {
  struct Shape {
    unsigned table, xlen, linbits;
  };
  const Shape shapes[] = {
      {0, 0, 0},   {1, 2, 0},    {2, 3, 0},    {3, 3, 0},   {4, 0, 0},   {5, 4, 0},   {6, 4, 0},
      {7, 6, 0},   {8, 6, 0},    {9, 6, 0},    {10, 8, 0},  {11, 8, 0},  {12, 8, 0},  {13, 16, 0},
      {14, 0, 0},  {15, 16, 0},  {16, 16, 1},  {17, 16, 2}, {18, 16, 3}, {19, 16, 4}, {20, 16, 6},
      {21, 16, 8}, {22, 16, 10}, {23, 16, 13}, {24, 16, 4}, {25, 16, 5}, {26, 16, 6}, {27, 16, 7},
      {28, 16, 8}, {29, 16, 9},  {30, 16, 11}, {31, 16, 13}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.table);
    const HuffmanCodeTable& t = huffman_code_table(s.table);
    EXPECT_EQ(t.xlen, s.xlen);
    EXPECT_EQ(t.ylen, s.xlen);
    EXPECT_EQ(t.linbits, s.linbits);
    EXPECT_EQ(t.codes == nullptr, s.xlen == 0);
  }
  for (unsigned n = 17; n < 24; ++n)
    EXPECT_EQ(huffman_code_table(n).codes, huffman_code_table(16).codes);
  for (unsigned n = 25; n < 32; ++n)
    EXPECT_EQ(huffman_code_table(n).codes, huffman_code_table(24).codes);
  for (unsigned n : {32u, 33u}) {
    EXPECT_EQ(huffman_code_table(n).xlen, 1u);
    EXPECT_EQ(huffman_code_table(n).ylen, 16u);
  }
}

TEST(HuffmanTables, EveryCodeSetIsCompleteAndPrefixFree) {
  for (unsigned n = 0; n < sonidec::kHuffmanTables; ++n) {
    const HuffmanCodeTable& t = huffman_code_table(n);
    if (t.codes == nullptr) continue;
    SCOPED_TRACE(n);
    const unsigned count = t.xlen * t.ylen;
    // Kraft sum in units of 2^-32: exactly 1 for a complete code.
    uint64_t kraft = 0;
    std::vector<std::string> words;
    for (unsigned i = 0; i < count; ++i) {
      unsigned len = t.lengths[i];
      ASSERT_GE(len, 1u);
      ASSERT_LE(len, 19u);
      ASSERT_LT(t.codes[i], 1u << len);
      kraft += uint64_t{1} << (32 - len);
      std::string word;
      for (unsigned b = len; b-- > 0;) word += ((t.codes[i] >> b) & 1) ? '1' : '0';
      words.push_back(word);
    }
    EXPECT_EQ(kraft, uint64_t{1} << 32);
    std::sort(words.begin(), words.end());
    for (size_t i = 1; i < words.size(); ++i)
      EXPECT_NE(words[i].rfind(words[i - 1], 0), 0u) << words[i - 1] << " prefixes " << words[i];
  }
}

// Every (x, y) of every big-value table, in both signs and with extended values
// where the table has linbits, decodes back to its value.
TEST(HuffmanDecode, EveryPairOfEveryTableRoundTrips) {
  std::mt19937 random(7);
  for (unsigned n = 1; n < 32; ++n) {
    const HuffmanCodeTable& t = huffman_code_table(n);
    if (t.codes == nullptr) continue;
    SCOPED_TRACE(n);
    std::vector<int32_t> expected;
    for (unsigned x = 0; x < t.xlen; ++x) {
      for (unsigned y = 0; y < t.ylen; ++y) {
        int32_t vx = static_cast<int32_t>(x), vy = static_cast<int32_t>(y);
        if (t.linbits && x == 15) vx += static_cast<int32_t>(random() % (1u << t.linbits));
        if (t.linbits && y == 15) vy = 15 + static_cast<int32_t>((1u << t.linbits) - 1);  // largest
        if (random() & 1) vx = -vx;
        if (random() & 1) vy = -vy;
        expected.push_back(vx);
        expected.push_back(vy);
      }
    }
    // At most 288 pairs per granule: decode in chunks of 128 pairs.
    for (size_t begin = 0; begin < expected.size(); begin += 256) {
      size_t end = std::min(expected.size(), begin + 256);
      BitWriter w;
      for (size_t i = begin; i < end; i += 2) PutPair(w, t, expected[i], expected[i + 1]);
      std::vector<uint8_t> data = w.padded();
      float lines[576];
      unsigned got = sonidec::huffman_decode(
          data.data(), 0, w.bits(), OneTable(n, static_cast<unsigned>(end - begin)), lines);
      ASSERT_GE(got, end - begin);
      for (size_t i = begin; i < end; ++i) ASSERT_EQ(lines[i - begin], Expected(expected[i])) << i;
    }
  }
}

TEST(HuffmanDecode, QuadruplesAreStoredVWXYInLineOrder) {
  for (unsigned table : {0u, 1u}) {
    SCOPED_TRACE(table);
    const HuffmanCodeTable& t = huffman_code_table(32 + table);
    BitWriter w;
    // Every quadruple value, with alternating signs on its non-zero members.
    std::vector<int32_t> expected;
    for (unsigned v = 0; v < 16; ++v) {
      w.put(t.codes[v], t.lengths[v]);
      for (unsigned i = 0; i < 4; ++i) {
        int32_t one = (v >> (3 - i)) & 1;
        if (one) {
          bool negative = (v + i) & 1;
          w.put(negative, 1);
          one = negative ? -1 : 1;
        }
        expected.push_back(one);
      }
    }
    std::vector<uint8_t> data = w.padded();
    float lines[576];
    unsigned got = sonidec::huffman_decode(data.data(), 0, w.bits(), OneTable(0, 0, table), lines);
    ASSERT_EQ(got, 64u);
    for (unsigned i = 0; i < 64; ++i) EXPECT_EQ(lines[i], static_cast<float>(expected[i])) << i;
  }
}

TEST(HuffmanDecode, RegionsSwitchTablesAtTheirBoundaries) {
  // Region 0 (lines 0-3) with table 1, region 1 (4-7) with table 0 (no bits),
  // region 2 (8-11) with table 31 (13 linbits).
  HuffmanRegions r{};
  r.big_values_end = 12;
  r.region1_start = 4;
  r.region2_start = 8;
  r.table_select[0] = 1;
  r.table_select[1] = 0;
  r.table_select[2] = 31;
  BitWriter w;
  PutPair(w, huffman_code_table(1), 1, -1);
  PutPair(w, huffman_code_table(1), 0, 1);
  PutPair(w, huffman_code_table(31), 3000, -2);
  PutPair(w, huffman_code_table(31), -15, 14);
  std::vector<uint8_t> data = w.padded();
  float lines[576];
  ASSERT_EQ(sonidec::huffman_decode(data.data(), 0, w.bits(), r, lines), 12u);
  const int32_t expected[12] = {1, -1, 0, 1, 0, 0, 0, 0, 3000, -2, -15, 14};
  for (unsigned i = 0; i < 12; ++i) EXPECT_EQ(lines[i], Expected(expected[i])) << i;
}

TEST(HuffmanDecode, StaysWithinItsDataAndLines) {
  float lines[576 + 8];
  const float guard = 12345.0f;
  std::fill(std::begin(lines), std::end(lines), guard);
  // All-ones data: table 1's longest codes and count1 quadruples of -1 forever.
  std::vector<uint8_t> ones(300, 0xFF);
  ones.resize(ones.size() + 64, 0);

  // Count1 after 572 big-value lines: one more quadruple fits, then stop at 576.
  unsigned got = sonidec::huffman_decode(ones.data(), 0, 300 * 8, OneTable(1, 572), lines);
  EXPECT_LE(got, 576u);
  for (unsigned i = 576; i < 584; ++i) EXPECT_EQ(lines[i], guard);

  // Big values beyond 576 are capped at 576.
  got = sonidec::huffman_decode(ones.data(), 0, 300 * 8, OneTable(24, 1000), lines);
  EXPECT_LE(got, 576u);
  for (unsigned i = 576; i < 584; ++i) EXPECT_EQ(lines[i], guard);

  // Pairs stop once they pass the end; a quadruple that passes it is dropped.
  got = sonidec::huffman_decode(ones.data(), 0, 20, OneTable(1, 400), lines);
  EXPECT_LT(got, 400u);
  BitWriter w;
  w.put(huffman_code_table(32).codes[15], huffman_code_table(32).lengths[15]);
  w.put(0, 4);  // four sign bits: a complete quadruple of 6 + 4 bits
  std::vector<uint8_t> quad = w.padded();
  EXPECT_EQ(sonidec::huffman_decode(quad.data(), 0, w.bits(), OneTable(0, 0), lines), 4u);
  EXPECT_EQ(sonidec::huffman_decode(quad.data(), 0, w.bits() - 1, OneTable(0, 0), lines), 0u);
}

}  // namespace
