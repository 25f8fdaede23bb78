#include "bitstream.h"

#include <cstring>

#include "errors.h"
#include "files.h"
#include "header.h"

namespace sonidec {

Ibitstream::Ibitstream(const char* file_name) {
  std::memset(buffer_, 0, sizeof buffer_);
  fd_ = platform::OpenFileForReading(file_name);
  if (fd_ < 0) {
    set_last_error(SONIDEC_STREAM_ERROR);
    throw TMPEGError(kStreamError);
  }
}

Ibitstream::Ibitstream(const StreamCallbacks& callbacks)
    : callback_mode_(true), callbacks_(callbacks) {
  std::memset(buffer_, 0, sizeof buffer_);
  if (callbacks_.open != nullptr) {
    bool not_seekable = false;
    callbacks_.open(callbacks_.user, &not_seekable, &handle_);
    not_seekable_ = not_seekable;
  }
  if (handle_ == 0 || callbacks_.read == nullptr || callbacks_.seek == nullptr) {
    // Nothing to close when the open callback gave no handle.
    if (handle_ != 0 && callbacks_.close != nullptr) callbacks_.close(callbacks_.user, handle_);
    set_last_error(SONIDEC_STREAM_ERROR);
    throw TMPEGError(kStreamError);
  }
}

Ibitstream::~Ibitstream() {
  if (callback_mode_) {
    if (callbacks_.close != nullptr) callbacks_.close(callbacks_.user, handle_);
  } else {
    platform::CloseHandle(fd_);
  }
}

bool Ibitstream::read_bytes(void* destination, uint32_t count) {
  bool ok = false;
  if (callback_mode_) {
    uint32_t got = 0;
    bool proc_ok = false;
    callbacks_.read(callbacks_.user, handle_, destination, count, &got, &proc_ok);
    ok = proc_ok && got == count;
  } else {
    ok = platform::ReadFile(fd_, destination, count) == static_cast<int64_t>(count);
  }
  if (!ok) {
    set_last_error(SONIDEC_STREAM_ERROR);
    return false;
  }
  position_ += count;
  return true;
}

bool Ibitstream::seek_from_start(uint32_t position) {
  bool ok = false;
  if (callback_mode_) {
    uint32_t now = 0xFFFFFFFFu;
    callbacks_.seek(callbacks_.user, handle_, static_cast<int32_t>(position), 0, &now);
    ok = now != 0xFFFFFFFFu;
  } else {
    ok = platform::SetFilePointer(fd_, position, 0) >= 0;
  }
  if (!ok) {
    set_last_error(SONIDEC_STREAM_ERROR);
    return false;
  }
  position_ = position;
  return true;
}

bool Ibitstream::step_back_three() {
  bool ok = false;
  if (callback_mode_) {
    uint32_t now = 0;
    callbacks_.seek(callbacks_.user, handle_, -3, 1, &now);
    // A relative move reports failure as position 0; after a 4-byte read we are never
    // stepping back to 0.
    ok = now != 0;
  } else {
    ok = platform::SetFilePointer(fd_, -3, 1) >= 0;
  }
  if (!ok) {
    set_last_error(SONIDEC_STREAM_ERROR);
    return false;
  }
  position_ -= 3;
  return true;
}

// ID3v2: "ID3", major and minor version (never 0xFF), flags, four syncsafe size bytes
// counting the tag after its 10-byte header, plus a 10-byte footer when flag 0x10 is set.
// Anything else leaves the stream where it was.
bool Ibitstream::skip_id3v2_tag() {
  const uint32_t start = position_;
  uint8_t tag[10];
  bool got = false;
  if (callback_mode_) {
    uint32_t count = 0;
    bool ok = false;
    callbacks_.read(callbacks_.user, handle_, tag, sizeof tag, &count, &ok);
    got = ok && count == sizeof tag;
  } else {
    got = platform::ReadFile(fd_, tag, sizeof tag) == static_cast<int64_t>(sizeof tag);
  }
  uint32_t skip = 0;
  if (got && tag[0] == 'I' && tag[1] == 'D' && tag[2] == '3' && tag[3] != 0xFF && tag[4] != 0xFF &&
      ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) == 0) {
    uint32_t size = (uint32_t{tag[6]} << 21) | (uint32_t{tag[7]} << 14) | (uint32_t{tag[8]} << 7) |
                    uint32_t{tag[9]};
    skip = 10 + size + ((tag[5] & 0x10) ? 10 : 0);
  }
  return seek_from_start(start + skip);
}

bool Ibitstream::plausible_header(uint32_t header_word) {
  if ((header_word & 0xFFF00000u) != 0xFFF00000u) return false;
  uint32_t layer_bits = (header_word >> 17) & 3;
  uint32_t bitrate_index = (header_word >> 12) & 15;
  uint32_t frequency_index = (header_word >> 10) & 3;
  return layer_bits != 0 && bitrate_index != 0 && bitrate_index != 15 && frequency_index != 3;
}

bool Ibitstream::get_header(uint32_t* header_word, bool initial_search) {
  if (at_stream_start_) {
    at_stream_start_ = false;
    if (!skip_id3v2_tag()) return false;
  }
  for (;;) {
    uint8_t b[4];
    if (!read_bytes(b, 4)) return false;
    uint32_t value =
        uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
    bool candidate;
    if (initial_search) {
      candidate = (value & 0xF0FFu) == 0xF0FFu;
    } else {
      candidate = (value & 0x000CF8FFu) == syncword_ &&
                  ((value & 0xC0000000u) == 0xC0000000u) == single_channel_;
    }
    // 0xFF 0xFF is how every unprotected MPEG-1 Layer I header begins, so it is not
    // refused as such; runs of 0xFF padding fail plausible_header (bit-rate index 15).
    uint32_t word = __builtin_bswap32(value);
    if (candidate && plausible_header(word)) {
      if (initial_search) data_start_ = position_ - 4;
      *header_word = word;
      ++current_frame_;
      if (current_frame_ > highest_frame_) highest_frame_ = current_frame_;
      return true;
    }
    if (!step_back_three()) return false;
  }
}

void Ibitstream::set_syncword(uint32_t header_word) {
  uint32_t fixed = header_word & 0xFFF80CC0u;
  syncword_ = __builtin_bswap32(fixed & 0xFFFFFF3Fu);
  single_channel_ = (fixed & 0xC0u) == 0xC0u;
}

bool Ibitstream::read_frame(uint32_t byte_count) {
  word_ = 0;
  bit_index_ = 0;
  if (byte_count > kBufferBytes) {
    set_last_error(SONIDEC_STREAM_ERROR);
    return false;
  }
  auto* bytes = reinterpret_cast<uint8_t*>(buffer_);
  if (!read_bytes(bytes, byte_count)) {
    // A short read may have left anything in the buffer.
    std::memset(buffer_, 0, kBufferBytes);
    dirty_bytes_ = 0;
    frame_bytes_ = 0;
    return false;
  }
  // Bits past the frame read as zeros rather than as the previous frame's data.
  if (dirty_bytes_ > byte_count) std::memset(bytes + byte_count, 0, dirty_bytes_ - byte_count);
  uint32_t words = (byte_count + 3) / 4;
  for (uint32_t i = 0; i < words; ++i) buffer_[i] = __builtin_bswap32(buffer_[i]);
  dirty_bytes_ = words * 4;
  frame_bytes_ = byte_count;
  return true;
}

void Ibitstream::get_bytes(uint8_t* destination, unsigned n) {
  uint32_t at = word_ * 4 + bit_index_ / 8;
  for (unsigned i = 0; i < n; ++i, ++at) {
    destination[i] =
        at < kBufferBytes ? static_cast<uint8_t>(buffer_[at >> 2] >> (24 - 8 * (at & 3))) : 0;
  }
  if (at >= kBufferBytes) {
    word_ = kBufferWords;
    bit_index_ = 0;
  } else {
    word_ = at >> 2;
    bit_index_ = (at & 3) * 8;
  }
}

uint32_t Ibitstream::bits_read() const {
  return word_ * 32 + bit_index_;
}

uint32_t Ibitstream::file_size() {
  uint32_t size = 0xFFFFFFFFu;
  if (callback_mode_) {
    if (callbacks_.size != nullptr) callbacks_.size(callbacks_.user, handle_, &size);
  } else {
    int64_t s = platform::GetFileSize(fd_);
    if (s >= 0) size = s >= 0xFFFFFFFFll ? 0xFFFFFFFEu : static_cast<uint32_t>(s);
  }
  if (size == 0xFFFFFFFFu) set_last_error(SONIDEC_STREAM_ERROR);
  return size;
}

bool Ibitstream::rewind() {
  bool ok = false;
  if (callback_mode_) {
    if (callbacks_.rewind != nullptr) callbacks_.rewind(callbacks_.user, handle_, &ok);
  } else {
    ok = platform::SetFilePointer(fd_, 0, 0) >= 0;
  }
  if (!ok) {
    set_last_error(SONIDEC_STREAM_ERROR);
    return false;
  }
  position_ = 0;
  at_stream_start_ = true;
  word_ = 0;
  bit_index_ = 0;
  current_frame_ = -1;
  highest_frame_ = -1;
  return true;
}

// Frame positions count from the first header, so that a leading tag does not shift them.
bool Ibitstream::reposition(uint32_t frame, uint32_t frame_size) {
  current_frame_ = static_cast<int32_t>(frame) - 1;
  if (not_seekable_) {
    set_last_error(SONIDEC_NOT_SEEKABLE);
    return false;
  }
  uint64_t at = uint64_t{frame_size + 4} * frame + data_start_;
  if (at >= 0xFFFFFFFFu) {
    set_last_error(SONIDEC_STREAM_ERROR);
    return false;
  }
  at_stream_start_ = false;
  return seek_from_start(static_cast<uint32_t>(at));
}

bool Ibitstream::reposition_padded(uint32_t frame, uint32_t unpadded_frame_size, Header* header,
                                   const uint32_t* padding_table, uint32_t padding_entries) {
  if (not_seekable_) {
    set_last_error(SONIDEC_NOT_SEEKABLE);
    return false;
  }
  auto padded_before = [&](int64_t n) -> uint64_t {  // padded frames among 0..n
    if (n < 0 || padding_entries == 0 || padding_table == nullptr) return 0;
    if (n >= padding_entries) n = padding_entries - 1;
    return padding_table[n];
  };
  const uint64_t length = uint64_t{unpadded_frame_size} + 4;
  const int64_t k = frame;
  const int64_t h = highest_frame_;
  Crc16* crc = nullptr;
  at_stream_start_ = false;
  if (k <= h) {
    uint64_t at = uint64_t(k) * length + padded_before(k - 1) + data_start_;
    if (at >= 0xFFFFFFFFu || !seek_from_start(static_cast<uint32_t>(at))) {
      set_last_error(SONIDEC_STREAM_ERROR);
      return false;
    }
    current_frame_ = static_cast<int32_t>(k) - 1;
    return header->read_header(this, &crc);
  }
  uint64_t at = uint64_t(h + 1) * length + padded_before(h) + data_start_;
  if (at >= 0xFFFFFFFFu || !seek_from_start(static_cast<uint32_t>(at))) {
    set_last_error(SONIDEC_STREAM_ERROR);
    return false;
  }
  current_frame_ = static_cast<int32_t>(h);
  while (highest_frame_ < k) {
    if (!header->read_header(this, &crc)) {
      set_last_error(SONIDEC_STREAM_ERROR);
      return false;
    }
  }
  return true;
}

}  // namespace sonidec
