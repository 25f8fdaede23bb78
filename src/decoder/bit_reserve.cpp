#include "bit_reserve.h"

#include <cstring>

namespace sonidec {

uint8_t* Bit_Reserve::append(unsigned n) {
  if (n > kMaxAppend) n = kMaxAppend;
  if (size_ + n > kCapacity) {
    // Only the last kHistory bytes can still be referred to by a later frame.
    std::memmove(store_, store_ + size_ - kHistory, kHistory);
    size_ = kHistory;
  }
  uint8_t* at = store_ + size_;
  size_ += n;
  std::memset(store_ + size_, 0, kSlack);
  return at;
}

}  // namespace sonidec
