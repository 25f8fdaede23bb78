#include "header.h"

#include "bitstream.h"
#include "errors.h"

namespace sonidec {

namespace {

// ISO/IEC 11172-3 and ISO/IEC 13818-3 sampling frequencies; index 3 is reserved.
constexpr uint32_t kFrequencies[2][4] = {{22050, 24000, 16000, 1}, {44100, 48000, 32000, 1}};

// Bit rates in bit/s by version, layer - 1 and bit-rate index (0 free format, 15 invalid).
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

}  // namespace

bool Header::read_header(Ibitstream* stream, Crc16** crc) {
  uint32_t word = 0;
  if (!first_header_read_) {
    if (!stream->get_header(&word, true)) return false;
    version_ = (word >> 19) & 1;
    sample_frequency_ = (word >> 10) & 3;
    if (sample_frequency_ == 3) return false;  // the search never offers one; kept as a guard
    stream->set_syncword(word);
    first_header_read_ = true;
  } else if (!stream->get_header(&word, false)) {
    return false;
  }

  layer_ = (4 - ((word >> 17) & 3)) & 3;
  protection_bit_ = (word >> 16) & 1;
  bitrate_index_ = (word >> 12) & 15;
  padding_bit_ = (word >> 9) & 1;
  mode_ = (word >> 6) & 3;
  mode_extension_ = (word >> 4) & 3;
  copyright_ = ((word >> 3) & 1) != 0;
  original_ = ((word >> 2) & 1) != 0;

  intensity_stereo_bound_ = mode_ == joint_stereo ? 4 * mode_extension_ + 4 : 0;

  if (layer_ == 1) {
    number_of_subbands_ = 32;
  } else if (version_ == mpeg2_lsf) {
    number_of_subbands_ = 30;  // ISO/IEC 13818-3 Table B.1
  } else {
    // sblimit of the ISO/IEC 11172-3 Layer II tables, from the bit rate per channel.
    uint32_t c = bitrate_index_;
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

  const uint32_t rate = bitrate();
  const uint32_t f = frequency();
  uint32_t size;
  if (layer_ == 1) {
    size = (12 * rate / f + padding_bit_) * 4;
  } else {
    size = 144 * rate / f;
    // A Layer III frame at the low frequencies carries 576 samples; Layer II keeps 1152.
    if (version_ == mpeg2_lsf && layer_ == 3) size /= 2;
    size += padding_bit_;
  }
  if (layer_ == 3) {
    uint32_t side_info = version_ == mpeg1 ? (mode_ == single_channel ? 17 : 32)
                                           : (mode_ == single_channel ? 9 : 17);
    uint32_t overhead = side_info + (protection_bit_ == 0 ? 2 : 0) + 4;
    slots_ = size > overhead ? size - overhead : 0;
  } else {
    slots_ = 0;
  }
  if (size < 4 || size - 4 > Ibitstream::kBufferBytes) {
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

  if (sample_frequency_ == 0) {
    const int32_t n = stream->current_frame();
    if (n >= 0 && n == stream->highest_frame()) {
      if (padding_table_.empty()) {
        // Room for the estimated number of frames; frames beyond it are still recorded.
        uint32_t estimate = max_number_of_frames(stream);
        padding_table_.reserve(estimate < 65536 ? estimate + 1 : 65536);
      }
      const auto index = static_cast<size_t>(n);
      if (index >= padding_table_.size()) padding_table_.resize(index + 1, 0);
      padding_table_[index] = (index > 0 ? padding_table_[index - 1] : 0) + padding_bit_;
    }
  }
  return true;
}

uint32_t Header::frequency() const {
  return kFrequencies[version_ & 1][sample_frequency_ & 3];
}

uint32_t Header::bitrate() const {
  if (layer_ < 1 || layer_ > 3) return 0;
  return kBitrates[version_ & 1][layer_ - 1][bitrate_index_ & 15];
}

uint32_t Header::samples_per_frame() const {
  if (layer_ == 1) return 384;
  if (layer_ == 3 && version_ == mpeg2_lsf) return 576;
  return 1152;
}

float Header::ms_per_frame() const {
  if (layer_ < 1 || layer_ > 3 || sample_frequency_ > 2) return 0.0f;
  float ms = kMsPerFrame[layer_ - 1][sample_frequency_];
  // Layer I and II frames keep their sample count at the half frequencies.
  if (version_ == mpeg2_lsf && layer_ != 3) ms *= 2.0f;
  return ms;
}

uint32_t Header::max_number_of_frames(Ibitstream* stream) const {
  uint32_t size = stream->file_size();
  uint32_t start = stream->data_start();
  if (size != 0xFFFFFFFFu) size = size > start ? size - start : 0;
  uint32_t unpadded = frame_size_ + 4 - padding_bit_;
  return unpadded ? size / unpadded : 0;
}

float Header::total_ms(Ibitstream* stream) const {
  return static_cast<float>(max_number_of_frames(stream)) * ms_per_frame();
}

bool Header::reposition(Ibitstream* stream, uint32_t frame) {
  if (sample_frequency_ == 0) {
    return stream->reposition_padded(frame, frame_size_ - padding_bit_, this, padding_table_.data(),
                                     static_cast<uint32_t>(padding_table_.size()));
  }
  return stream->reposition(frame, frame_size_);
}

}  // namespace sonidec
