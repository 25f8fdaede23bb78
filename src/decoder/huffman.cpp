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

struct Lookups {
  Lookup tables[kHuffmanTables];
  std::vector<uint32_t> storage[kHuffmanTables];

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

}  // namespace

unsigned huffman_decode(const uint8_t* data, uint32_t pos, uint32_t end,
                        const HuffmanRegions& regions, float values[576]) {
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
    const unsigned linbits = t.linbits;
    for (; line < stop; line += 2) {
      if (pos > end) return line;  // corrupt: the pairs ran past this channel's data
      uint64_t w = peek64(data, pos);
      uint32_t e = lookup(t, w);
      unsigned len = e & 0xFF;
      w <<= len;
      pos += len;
      unsigned x = (e >> 12) & 15, y = (e >> 8) & 15;
      float fx = 0.0f, fy = 0.0f;
      if (linbits != 0 && x == 15) {
        x += static_cast<unsigned>(w >> (64 - linbits));
        w <<= linbits;
        pos += linbits;
      }
      if (x != 0) {
        fx = (w >> 63) ? -pow43[x] : pow43[x];
        w <<= 1;
        ++pos;
      }
      if (linbits != 0 && y == 15) {
        y += static_cast<unsigned>(w >> (64 - linbits));
        w <<= linbits;
        pos += linbits;
      }
      if (y != 0) {
        fy = (w >> 63) ? -pow43[y] : pow43[y];
        ++pos;
      }
      values[line] = fx;
      values[line + 1] = fy;
    }
  }

  const Lookup& q = all.tables[32 + (regions.count1_table & 1)];
  while (line + 4 <= 576 && pos < end) {
    uint64_t w = peek64(data, pos);
    uint32_t e = q.entries[w >> (64 - q.root_bits)];
    unsigned len = e & 0xFF;
    unsigned v = (e >> 8) & 15;
    w <<= len;
    uint32_t p = pos + len;
    float quad[4];
    for (unsigned i = 0; i < 4; ++i) {
      float one = 0.0f;
      if ((v >> (3 - i)) & 1) {
        one = (w >> 63) ? -1.0f : 1.0f;
        w <<= 1;
        ++p;
      }
      quad[i] = one;
    }
    if (p > end) break;  // the last quadruple ran past the end: not part of the data
    for (unsigned i = 0; i < 4; ++i) values[line + i] = quad[i];
    line += 4;
    pos = p;
  }
  return line;
}

}  // namespace sonidec
