// Huffman decoding through two-level lookup tables: the first kRootBits of the
// stream index a root table; a longer code's root entry points at a subtable that
// the following bits index. One 64-bit peek covers a whole pair with its linbits
// and sign bits (at most 47 bits), so the inner loop does one load per pair.
#include "huffman.h"

#include <cstring>
#include <vector>

#include "layer3_tables.h"

namespace sonidec {
namespace {

constexpr unsigned kRootBits = 8;
constexpr uint32_t kSubtable = 0x80000000u;  // entry points at a subtable

// Leaf: bits 0-7 code length, bits 8-15 the value (x * 16 + y, or the quadruple).
// Subtable: kSubtable | index bits << 24 | offset.
struct Lookup {
  const uint32_t* entries = nullptr;  // null: the table codes nothing
  unsigned root_bits = 0;
  unsigned linbits = 0;
};

std::vector<uint32_t> build_entries(const HuffmanCodeTable& t, unsigned root) {
  const unsigned count = t.xlen * t.ylen;
  // Lookups that no code reaches (there are none in a complete table) consume the
  // bits looked at and give 0, so a bad stream cannot stall the decoder.
  std::vector<uint32_t> entries(1u << root, root);
  std::vector<unsigned> sub_bits(1u << root, 0);
  for (unsigned i = 0; i < count; ++i) {
    unsigned len = t.lengths[i];
    if (len > root) {
      unsigned prefix = t.codes[i] >> (len - root);
      if (len - root > sub_bits[prefix]) sub_bits[prefix] = len - root;
    }
  }
  // Room for the subtables at once: growing the vector step by step would leave it
  // with up to twice the memory it needs.
  size_t total = entries.size();
  for (unsigned bits : sub_bits)
    if (bits != 0) total += size_t{1} << bits;
  entries.reserve(total);
  for (unsigned prefix = 0; prefix < (1u << root); ++prefix) {
    if (sub_bits[prefix] == 0) continue;
    uint32_t offset = static_cast<uint32_t>(entries.size());
    entries.resize(offset + (1u << sub_bits[prefix]), root + sub_bits[prefix]);
    entries[prefix] = kSubtable | (sub_bits[prefix] << 24) | offset;
  }
  for (unsigned i = 0; i < count; ++i) {
    unsigned len = t.lengths[i], code = t.codes[i];
    unsigned x = i / t.ylen, y = i % t.ylen;
    uint32_t leaf = len | ((x * 16 + y) << 8);
    if (len <= root) {
      unsigned base = code << (root - len);
      for (unsigned j = 0; j < (1u << (root - len)); ++j) entries[base + j] = leaf;
    } else {
      unsigned prefix = code >> (len - root), rest = len - root;
      unsigned bits = sub_bits[prefix];
      uint32_t offset = entries[prefix] & 0xFFFFFF;
      unsigned base = (code & ((1u << rest) - 1)) << (bits - rest);
      for (unsigned j = 0; j < (1u << (bits - rest)); ++j) entries[offset + base + j] = leaf;
    }
  }
  return entries;
}

// Count1 quadruples by the next kQuadBits bits (code and up to four sign bits):
// bits 0-3 the bits used, bits 4-10 the row of quad_values that holds v, w, x, y,
// so that the four lines are stored by one 16-byte copy.
constexpr unsigned kQuadBits = 10;
constexpr unsigned kQuadPatterns = 81;  // each of v, w, x, y is 0, +1 or -1

struct Lookups {
  Lookup tables[kHuffmanTables];
  std::vector<uint32_t> storage[kHuffmanTables];
  uint16_t quads[2][1u << kQuadBits];
  // Row sum(digit_i 3^i) holds value i = 0, +1, -1 for digit_i = 0, 1, 2.
  float quad_values[kQuadPatterns][4];

  Lookups() {
    for (unsigned n = 0; n < kHuffmanTables; ++n) {
      const HuffmanCodeTable& t = huffman_code_table(n);
      if (t.codes == nullptr) continue;
      unsigned max_len = 0;
      for (unsigned i = 0; i < t.xlen * t.ylen; ++i)
        if (t.lengths[i] > max_len) max_len = t.lengths[i];
      unsigned root = max_len < kRootBits ? max_len : kRootBits;
      // Tables 17-23 and 25-31 reuse the entries of the table before them.
      if (n > 0 && huffman_code_table(n - 1).codes == t.codes) {
        tables[n] = tables[n - 1];
      } else {
        storage[n] = build_entries(t, root);
        tables[n].entries = storage[n].data();
        tables[n].root_bits = root;
      }
      tables[n].linbits = t.linbits;
    }
    for (unsigned row = 0; row < kQuadPatterns; ++row) {
      static const float kDigit[3] = {0.0f, 1.0f, -1.0f};
      for (unsigned i = 0, rest = row; i < 4; ++i, rest /= 3)
        quad_values[row][i] = kDigit[rest % 3];
    }
    for (unsigned table = 0; table < 2; ++table) {
      const Lookup& q = tables[32 + table];
      for (unsigned index = 0; index < (1u << kQuadBits); ++index) {
        uint32_t e = q.entries[index >> (kQuadBits - q.root_bits)];
        unsigned used = e & 0xFF, v = (e >> 8) & 15;
        unsigned row = 0;
        for (unsigned i = 0, power = 1; i < 4; ++i, power *= 3) {
          if (!((v >> (3 - i)) & 1)) continue;
          bool negative = (index >> (kQuadBits - 1 - used)) & 1;
          ++used;
          row += (negative ? 2 : 1) * power;
        }
        quads[table][index] = static_cast<uint16_t>(row << 4 | used);
      }
    }
  }
};

const Lookups& lookups() {
  static const Lookups instance;
  return instance;
}

// The 64 bits from bit position pos on, MSB first; at least 57 of them are valid.
inline uint64_t peek64(const uint8_t* data, uint32_t pos) {
  uint64_t w;
  std::memcpy(&w, data + (pos >> 3), 8);
  return __builtin_bswap64(w) << (pos & 7);
}

inline uint32_t lookup(const Lookup& t, uint64_t w) {
  uint32_t e = t.entries[w >> (64 - t.root_bits)];
  if (e & kSubtable) {
    unsigned bits = (e >> 24) & 31;
    e = t.entries[(e & 0xFFFFFF) + ((w << t.root_bits) >> (64 - bits))];
  }
  return e;
}

// sign(v) |v|^(4/3) for a magnitude, its power and the sign bit at the top of w,
// which is consumed when the value is not zero.
inline float signed_power(float power, unsigned magnitude, uint64_t& w, uint32_t& pos) {
  uint32_t nonzero = magnitude != 0;
  uint32_t bits;
  std::memcpy(&bits, &power, sizeof bits);
  bits |= (static_cast<uint32_t>(w >> 63) & nonzero) << 31;
  w <<= nonzero;
  pos += nonzero;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// |v|^(4/3): from the table, or computed for the rare magnitudes above it, which
// only values with linbits reach.
template <bool kLinbits>
inline float power_of(const float* pow43, unsigned magnitude) {
  if (kLinbits && __builtin_expect(magnitude >= kPow43Table, 0)) return power43_computed(magnitude);
  return pow43[magnitude];
}

// Big-value pairs from line to stop; returns the line reached (short of stop when
// the data ran out).
template <bool kLinbits>
unsigned decode_pairs(const Lookup& t, const uint8_t* data, uint32_t& pos, uint32_t end,
                      unsigned line, unsigned stop, float* values, const float* pow43) {
  const unsigned linbits = t.linbits;
  // w caches the bits from pos on, up to bit position cache_end, and is refilled
  // only when a pair might not fit in what is left (19 code bits, and with linbits
  // 2 x 13 extension bits, and two sign bits). Each code then costs a shift, a table
  // load and a shift on its critical path, instead of a fresh load and byte swap.
  constexpr uint32_t kPairBits = kLinbits ? 47 : 21;
  uint64_t w = peek64(data, pos);
  uint32_t cache_end = (pos & ~7u) + 64;
  for (; line < stop; line += 2) {
    if (pos > end) return line;
    if (pos + kPairBits > cache_end) {
      w = peek64(data, pos);
      cache_end = (pos & ~7u) + 64;
    }
    uint32_t e = lookup(t, w);
    unsigned len = e & 0xFF;
    w <<= len;
    pos += len;
    unsigned x = (e >> 12) & 15, y = (e >> 8) & 15;
    if (kLinbits && x == 15) {
      x += static_cast<unsigned>(w >> (64 - linbits));
      w <<= linbits;
      pos += linbits;
    }
    values[line] = signed_power(power_of<kLinbits>(pow43, x), x, w, pos);
    if (kLinbits && y == 15) {
      y += static_cast<unsigned>(w >> (64 - linbits));
      w <<= linbits;
      pos += linbits;
    }
    values[line + 1] = signed_power(power_of<kLinbits>(pow43, y), y, w, pos);
  }
  return line;
}

}  // namespace

unsigned huffman_decode(const uint8_t* data, uint32_t pos, uint32_t end,
                        const HuffmanRegions& regions, float values[576], bool* exact) {
  if (exact != nullptr) *exact = false;
  const Lookups& all = lookups();
  const float* pow43 = layer3_tables().pow43;
  unsigned big_end = regions.big_values_end < 576 ? regions.big_values_end & ~1u : 576;
  unsigned r1 = regions.region1_start < big_end ? regions.region1_start & ~1u : big_end;
  unsigned r2 = regions.region2_start < big_end ? regions.region2_start & ~1u : big_end;
  if (r2 < r1) r2 = r1;
  const unsigned stops[3] = {r1, r2, big_end};

  unsigned line = 0;
  for (unsigned r = 0; r < 3; ++r) {
    const Lookup& t = all.tables[regions.table_select[r] & 31];
    const unsigned stop = stops[r];
    if (t.entries == nullptr) {
      for (; line < stop; ++line) values[line] = 0.0f;
      continue;
    }
    line = t.linbits ? decode_pairs<true>(t, data, pos, end, line, stop, values, pow43)
                     : decode_pairs<false>(t, data, pos, end, line, stop, values, pow43);
    if (line < stop) return line;  // corrupt: the pairs ran past this channel's data
  }
  if (pos > end) return line;  // so did the last pair

  const uint16_t* quads = all.quads[regions.count1_table & 1];
  // The same bit cache as for the pairs (a quadruple takes at most 10 bits).
  uint64_t w = peek64(data, pos);
  uint32_t cache_end = (pos & ~7u) + 64;
  while (line + 4 <= 576 && pos < end) {
    if (pos + kQuadBits > cache_end) {
      w = peek64(data, pos);
      cache_end = (pos & ~7u) + 64;
    }
    uint32_t e = quads[w >> (64 - kQuadBits)];
    const unsigned used = e & 15;
    if (pos + used > end) break;  // the last quadruple ran past the end: not part of the data
    std::memcpy(values + line, all.quad_values[e >> 4], sizeof all.quad_values[0]);
    line += 4;
    pos += used;
    w <<= used;
  }
  // Data left over once every line is filled is stuffing, which encoders may write.
  if (exact != nullptr) *exact = true;
  return line;
}

}  // namespace sonidec
