// Ibitstream: reads an MPEG audio stream from a file or from caller-supplied
// callbacks through a read buffer, finds and confirms frame headers, holds one
// frame's bytes and hands out bits. Used by Open and then only by the decoding
// thread while playback runs.
#ifndef SONIDEC_BITSTREAM_H
#define SONIDEC_BITSTREAM_H

#include <cstdint>

#include "sonidec.h"

namespace sonidec {

struct FrameInfo;

// The caller's stream callbacks (Open with use_callbacks true).
struct StreamCallbacks {
  SonidecOpenProc open = nullptr;      // called once by the constructor
  SonidecCloseProc close = nullptr;    // called by the destructor
  SonidecRewindProc rewind = nullptr;  // position at byte 0
  SonidecReadProc read = nullptr;      // read count bytes
  SonidecSeekProc seek = nullptr;      // reposition
  SonidecSizeProc size = nullptr;      // stream size in bytes
  uint32_t user = 0;                   // passed first to every callback
};

class Ibitstream {
 public:
  // Frame buffer: the largest body a frame can have, that of a free-format frame at
  // 640 kbit/s and 32 kHz (MPEG-1 Layers II and III, 2881 bytes with padding; MPEG-2
  // Layer III at 16 kHz is as large), which is lame's largest free format.
  static constexpr unsigned kBufferWords = 720;  // 2880 bytes
  static constexpr unsigned kBufferBytes = kBufferWords * 4;
  static constexpr uint64_t kUnknownEnd = ~uint64_t{0};
  // Bytes a header search reads at most without finding a header (after any
  // leading ID3v2 tags): 1 MiB, far more junk than real files hold, read in a few
  // milliseconds.
  static constexpr uint64_t kSearchLimit = 1u << 20;

  // Opens the file for reading. Failure: last error 3 and TMPEGError("Stream error").
  explicit Ibitstream(const char* file_name);
  // Calls callbacks.open at once. Handle 0: last error 3 and TMPEGError("Stream error").
  explicit Ibitstream(const StreamCallbacks& callbacks);
  // Closes the file, or calls the close callback.
  ~Ibitstream();
  Ibitstream(const Ibitstream&) = delete;
  Ibitstream& operator=(const Ibitstream&) = delete;

  // Finds the next frame header and returns it with its first byte most significant;
  // the stream then stands at the frame body. Leading ID3v2 tags are skipped by their
  // declared size, and the search never runs into the tags at the end.
  //
  // A header is taken as such only when it is confirmed: the first one of the stream
  // by the two headers at the distances it and the next announce; later ones by the
  // header that follows (or a tag), unless the frame starts right where the previous
  // one ended and repeats all of its fields but the bit rate, padding, private bit
  // and mode extension. A header that changes the version, the sampling frequency or
  // whether the stream is single channel (another stream joined to this one) is
  // confirmed as the first one is, by two headers; unconfirmed, it is junk. The
  // info frame such a stream may start with is stepped over.
  // A stream that ends right after a frame confirms it. Advances the frame counter.
  // False at the end of the data, on a read failure (last error 3), or when
  // kSearchLimit bytes have gone by without a header (last error 3 as well).
  bool get_header(uint32_t* header_word);
  // Reads the frame body (byte_count bytes, at most kBufferBytes) into the buffer and
  // restarts bit reading at its first bit. False on a failed or short read (last error 3).
  bool read_frame(uint32_t byte_count);
  // Steps over the body of the frame whose header was found last, without reading it
  // into the frame buffer. False when the stream ends inside it.
  bool skip_frame(uint32_t byte_count);
  // The next n bits (1-16) of the frame buffer, most significant first. Reads past
  // the frame's bytes give zeros; never reads past the buffer.
  uint32_t get_bits(unsigned n) {
    if (n == 0 || word_ >= kBufferWords) return 0;
    if (n > 16) n = 16;
    // Two words around the bit position; buffer_[kBufferWords] is the zero guard word.
    uint64_t window = (uint64_t{buffer_[word_]} << 32) | buffer_[word_ + 1];
    uint32_t result = static_cast<uint32_t>(window >> (64 - bit_index_ - n)) & ((1u << n) - 1);
    bit_index_ += n;
    word_ += bit_index_ >> 5;
    bit_index_ &= 31;
    return result;
  }
  // Copies n whole bytes from the current bit position (which must be byte aligned).
  void get_bytes(uint8_t* destination, unsigned n);
  // Byte i of the frame body in the buffer (0 past the buffer).
  uint8_t frame_byte(uint32_t i) const {
    return i < kBufferBytes ? static_cast<uint8_t>(buffer_[i >> 2] >> (24 - 8 * (i & 3))) : 0;
  }
  // True when the frame read last is followed where it ends by a frame header, a
  // tag or the end of the data. False when something else stands there:
  // junk cut into the frame or inserted after it, so that its body is suspect.
  bool next_header_follows();
  // Bits taken from the frame buffer since read_frame.
  uint32_t bits_read() const;
  // Moves the bit position n bits on (a caller that read them from frame_words()),
  // no further than the end of the buffer.
  void skip_bits(uint32_t n) {
    const uint64_t at = uint64_t{word_} * 32 + bit_index_ + n;
    if (at >= uint64_t{kBufferWords} * 32) {
      word_ = kBufferWords;
      bit_index_ = 0;
      return;
    }
    word_ = static_cast<uint32_t>(at >> 5);
    bit_index_ = static_cast<uint32_t>(at & 31);
  }
  // The frame buffer: the body in big-endian words, followed by a zero guard word.
  const uint32_t* frame_words() const { return buffer_; }
  // Bytes placed in the buffer by the last read_frame.
  uint32_t frame_byte_count() const { return frame_bytes_; }

  // Stream size in bytes; 0xFFFFFFFF (with last error 3) on failure.
  uint32_t file_size();
  // Back to byte 0 with the frame counter reset. False with last error 3.
  bool rewind();
  // Positions the stream at byte `position`, where frame `frame` is known to begin
  // (a position the index took from this stream). False with last error 4 when the
  // stream cannot be repositioned, 3 when the move fails.
  bool seek_frame(uint64_t position, int32_t frame);

  int32_t current_frame() const { return current_frame_; }  // -1 before the first header
  bool not_seekable() const { return not_seekable_; }
  bool single_channel() const { return single_channel_; }
  // Byte offset of the first frame header (after any leading tags and junk). 0 before.
  uint64_t data_start() const { return data_start_; }
  // End of the audio data: the stream size less the tags at its end; kUnknownEnd
  // for a stream that cannot be repositioned or sized.
  uint64_t data_end() const { return data_end_; }
  // Offset of the header found last.
  uint64_t header_position() const { return header_position_; }
  // Unpadded size of the stream's free-format frames, 0 when none was met.
  uint32_t free_format_bytes() const { return free_format_bytes_; }

  // True when a header word can start a frame (FrameInfo::describe).
  static bool plausible_header(uint32_t header_word);

 private:
  static constexpr uint32_t kInputBytes = 32768;  // read buffer

  uint64_t tell() const { return input_base_ + input_pos_; }
  // Makes n bytes from the read position available in the read buffer, within the
  // data end. Returns how many are (at most n).
  uint32_t ensure(uint32_t n);
  uint32_t word_at(uint32_t offset) const;  // big-endian word at input_pos_ + offset
  int64_t raw_read(void* destination, uint32_t count);
  bool raw_seek(uint64_t position);
  // Moves the read position to an absolute byte; forward by reading on a stream that
  // cannot be repositioned.
  bool move_to(uint64_t position);
  void skip_id3v2_tags();
  void find_data_end();
  // Whole bytes of the frame that a plausible word at offset starts, 0 when unknown.
  // A free-format word takes the size in free_bytes, or measures it and sets it there.
  uint32_t frame_length(uint32_t word, uint32_t offset, uint32_t* free_bytes);
  // True when the `headers` headers after the frame at the read position (length bytes
  // long) follow it, or when the data ends first.
  bool confirmed(uint32_t word, uint32_t length, unsigned headers, uint32_t* free_bytes);
  bool fixed_fields_match(uint32_t word) const;

  int fd_ = -1;                        // file mode: the open file
  uint32_t buffer_[kBufferWords + 1];  // frame body in big-endian words, plus a zero guard word
  uint32_t frame_bytes_ = 0;           // bytes placed by the last frame read
  uint32_t word_ = 0;                  // index of the word holding the next bit
  uint32_t bit_index_ = 0;             // bits already taken from that word (0-31)
  uint32_t dirty_bytes_ = 0;           // buffer bytes that may hold old data
  bool locked_ = false;                // a first header has been found
  uint32_t lock_word_ = 0;             // version and frequency bits of the stream's headers
  bool single_channel_ = false;        // the stream's headers are single channel
  uint32_t last_word_ = 0;             // the header found last
  uint64_t expected_ = kUnknownEnd;    // where the next header follows without a gap
  int32_t current_frame_ = -1;         // frame whose header was read last
  bool not_seekable_ = false;          // cannot be repositioned
  bool callback_mode_ = false;         // read through the caller's callbacks
  uint32_t handle_ = 0;                // value returned by the open callback
  StreamCallbacks callbacks_;          // the caller's callbacks
  uint64_t data_start_ = 0;            // offset of the first frame header
  uint64_t data_end_ = kUnknownEnd;    // end of the audio data
  uint64_t header_position_ = 0;       // offset of the header found last
  uint32_t free_format_bytes_ = 0;     // unpadded free-format frame size
  bool at_stream_start_ = true;        // leading tags may still have to be skipped
  bool end_of_input_ = false;          // the last raw read reached the end
  uint8_t input_[kInputBytes];         // read buffer
  uint64_t input_base_ = 0;            // stream offset of input_[0]
  uint32_t input_pos_ = 0;             // read position in input_
  uint32_t input_len_ = 0;             // valid bytes in input_
};

}  // namespace sonidec

#endif  // SONIDEC_BITSTREAM_H
