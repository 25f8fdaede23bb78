#include "crc.h"

namespace sonidec {

void Crc16::add_bits(uint32_t value, unsigned n) {
  uint32_t reg = crc_;
  for (uint32_t mask = n ? 1u << (n - 1) : 0; mask != 0; mask >>= 1) {
    bool carry = (reg & 0x8000u) != 0;
    bool data = (value & mask) != 0;
    reg <<= 1;
    if (carry != data) reg ^= 0x8005u;
  }
  crc_ = static_cast<uint16_t>(reg);
}

uint16_t Crc16::checksum() {
  uint16_t sum = crc_;
  crc_ = 0xFFFF;
  return sum;
}

}  // namespace sonidec
