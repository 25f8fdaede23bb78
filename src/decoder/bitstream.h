// Ibitstream: reads an MPEG audio stream from a file or from caller-supplied
// callbacks, finds frame headers, holds one frame's bytes and hands out bits.
// Used only by the decoding thread once playback runs (and by Open before).
#ifndef SONIDEC_BITSTREAM_H
#define SONIDEC_BITSTREAM_H

#include <cstdint>

#include "sonidec.h"

namespace sonidec {

class Header;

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
  static constexpr unsigned kBufferWords = 433;  // frame buffer, 1732 bytes
  static constexpr unsigned kBufferBytes = kBufferWords * 4;

  // Opens the file for reading. Failure: last error 3 and TMPEGError("Stream error").
  explicit Ibitstream(const char* file_name);
  // Calls callbacks.open at once. Handle 0: last error 3 and TMPEGError("Stream error").
  explicit Ibitstream(const StreamCallbacks& callbacks);
  // Closes the file, or calls the close callback.
  ~Ibitstream();
  Ibitstream(const Ibitstream&) = delete;
  Ibitstream& operator=(const Ibitstream&) = delete;

  // Searches the next frame header (initial or strict search) and returns it with
  // the header's first byte most significant. Advances the frame counter. At the
  // stream start and after rewind, a leading ID3v2 tag is first skipped by its
  // declared size. Only plausible_header words are candidates.
  // False at the end of the data or on a read failure (last error 3).
  bool get_header(uint32_t* header_word, bool initial_search);
  // Records the first header's fixed fields for the strict search.
  void set_syncword(uint32_t header_word);
  // Reads the frame body (byte_count bytes, at most kBufferBytes) into the buffer and
  // restarts bit reading at its first bit. False on a failed or short read (last error 3).
  bool read_frame(uint32_t byte_count);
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
  // Bits taken from the frame buffer since read_frame.
  uint32_t bits_read() const;
  // Bytes placed in the buffer by the last read_frame.
  uint32_t frame_byte_count() const { return frame_bytes_; }

  // Stream size in bytes; 0xFFFFFFFF (with last error 3) on failure.
  uint32_t file_size();
  // Back to byte 0 with the frame counters reset. False with last error 3.
  bool rewind();
  // Positions the stream so that the next header read delivers frame k (fixed frame size).
  bool reposition(uint32_t frame, uint32_t frame_size);
  // Positions at frame k of a stream whose frames may be padded (44.1 / 22.05 kHz).
  bool reposition_padded(uint32_t frame, uint32_t unpadded_frame_size, Header* header,
                         const uint32_t* padding_table, uint32_t padding_entries);

  int32_t current_frame() const { return current_frame_; }  // -1 before the first header
  int32_t highest_frame() const { return highest_frame_; }  // -1 before the first header
  bool not_seekable() const { return not_seekable_; }
  bool single_channel() const { return single_channel_; }
  // Byte offset of the first frame header found by the initial search (after any
  // leading ID3v2 tag or junk); repositioning counts frames from here. 0 before.
  uint32_t data_start() const { return data_start_; }

  // True when a header word can start a frame: 12 sync bits, a layer, a bit rate
  // other than free format (0) and 15, and a sampling frequency other than index 3.
  static bool plausible_header(uint32_t header_word);

 private:
  // See bitstream.cpp.
  bool read_bytes(void* destination, uint32_t count);
  bool seek_from_start(uint32_t position);
  bool step_back_three();
  bool skip_id3v2_tag();

  int fd_ = -1;                        // file mode: the open file
  uint32_t buffer_[kBufferWords + 1];  // frame body in big-endian words, plus a zero guard word
  uint32_t frame_bytes_ = 0;           // bytes placed by the last frame read
  uint32_t word_ = 0;                  // index of the word holding the next bit
  uint32_t bit_index_ = 0;             // bits already taken from that word (0-31)
  uint32_t syncword_ = 0;              // first header's fixed fields, file byte order
  bool single_channel_ = false;        // first header was single channel
  int32_t current_frame_ = -1;         // frame whose header was read last
  int32_t highest_frame_ = -1;         // highest frame counter reached
  bool not_seekable_ = false;          // cannot be repositioned
  bool callback_mode_ = false;         // read through the caller's callbacks
  uint32_t handle_ = 0;                // value returned by the open callback
  StreamCallbacks callbacks_;          // the caller's callbacks
  uint32_t position_ = 0;              // byte position of the stream, as we moved it
  uint32_t data_start_ = 0;            // offset of the first frame header
  uint32_t dirty_bytes_ = 0;           // buffer bytes that may hold old data
  bool at_stream_start_ = true;        // a leading tag may still have to be skipped
};

}  // namespace sonidec

#endif  // SONIDEC_BITSTREAM_H
