// The CRC of ISO/IEC 11172-3 protected frames (x^16 + x^15 + x^2 + 1, start 0xFFFF).
#ifndef SONIDEC_CRC_H
#define SONIDEC_CRC_H

#include <cstdint>

namespace sonidec {

class Crc16 {
 public:
  // Feeds the n low bits of value, most significant first.
  void add_bits(uint32_t value, unsigned n);
  // Returns the register and sets it back to 0xFFFF.
  uint16_t checksum();

 private:
  uint16_t crc_ = 0xFFFF;  // the shift register
};

}  // namespace sonidec

#endif  // SONIDEC_CRC_H
