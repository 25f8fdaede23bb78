#include "bitstream.h"

#include <cstring>

#include "errors.h"
#include "files.h"
#include "header.h"

namespace sonidec {

namespace {

// Sync, version, layer and sampling-frequency bits: what the headers of one stream share.
constexpr uint32_t kKindMask = 0xFFFE0C00u;
// What consecutive frames of one stream repeat: sync, version, layer, protection,
// sampling frequency, mode, copyright, original and emphasis.
constexpr uint32_t kRepeatMask = 0xFFFF0CCFu;
// Version and sampling-frequency bits: what a stream keeps from its first header.
constexpr uint32_t kLockMask = 0x00180C00u;

bool SingleChannel(uint32_t word) {
  return ((word >> 6) & 3) == 3;
}
bool FreeFormat(uint32_t word) {
  return ((word >> 12) & 15) == 0;
}
// Headers of the same kind of frame: they may differ in bit rate, padding, CRC and
// among the two-channel modes.
bool Compatible(uint32_t a, uint32_t b) {
  return ((a ^ b) & kKindMask) == 0 && SingleChannel(a) == SingleChannel(b) &&
         FreeFormat(a) == FreeFormat(b);
}
// A tag between frames (the end of one file, the start of the next) confirms the
// frame before it as the end of the data would.
bool TagStarts(const uint8_t* p, uint32_t n) {
  return (n >= 3 && std::memcmp(p, "TAG", 3) == 0) || (n >= 3 && std::memcmp(p, "ID3", 3) == 0) ||
         (n >= 8 && std::memcmp(p, "APETAGEX", 8) == 0) ||
         (n >= 11 && std::memcmp(p, "LYRICSBEGIN", 11) == 0);
}
// A Layer III frame that carries an encoder's info tag (Xing, "Info" or VBRI) in
// place of audio: where the tag stands, after the side information, or 32 bytes
// into the body. frame holds the whole frame, header included.
bool InfoFrame(uint32_t word, const uint8_t* frame, uint32_t length) {
  if (((word >> 17) & 3) != 1) return false;  // not Layer III
  const bool mpeg1 = ((word >> 19) & 3) == 3;
  const uint32_t side = mpeg1 ? (SingleChannel(word) ? 17 : 32) : (SingleChannel(word) ? 9 : 17);
  const uint32_t crc = (word & 0x10000u) ? 0 : 2;
  for (uint32_t at : {4 + side + crc, 4 + side}) {
    if (at + 8 <= length &&
        (std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0))
      return true;
  }
  return 36 + 4 <= length && std::memcmp(frame + 36, "VBRI", 4) == 0;
}
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint32_t Syncsafe(const uint8_t* p) {
  return (uint32_t{p[0]} << 21) | (uint32_t{p[1]} << 14) | (uint32_t{p[2]} << 7) | uint32_t{p[3]};
}

}  // namespace

Ibitstream::Ibitstream(const char* file_name) {
  std::memset(buffer_, 0, sizeof buffer_);
  fd_ = platform::OpenFileForReading(file_name);
  if (fd_ < 0) {
    set_last_error(SONIDEC_STREAM_ERROR);
    throw TMPEGError(kStreamError);
  }
  find_data_end();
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
  if (!not_seekable_) find_data_end();
}

Ibitstream::~Ibitstream() {
  if (callback_mode_) {
    if (callbacks_.close != nullptr) callbacks_.close(callbacks_.user, handle_);
  } else {
    platform::CloseHandle(fd_);
  }
}

int64_t Ibitstream::raw_read(void* destination, uint32_t count) {
  if (callback_mode_) {
    uint32_t got = 0;
    bool ok = false;
    callbacks_.read(callbacks_.user, handle_, destination, count, &got, &ok);
    if (!ok || got > count) return -1;
    return got;
  }
  return platform::ReadFile(fd_, destination, count);
}

bool Ibitstream::raw_seek(uint64_t position) {
  bool ok = false;
  if (callback_mode_) {
    if (position < 0xFFFFFFFFu && position <= 0x7FFFFFFFu) {
      uint32_t now = 0xFFFFFFFFu;
      callbacks_.seek(callbacks_.user, handle_, static_cast<int32_t>(position), 0, &now);
      ok = now != 0xFFFFFFFFu;
    }
  } else {
    ok = platform::SetFilePointer(fd_, static_cast<int64_t>(position), 0) >= 0;
  }
  if (!ok) set_last_error(SONIDEC_STREAM_ERROR);
  return ok;
}

uint32_t Ibitstream::ensure(uint32_t n) {
  if (n > kInputBytes) n = kInputBytes;
  uint32_t held = input_len_ - input_pos_;
  if (held < n && !end_of_input_) {
    std::memmove(input_, input_ + input_pos_, held);
    input_base_ += input_pos_;
    input_pos_ = 0;
    input_len_ = held;
    while (input_len_ < n && !end_of_input_) {
      const uint32_t room = kInputBytes - input_len_;
      int64_t got = raw_read(input_ + input_len_, room);
      if (got < 0) set_last_error(SONIDEC_STREAM_ERROR);
      if (got <= 0 || static_cast<uint64_t>(got) < room) end_of_input_ = true;
      if (got > 0) input_len_ += static_cast<uint32_t>(got);
    }
    held = input_len_;
  }
  if (data_end_ != kUnknownEnd) {
    const uint64_t at = tell();
    const uint64_t left = data_end_ > at ? data_end_ - at : 0;
    if (left < held) held = static_cast<uint32_t>(left);
  }
  return held < n ? held : n;
}

uint32_t Ibitstream::word_at(uint32_t offset) const {
  const uint8_t* p = input_ + input_pos_ + offset;
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

bool Ibitstream::move_to(uint64_t position) {
  if (position >= input_base_ && position <= input_base_ + input_len_) {
    input_pos_ = static_cast<uint32_t>(position - input_base_);
    return true;
  }
  if (not_seekable_) {
    // Forward by reading: a tag is stepped over on a stream that cannot be repositioned.
    while (position > input_base_ + input_len_) {
      input_pos_ = input_len_;
      if (ensure(1) == 0) return false;
    }
    input_pos_ = static_cast<uint32_t>(position - input_base_);
    return true;
  }
  if (!raw_seek(position)) return false;
  input_base_ = position;
  input_pos_ = input_len_ = 0;
  end_of_input_ = false;
  return true;
}

// ID3v2: "ID3", major and minor version (never 0xFF), flags, four syncsafe size bytes
// counting the tag after its 10-byte header, plus a 10-byte footer when flag 0x10 is set.
// Files may carry more than one; anything else leaves the stream where it was.
void Ibitstream::skip_id3v2_tags() {
  for (int tags = 0; tags < 16; ++tags) {
    if (ensure(10) < 10) return;
    const uint8_t* tag = input_ + input_pos_;
    if (!(tag[0] == 'I' && tag[1] == 'D' && tag[2] == '3' && tag[3] != 0xFF && tag[4] != 0xFF &&
          ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) == 0)) {
      return;
    }
    const uint64_t skip = 10 + uint64_t{Syncsafe(tag + 6)} + ((tag[5] & 0x10) ? 10 : 0);
    if (!move_to(tell() + skip)) return;
  }
}

// The tags at the end of a file, in any order: ID3v1 ("TAG", 128 bytes), APEv2 (footer
// "APETAGEX" with the tag size, plus a 32-byte header when flag bit 31 says so),
// Lyrics3 v2 (six digits of size, then "LYRICS200") and an appended ID3v2 tag (footer
// "3DI"). The audio data ends before them, so that they are never searched for frames.
void Ibitstream::find_data_end() {
  const uint32_t size = file_size();
  if (size == 0xFFFFFFFFu) {
    set_last_error(SONIDEC_NO_ERROR);
    return;
  }
  uint64_t end = size;
  uint8_t tail[128];
  for (int tags = 0; tags < 8 && end >= 10; ++tags) {
    const uint32_t n = end < sizeof tail ? static_cast<uint32_t>(end) : sizeof tail;
    if (!raw_seek(end - n) || raw_read(tail, n) != n) break;
    const uint8_t* last = tail + n;  // one past the last byte before end
    uint64_t cut = 0;
    if (n == 128 && std::memcmp(tail, "TAG", 3) == 0) {
      cut = 128;
    } else if (n >= 32 && std::memcmp(last - 32, "APETAGEX", 8) == 0) {
      cut = uint64_t{Le32(last - 32 + 12)} + ((Le32(last - 32 + 20) & 0x80000000u) ? 32 : 0);
    } else if (n >= 15 && std::memcmp(last - 9, "LYRICS200", 9) == 0) {
      uint64_t lyrics = 0;
      bool digits = true;
      for (const uint8_t* d = last - 15; d < last - 9; ++d) {
        digits = digits && *d >= '0' && *d <= '9';
        lyrics = lyrics * 10 + (*d - '0');
      }
      if (digits) cut = lyrics + 15;
    } else if (std::memcmp(last - 10, "3DI", 3) == 0 &&
               ((last[-4] | last[-3] | last[-2] | last[-1]) & 0x80) == 0) {
      cut = uint64_t{Syncsafe(last - 4)} + 20;
    }
    if (cut == 0 || cut > end) break;
    end -= cut;
  }
  data_end_ = end;
  raw_seek(0);
  input_base_ = 0;
  input_pos_ = input_len_ = 0;
  end_of_input_ = false;
}

bool Ibitstream::plausible_header(uint32_t header_word) {
  FrameInfo info;
  return FrameInfo::describe(header_word, 0, &info);
}

bool Ibitstream::fixed_fields_match(uint32_t word) const {
  return ((word ^ lock_word_) & kLockMask) == 0 && SingleChannel(word) == single_channel_;
}

uint32_t Ibitstream::frame_length(uint32_t word, uint32_t offset, uint32_t* free_bytes) {
  FrameInfo info;
  if (!FrameInfo::describe(word, *free_bytes, &info)) return 0;
  if (info.bitrate_index == 0 && *free_bytes == 0) {
    // Free format: the frame reaches to the next header of the same kind.
    constexpr uint32_t kShortest = 24;
    const uint32_t longest = kBufferBytes + 4 + info.slot_bytes();
    const uint32_t held = ensure(offset + longest + 4);
    for (uint32_t d = kShortest; offset + d + 4 <= held && d <= longest; ++d) {
      const uint32_t next = word_at(offset + d);
      if (Compatible(next, word)) {
        FrameInfo other;
        if (!FrameInfo::describe(next, 0, &other)) continue;
        const uint32_t unpadded = d - info.padding * info.slot_bytes();
        if (unpadded < kShortest) return 0;
        *free_bytes = unpadded;
        return d;
      }
    }
    return 0;
  }
  return info.bytes;
}

bool Ibitstream::confirmed(uint32_t word, uint32_t length, unsigned headers, uint32_t* free_bytes) {
  uint32_t offset = 0;
  for (unsigned i = 0; i < headers; ++i) {
    offset += length;
    const uint32_t held = ensure(offset + 12);
    // The data ends inside this frame (only a later one may be cut short), or right
    // after it (give or take a few stray bytes).
    if (held < offset + 4) return held >= offset || i > 0;
    const uint32_t next = word_at(offset);
    if (TagStarts(input_ + input_pos_ + offset, held - offset)) return true;
    if (!Compatible(next, word)) return false;
    length = frame_length(next, offset, free_bytes);
    if (length < 4 || length - 4 > kBufferBytes) return false;
    word = next;
  }
  return true;
}

bool Ibitstream::get_header(uint32_t* header_word) {
  if (at_stream_start_) {
    at_stream_start_ = false;
    skip_id3v2_tags();
  }
  const uint64_t search_start = tell();
  for (;;) {
    if (tell() - search_start > kSearchLimit) {
      // So much data without a header is no MPEG audio (a file of zeros, say): the
      // search ends as at the end of the data rather than reading all of it.
      set_last_error(SONIDEC_STREAM_ERROR);
      return false;
    }
    // A tag between two files joined into one starts where a frame ended.
    if (locked_ && tell() == expected_ && ensure(10) == 10 && input_[input_pos_] == 'I') {
      skip_id3v2_tags();
    }
    const uint32_t held = ensure(4);
    if (held < 4) {
      // A few stray bytes after the last frame end the stream as well.
      if (held > 0) input_pos_ += held;
      set_last_error(SONIDEC_STREAM_ERROR);
      return false;
    }
    const uint8_t* p = input_ + input_pos_;
    if (p[0] != 0xFF) {
      const void* sync = std::memchr(p + 1, 0xFF, held - 1);
      // Everything held up to the next 0xFF byte (or all of it) is junk.
      const uint32_t step =
          sync ? static_cast<uint32_t>(static_cast<const uint8_t*>(sync) - p) : held - 1;
      input_pos_ += step;
      if (sync == nullptr) {
        const uint32_t more = ensure(kInputBytes / 2);
        if (more <= 3) {
          input_pos_ += more;
          set_last_error(SONIDEC_STREAM_ERROR);
          return false;
        }
      }
      continue;
    }
    const uint32_t word = word_at(0);
    if (!plausible_header(word)) {
      ++input_pos_;
      continue;
    }
    // Another version, sampling frequency or channel count: the start of another
    // stream joined to this one, confirmed as the first header of a stream is.
    const bool changes = locked_ && !fixed_fields_match(word);
    uint32_t free_bytes = FreeFormat(word) && !changes ? free_format_bytes_ : 0;
    const uint32_t length = frame_length(word, 0, &free_bytes);
    if (length < 4 || length - 4 > kBufferBytes) {
      ++input_pos_;
      continue;
    }
    // Right where the previous frame ended, a header that repeats its fields (all but
    // the bit rate, padding, private bit and mode extension) needs no confirmation:
    // junk rarely does that, and the frame before junk is kept.
    const bool follows = locked_ && tell() == expected_ && ((word ^ last_word_) & kRepeatMask) == 0;
    const unsigned needed = follows ? 0 : locked_ && !changes ? 1 : 2;
    if (needed > 0 && !confirmed(word, length, needed, &free_bytes)) {
      ++input_pos_;
      continue;
    }
    if (!locked_) data_start_ = tell();
    if (!locked_ || changes) {
      locked_ = true;
      lock_word_ = word;
      single_channel_ = SingleChannel(word);
    }
    if (FreeFormat(word)) free_format_bytes_ = free_bytes;
    if (changes && ensure(length) == length && InfoFrame(word, input_ + input_pos_, length)) {
      // The info frame of a stream joined to this one is not audio: the search goes
      // on at the frame after it, which follows it as a frame follows the one before.
      expected_ = tell() + length;
      last_word_ = word;
      input_pos_ += length;
      continue;
    }
    header_position_ = tell();
    expected_ = header_position_ + length;
    last_word_ = word;
    input_pos_ += 4;
    ++current_frame_;
    *header_word = word;
    return true;
  }
}

bool Ibitstream::read_frame(uint32_t byte_count) {
  word_ = 0;
  bit_index_ = 0;
  auto* bytes = reinterpret_cast<uint8_t*>(buffer_);
  if (byte_count > kBufferBytes || ensure(byte_count) < byte_count) {
    // The stream ends inside the frame: nothing of it is decoded.
    std::memset(buffer_, 0, kBufferBytes);
    dirty_bytes_ = 0;
    frame_bytes_ = 0;
    set_last_error(SONIDEC_STREAM_ERROR);
    return false;
  }
  std::memcpy(bytes, input_ + input_pos_, byte_count);
  input_pos_ += byte_count;
  // Bits past the frame read as zeros rather than as the previous frame's data.
  if (dirty_bytes_ > byte_count) std::memset(bytes + byte_count, 0, dirty_bytes_ - byte_count);
  uint32_t words = (byte_count + 3) / 4;
  if (byte_count & 3) std::memset(bytes + byte_count, 0, words * 4 - byte_count);
  for (uint32_t i = 0; i < words; ++i) buffer_[i] = __builtin_bswap32(buffer_[i]);
  dirty_bytes_ = words * 4;
  frame_bytes_ = byte_count;
  return true;
}

bool Ibitstream::next_header_follows() {
  if (tell() != expected_) return true;  // not right after a frame body
  const uint32_t held = ensure(12);
  if (held < 4) return true;
  const uint8_t* p = input_ + input_pos_;
  // Any header will do: the next part of a stream joined from files of other kinds
  // may start there.
  return TagStarts(p, held) || plausible_header(word_at(0));
}

bool Ibitstream::skip_frame(uint32_t byte_count) {
  if (byte_count > kBufferBytes || ensure(byte_count) < byte_count) return false;
  input_pos_ += byte_count;
  return true;
}

void Ibitstream::get_bytes(uint8_t* destination, unsigned n) {
  uint32_t at = word_ * 4 + bit_index_ / 8;
  unsigned i = 0;
  for (; i < n && (at & 3) != 0; ++i, ++at) destination[i] = frame_byte(at);
  // Whole words: back to file byte order four bytes at a time, in a loop whose count
  // is known before it starts, so that the compiler can vectorise it.
  uint32_t words = (n - i) / 4;
  if (at < kBufferBytes && words > (kBufferBytes - at) / 4) words = (kBufferBytes - at) / 4;
  if (at >= kBufferBytes) words = 0;
  const uint32_t* source = buffer_ + (at >> 2);
  for (uint32_t k = 0; k < words; ++k) {
    const uint32_t word = __builtin_bswap32(source[k]);
    std::memcpy(destination + i + 4 * k, &word, 4);
  }
  i += 4 * words;
  at += 4 * words;
  for (; i < n; ++i, ++at) destination[i] = frame_byte(at);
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
  input_base_ = 0;
  input_pos_ = input_len_ = 0;
  end_of_input_ = false;
  at_stream_start_ = true;
  // The stream starts over: its first header (an info frame, perhaps) is found as
  // at the start, whatever format the stream had when it was rewound.
  locked_ = false;
  expected_ = kUnknownEnd;
  word_ = 0;
  bit_index_ = 0;
  current_frame_ = -1;
  return true;
}

bool Ibitstream::seek_frame(uint64_t position, int32_t frame) {
  if (not_seekable_) {
    set_last_error(SONIDEC_NOT_SEEKABLE);
    return false;
  }
  if (!move_to(position)) {
    set_last_error(SONIDEC_STREAM_ERROR);
    return false;
  }
  at_stream_start_ = false;
  expected_ = position;
  current_frame_ = frame - 1;
  return true;
}

}  // namespace sonidec
