// Header: parses each frame header, derives the frame size and the Layer I/II
// subband count, keeps the CRC of protected frames, and does the bookkeeping for
// stream length and repositioning.
#ifndef SONIDEC_HEADER_H
#define SONIDEC_HEADER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "crc.h"

namespace sonidec {

class Ibitstream;

class Header {
 public:
  enum Mode : uint32_t { stereo = 0, joint_stereo = 1, dual_channel = 2, single_channel = 3 };
  enum Version : uint32_t { mpeg2_lsf = 0, mpeg1 = 1 };

  // Reads the next frame header and the frame body. crc receives the frame's Crc16
  // (already fed the header's low 16 bits) when the frame is protected, else null.
  // False when no further valid header can be read.
  bool read_header(Ibitstream* stream, Crc16** crc);

  uint32_t layer() const { return layer_; }                        // 1, 2 or 3
  uint32_t version() const { return version_; }                    // Version
  uint32_t mode() const { return mode_; }                          // Mode
  uint32_t mode_extension() const { return mode_extension_; }      // 0-3
  uint32_t sample_frequency() const { return sample_frequency_; }  // index 0-2
  uint32_t bitrate_index() const { return bitrate_index_; }        // 1-14
  bool checksums() const { return protection_bit_ == 0; }          // a CRC word follows
  uint32_t padding() const { return padding_bit_; }                // 0 or 1
  bool copyright() const { return copyright_; }
  bool original() const { return original_; }
  uint16_t checkword() const { return checkword_; }  // CRC word read from the frame
  uint32_t number_of_subbands() const { return number_of_subbands_; }  // Layers I and II
  uint32_t intensity_stereo_bound() const { return intensity_stereo_bound_; }
  uint32_t frame_size() const { return frame_size_; }  // bytes after the 4-byte header
  uint32_t slots() const { return slots_; }            // Layer III main data bytes

  uint32_t frequency() const;          // Hz
  uint32_t bitrate() const;            // bits per second
  uint32_t samples_per_frame() const;  // 384, 576 or 1152 per channel
  // Frame duration in ms, from the true number of samples per frame and the frequency.
  float ms_per_frame() const;
  // Number of frames estimated from the stream size and the current frame size.
  uint32_t max_number_of_frames(Ibitstream* stream) const;
  float total_ms(Ibitstream* stream) const;
  // Positions the stream so that the next read_header delivers frame k.
  bool reposition(Ibitstream* stream, uint32_t frame);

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
  bool first_header_read_ = false;
  std::unique_ptr<Crc16> crc_;           // created at the first protected frame
  std::vector<uint32_t> padding_table_;  // padded frames among 0..n (44.1 / 22.05 kHz)
  uint16_t checkword_ = 0;
  uint32_t frame_size_ = 0;
  uint32_t slots_ = 0;
};

}  // namespace sonidec

#endif  // SONIDEC_HEADER_H
