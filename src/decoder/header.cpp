#include "header.h"

#include "bitstream.h"
#include "errors.h"

namespace sonidec {

namespace {

// ISO/IEC 11172-3 and ISO/IEC 13818-3 sampling frequencies by Header::Version, and
// the MPEG-2.5 extension to 11.025, 12 and 8 kHz; index 3 is reserved.
constexpr uint32_t kFrequencies[3][4] = {
    {22050, 24000, 16000, 1}, {44100, 48000, 32000, 1}, {11025, 12000, 8000, 1}};

// Bit rates in bit/s by MPEG-1 (1) or low frequencies (0), layer - 1 and bit-rate
// index (0 free format, 15 invalid).
constexpr uint32_t kBitrates[2][3][16] = {
    {{0, 32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000, 160000, 176000, 192000,
      224000, 256000, 0},
     {0, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000,
      144000, 160000, 0},
     {0, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000,
      144000, 160000, 0}},
    {{0, 32000, 64000, 96000, 128000, 160000, 192000, 224000, 256000, 288000, 320000, 352000,
      384000, 416000, 448000, 0},
     {0, 32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000,
      320000, 384000, 0},
     {0, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000,
      256000, 320000, 0}}};

// Frame durations in ms for 384 (Layer I) and 1152 samples at 44.1, 48 and 32 kHz.
constexpr float kMsPerFrame[3][3] = {
    {8.707483f, 8.0f, 12.0f}, {26.12245f, 24.0f, 36.0f}, {26.12245f, 24.0f, 36.0f}};

// Bytes per frame for one bit per second at 1 Hz: 12 x 4 for Layer I; 144 for 1152
// samples; 72 for the 576 samples of a low-frequency Layer III frame.
uint32_t BytesPerRate(uint32_t layer, uint32_t version) {
  if (layer == 1) return 48;
  return layer == 3 && version != Header::mpeg1 ? 72 : 144;
}

}  // namespace

bool FrameInfo::describe(uint32_t word, uint32_t free_format_bytes, FrameInfo* info) {
  if ((word & 0xFFE00000u) != 0xFFE00000u) return false;
  const uint32_t version_bits = (word >> 19) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const uint32_t layer_bits = (word >> 17) & 3;
  FrameInfo f;
  f.bitrate_index = (word >> 12) & 15;
  f.frequency_index = (word >> 10) & 3;
  if (version_bits == 1 || layer_bits == 0 || f.bitrate_index == 15 || f.frequency_index == 3)
    return false;
  f.version = version_bits == 3   ? Header::mpeg1
              : version_bits == 2 ? Header::mpeg2_lsf
                                  : Header::mpeg25;
  f.layer = 4 - layer_bits;
  if (f.version == Header::mpeg25 && f.layer != 3) return false;
  f.padding = (word >> 9) & 1;
  f.single_channel = ((word >> 6) & 3) == 3;
  f.frequency = kFrequencies[f.version][f.frequency_index];
  f.samples = f.layer == 1 ? 384 : (f.layer == 3 && f.version != Header::mpeg1) ? 576 : 1152;
  if (f.bitrate_index == 0) {
    f.bytes = free_format_bytes ? free_format_bytes + f.padding * f.slot_bytes() : 0;
  } else {
    const uint32_t rate = kBitrates[f.version == Header::mpeg1][f.layer - 1][f.bitrate_index];
    f.bitrate = rate;
    if (f.layer == 1) {
      f.bytes = (12 * rate / f.frequency + f.padding) * 4;
    } else {
      f.bytes = BytesPerRate(f.layer, f.version) * rate / f.frequency + f.padding;
    }
  }
  *info = f;
  return true;
}

bool Header::read_header(Ibitstream* stream, Crc16** crc) {
  uint32_t word = 0;
  if (!stream->get_header(&word)) return false;
  FrameInfo info;
  // get_header offers only words that describe a frame of known size.
  if (!FrameInfo::describe(word, stream->free_format_bytes(), &info) || info.bytes < 4) {
    set_last_error(SONIDEC_STREAM_ERROR);
    return false;
  }
  version_ = info.version;
  sample_frequency_ = info.frequency_index;
  layer_ = info.layer;
  protection_bit_ = (word >> 16) & 1;
  bitrate_index_ = info.bitrate_index;
  padding_bit_ = info.padding;
  mode_ = (word >> 6) & 3;
  mode_extension_ = (word >> 4) & 3;
  copyright_ = ((word >> 3) & 1) != 0;
  original_ = ((word >> 2) & 1) != 0;

  intensity_stereo_bound_ = mode_ == joint_stereo ? 4 * mode_extension_ + 4 : 0;

  if (layer_ == 1) {
    number_of_subbands_ = 32;
  } else if (version_ != mpeg1) {
    number_of_subbands_ = 30;  // ISO/IEC 13818-3 Table B.1
  } else {
    // sblimit of the ISO/IEC 11172-3 Layer II tables, from the bit rate per channel.
    // A free-format frame counts as the highest rate.
    uint32_t c = bitrate_index_ == 0 ? 14 : bitrate_index_;
    if (mode_ != single_channel) c = c == 4 ? 1 : c - 4;
    if (c == 1 || c == 2) {
      number_of_subbands_ = sample_frequency_ == 2 ? 12 : 8;
    } else if (sample_frequency_ == 1 || (c >= 3 && c <= 5)) {
      number_of_subbands_ = 27;
    } else {
      number_of_subbands_ = 30;
    }
  }
  if (intensity_stereo_bound_ > number_of_subbands_) intensity_stereo_bound_ = number_of_subbands_;

  const uint32_t size = info.bytes;
  if (layer_ == 3) {
    uint32_t side_info = version_ == mpeg1 ? (mode_ == single_channel ? 17 : 32)
                                           : (mode_ == single_channel ? 9 : 17);
    uint32_t overhead = side_info + (protection_bit_ == 0 ? 2 : 0) + 4;
    slots_ = size > overhead ? size - overhead : 0;
  } else {
    slots_ = 0;
  }
  if (size - 4 > Ibitstream::kBufferBytes) {
    set_last_error(SONIDEC_STREAM_ERROR);
    return false;
  }
  frame_size_ = size - 4;

  if (!stream->read_frame(frame_size_)) return false;

  if (protection_bit_ == 0) {
    checkword_ = static_cast<uint16_t>(stream->get_bits(16));
    if (!crc_) crc_ = std::make_unique<Crc16>();
    // Every frame's check starts afresh: a frame that was read but never decoded
    // (at Open, by a reposition, or a Layer III frame, whose CRC is not checked)
    // must not leave its bits in the register for the next one.
    (void)crc_->checksum();
    crc_->add_bits(word & 0xFFFF, 16);
    *crc = crc_.get();
  } else {
    *crc = nullptr;
  }
  return true;
}

uint32_t Header::frequency() const {
  return kFrequencies[version_ % 3][sample_frequency_ & 3];
}

uint32_t Header::bitrate() const {
  if (layer_ < 1 || layer_ > 3) return 0;
  if (bitrate_index_ == 0) {
    const uint32_t slot = layer_ == 1 ? 4 : 1;
    const uint64_t bytes = frame_size_ + 4 - padding_bit_ * slot;
    return static_cast<uint32_t>(bytes * frequency() / BytesPerRate(layer_, version_));
  }
  return kBitrates[version_ == mpeg1][layer_ - 1][bitrate_index_ & 15];
}

uint32_t Header::samples_per_frame() const {
  if (layer_ == 1) return 384;
  if (layer_ == 3 && version_ != mpeg1) return 576;
  return 1152;
}

float Header::ms_per_frame() const {
  if (layer_ < 1 || layer_ > 3 || sample_frequency_ > 2) return 0.0f;
  if (version_ == mpeg25) return 576000.0f / static_cast<float>(frequency());
  float ms = kMsPerFrame[layer_ - 1][sample_frequency_];
  // Layer I and II frames keep their sample count at the half frequencies.
  if (version_ == mpeg2_lsf && layer_ != 3) ms *= 2.0f;
  return ms;
}

}  // namespace sonidec
