// Huffman decoding of Layer III spectral values: the 32 big-value pair tables and
// the two count1 quadruple tables of ISO/IEC 11172-3 Annex B. The code lists are
// library data (huffman_tables.cpp); they become lookup tables on first use, once
// per process (thread safe). Decoding reads a byte buffer MSB first and never
// writes past line 575.
#ifndef SONIDEC_HUFFMAN_H
#define SONIDEC_HUFFMAN_H

#include <cstdint>

namespace sonidec {

// One code table as the standard lists it.
struct HuffmanCodeTable {
  unsigned xlen;           // values per dimension; 0 for a table that codes nothing
  unsigned ylen;           // 16 for the count1 tables (one dimension of 16 values)
  unsigned linbits;        // extension bits for a value of 15
  const uint16_t* codes;   // code of (x, y) at x * ylen + y, right aligned
  const uint8_t* lengths;  // its length in bits
};

constexpr unsigned kHuffmanTables = 34;  // 0-31 big values, 32 and 33 count1

// Code table n (0-33). Tables 0, 4 and 14 code nothing.
const HuffmanCodeTable& huffman_code_table(unsigned n);

// Where one granule's spectral values change tables (all in lines, even).
struct HuffmanRegions {
  unsigned big_values_end;  // 2 x big_values, at most 576
  unsigned region1_start;   // clamped to big_values_end by the decoder
  unsigned region2_start;
  unsigned table_select[3];  // 0-31 per region
  unsigned count1_table;     // 0 (table 32) or 1 (table 33)
};

// Decodes one granule and channel from bit position to bit end of data (bits past
// end must be readable: the buffer holds at least 16 bytes after end/8). Big-value
// pairs stop early when they pass end; a count1 quadruple that passes end is
// discarded. Each decoded value v is stored as sign(v) |v|^(4/3), ready for the
// band scale factors. Returns the number of lines written; lines from there to
// 575 are not written. exact, when given, tells whether the data fits where end
// says: false when the big-value pairs ran past it. (A count1 quadruple that would
// pass the end is no fault, the standard discards it; nor are bits left over once
// all 576 lines are filled, which encoders write as stuffing.)
unsigned huffman_decode(const uint8_t* data, uint32_t position, uint32_t end,
                        const HuffmanRegions& regions, float lines[576], bool* exact = nullptr);

}  // namespace sonidec

#endif  // SONIDEC_HUFFMAN_H
