// Header: parses each frame header, derives the frame size and the Layer I/II
// subband count, and keeps the CRC of protected frames. FrameInfo describes a
// header word on its own, for the frame search and the stream index.
#ifndef SONIDEC_HEADER_H
#define SONIDEC_HEADER_H

#include <cstdint>
#include <memory>

#include "crc.h"

namespace sonidec {

class Ibitstream;

// What a header word says about its frame, without reading the frame.
struct FrameInfo {
  uint32_t layer = 0;            // 1, 2 or 3
  uint32_t version = 1;          // Header::Version
  uint32_t frequency_index = 0;  // 0-2
  uint32_t bitrate_index = 0;    // 0 free format, 1-14
  uint32_t padding = 0;          // 0 or 1
  bool single_channel = false;
  uint32_t frequency = 0;  // Hz
  uint32_t samples = 0;    // per channel: 384, 576 or 1152
  uint32_t bitrate = 0;    // bits per second from the table, 0 for free format
  // Whole frame in bytes, header included, from the bit-rate table; for a free-format
  // header, from the free-format size given to describe (0 when none is known).
  uint32_t bytes = 0;

  // False for a word that cannot start a frame: no 12 sync bits (11 for MPEG-2.5),
  // the reserved version, layer, bit rate or frequency, or MPEG-2.5 other than Layer III.
  static bool describe(uint32_t word, uint32_t free_format_bytes, FrameInfo* info);
  double ms() const { return frequency ? 1000.0 * samples / frequency : 0.0; }
  // Bytes that the padding bit adds: one Layer I slot of 4 bytes, else 1.
  uint32_t slot_bytes() const { return layer == 1 ? 4 : 1; }
};

class Header {
 public:
  enum Mode : uint32_t { stereo = 0, joint_stereo = 1, dual_channel = 2, single_channel = 3 };
  // MPEG-2.5 (8, 11.025, 12 kHz) decodes as the MPEG-2 low frequencies do.
  enum Version : uint32_t { mpeg2_lsf = 0, mpeg1 = 1, mpeg25 = 2 };

  // Reads the next frame header and the frame body. crc receives the frame's Crc16
  // (already fed the header's low 16 bits) when the frame is protected, else null.
  // False when no further valid header can be read.
  bool read_header(Ibitstream* stream, Crc16** crc);

  uint32_t layer() const { return layer_; }  // 1, 2 or 3
  // Version: mpeg2_lsf for both low-frequency families; is_mpeg25() tells them apart.
  uint32_t version() const { return version_ == mpeg1 ? mpeg1 : mpeg2_lsf; }
  bool is_mpeg25() const { return version_ == mpeg25; }
  uint32_t mode() const { return mode_; }                          // Mode
  uint32_t mode_extension() const { return mode_extension_; }      // 0-3
  uint32_t sample_frequency() const { return sample_frequency_; }  // index 0-2
  // Layer III scale-factor band table: 0-2 22.05/24/16 kHz, 3-5 44.1/48/32 kHz,
  // 6-8 11.025/12/8 kHz.
  uint32_t band_table() const {
    return sample_frequency_ + (version_ == mpeg1 ? 3 : version_ == mpeg25 ? 6 : 0);
  }
  uint32_t bitrate_index() const { return bitrate_index_; }  // 0 free format, 1-14
  bool checksums() const { return protection_bit_ == 0; }    // a CRC word follows
  uint32_t padding() const { return padding_bit_; }          // 0 or 1
  bool copyright() const { return copyright_; }
  bool original() const { return original_; }
  uint16_t checkword() const { return checkword_; }  // CRC word read from the frame
  uint32_t number_of_subbands() const { return number_of_subbands_; }  // Layers I and II
  uint32_t intensity_stereo_bound() const { return intensity_stereo_bound_; }
  uint32_t frame_size() const { return frame_size_; }  // bytes after the 4-byte header
  uint32_t slots() const { return slots_; }            // Layer III main data bytes

  uint32_t frequency() const;  // Hz
  // Bits per second; for a free-format frame, computed from its size.
  uint32_t bitrate() const;
  uint32_t samples_per_frame() const;  // 384, 576 or 1152 per channel
  // Frame duration in ms, from the true number of samples per frame and the frequency.
  float ms_per_frame() const;

 private:
  uint32_t layer_ = 0;
  uint32_t protection_bit_ = 1;
  uint32_t bitrate_index_ = 0;
  uint32_t padding_bit_ = 0;
  uint32_t mode_extension_ = 0;
  uint32_t version_ = 1;
  uint32_t mode_ = 0;
  uint32_t sample_frequency_ = 0;
  uint32_t number_of_subbands_ = 0;
  uint32_t intensity_stereo_bound_ = 0;
  bool copyright_ = false;
  bool original_ = false;
  std::unique_ptr<Crc16> crc_;  // created at the first protected frame
  uint16_t checkword_ = 0;
  uint32_t frame_size_ = 0;
  uint32_t slots_ = 0;
};

}  // namespace sonidec

#endif  // SONIDEC_HEADER_H
