// StreamIndex: what the decoder knows about the frames of the open stream: how many
// there are, how long they play, and where the frame that plays at a given time
// begins.
//
// Its sources, best first: an info frame at the start (Xing, "Info" or VBRI), whose
// frame count gives the length at once; a walk over the frame headers of a seekable
// stream, read in large blocks without decoding; and for a stream that cannot be
// repositioned, an estimate from its size and the first frame. Positions are always
// found by walking the headers (a checkpoint every kStride frames is kept), so that a
// reposition lands on the frame that plays at the requested time in every kind of
// stream, constant or variable bit rate, with or without junk between frames.
//
// Used by Open on the caller's thread, then only by the decoding thread.
#ifndef SONIDEC_STREAM_INDEX_H
#define SONIDEC_STREAM_INDEX_H

#include <cstdint>
#include <vector>

namespace sonidec {

class Header;
class Ibitstream;

// v >= 0 rounded to the nearest whole number, halves upwards (lround without the
// maths library, which the library does not link).
inline uint64_t round_to_count(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 18446744073709551615.0) return ~uint64_t{0};
  const uint64_t whole = static_cast<uint64_t>(v);
  return v - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

class StreamIndex {
 public:
  static constexpr uint32_t kStride = 16;  // frames between checkpoints
  // Bytes of headers Open walks at most (about an hour at 128 kbit/s, read in a few
  // tens of milliseconds); the length of a longer stream is estimated from them
  // and becomes exact as the playback or a reposition walks on.
  static constexpr uint64_t kOpenWalkBytes = 64u << 20;
  // And for at most this long (a slow disk), so that Open keeps its caller briefly.
  static constexpr double kOpenWalkSeconds = 0.04;

  // Where a frame begins and when it plays.
  struct Location {
    uint64_t position = 0;  // byte offset of its header
    int32_t frame = 0;      // number among the audio frames, from 0
    double start_ms = 0;    // time at which it starts
  };

  // Takes the stream just after Open read its first frame (header and body). Returns
  // true when that frame is an info frame rather than audio.
  bool build(Ibitstream* stream, const Header& first, uint64_t walk_bytes = kOpenWalkBytes);

  // Length in ms of all audio frames (an estimate unless exact()).
  double length_ms() const { return length_ms_; }
  bool exact() const { return exact_; }
  // Bits per second: the table rate of a constant-rate stream, else the average.
  uint32_t bitrate() const { return bitrate_; }
  bool variable_rate() const { return variable_; }
  // The info frame's count of audio frames when it was trusted, else 0.
  uint32_t counted_frames() const { return frames_; }
  // LAME's tag in the info frame: the encoder delay and padding in samples.
  bool gapless_record() const { return gapless_; }
  uint32_t encoder_delay() const { return encoder_delay_; }
  uint32_t encoder_padding() const { return encoder_padding_; }

  // Positions the stream at the frame that plays at ms (the first one for 0) and
  // returns where it is; past the last frame, at the end of the data. False when the
  // stream cannot be repositioned or the move fails.
  bool locate(Ibitstream* stream, double ms, Location* where);

 private:
  struct Checkpoint {
    uint64_t position;
    double start_ms;
    int32_t frame;
  };
  // Walks the headers on from where the walk stopped until the frame that plays at
  // ms is passed, the data ends, or the walk has covered `limit` bytes of frames.
  // A walk given seconds > 0 also stops once it has taken that long.
  void scan_to(Ibitstream* stream, double ms, uint64_t limit = ~uint64_t{0}, double seconds = 0);

  double length_ms_ = 0;
  bool exact_ = false;
  uint32_t bitrate_ = 0;
  bool variable_ = false;
  uint32_t frames_ = 0;
  bool gapless_ = false;
  uint32_t encoder_delay_ = 0;
  uint32_t encoder_padding_ = 0;
  uint64_t first_audio_ = 0;  // offset of the first audio frame
  double frame_ms_ = 0;       // duration of the first audio frame

  std::vector<Checkpoint> checkpoints_;
  bool scan_done_ = false;
  uint64_t scan_position_ = 0;  // where the walk continues
  int32_t scan_frames_ = 0;     // audio frames walked
  double scan_ms_ = 0;          // and their duration
  uint64_t scan_bytes_ = 0;     // and their bytes
  uint32_t scan_first_rate_ = 0;
  bool scan_rates_differ_ = false;
};

}  // namespace sonidec

#endif  // SONIDEC_STREAM_INDEX_H
