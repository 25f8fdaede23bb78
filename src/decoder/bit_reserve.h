// Bit_Reserve: the Layer III main-data store (bit reservoir). Each frame's main
// data is appended; a frame's main data begins main_data_begin bytes before its
// own, so the store keeps at least the 511 bytes before the newest frame. The held
// bytes are contiguous, followed by zeros, so readers may look a little past the
// end without leaving the store. Used only by the decoding thread.
#ifndef SONIDEC_BIT_RESERVE_H
#define SONIDEC_BIT_RESERVE_H

#include <cstdint>

namespace sonidec {

class Bit_Reserve {
 public:
  static constexpr unsigned kHistory = 511;    // largest main_data_begin
  static constexpr unsigned kCapacity = 4096;  // bytes held at most
  static constexpr unsigned kMaxAppend = kCapacity - kHistory;
  static constexpr unsigned kSlack = 64;  // zeros kept after the held bytes

  // Makes room for n more bytes (n is limited to kMaxAppend) at the end and returns
  // where the caller writes exactly that many; older bytes may move, but the
  // kHistory bytes before the new ones stay. The slack after them is zeroed.
  uint8_t* append(unsigned n);
  // Number of bytes held (valid data), ending with the last appended ones.
  unsigned size() const { return size_; }
  // The held bytes; size() + kSlack bytes may be read.
  const uint8_t* data() const { return store_; }
  // Forgets everything (after a reposition).
  void clear() { size_ = 0; }

 private:
  uint8_t store_[kCapacity + kSlack] = {};
  unsigned size_ = 0;  // bytes held
};

}  // namespace sonidec

#endif  // SONIDEC_BIT_RESERVE_H
