#include "stream_index.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "bitstream.h"
#include "errors.h"
#include "header.h"

namespace sonidec {

namespace {

uint32_t Be32(const Ibitstream& s, uint32_t at) {
  return (uint32_t{s.frame_byte(at)} << 24) | (uint32_t{s.frame_byte(at + 1)} << 16) |
         (uint32_t{s.frame_byte(at + 2)} << 8) | uint32_t{s.frame_byte(at + 3)};
}
bool TagAt(const Ibitstream& s, uint32_t at, const char* tag) {
  for (uint32_t i = 0; i < 4; ++i)
    if (s.frame_byte(at + i) != static_cast<uint8_t>(tag[i])) return false;
  return true;
}

struct InfoFrame {
  bool found = false;
  bool variable = false;  // "Xing" and VBRI; "Info" is what a constant-rate encoder writes
  uint32_t frames = 0;    // audio frames, 0 when not given
  uint32_t bytes = 0;     // bytes of the stream from the info frame on, 0 when not given
  bool gapless = false;   // LAME's tag follows, with the encoder delay and padding
  uint32_t delay = 0;     // samples the encoder put before the source
  uint32_t padding = 0;   // and after it
};

// LAME's tag follows the Xing/"Info" fields: a 9-byte encoder name, then at byte 21
// the encoder delay and the padding, 12 bits each. Encoders built on LAME's library
// name themselves "LAME", or "Lavc"/"Lavf" when they write the tag themselves.
void ReadLameTag(const Ibitstream& s, uint32_t at, uint32_t body, InfoFrame* info) {
  if (at + 24 > body) return;
  if (!TagAt(s, at, "LAME") && !TagAt(s, at, "Lavc") && !TagAt(s, at, "Lavf")) return;
  const uint32_t b0 = s.frame_byte(at + 21), b1 = s.frame_byte(at + 22), b2 = s.frame_byte(at + 23);
  info->gapless = true;
  info->delay = b0 << 4 | b1 >> 4;
  info->padding = (b1 & 0x0F) << 8 | b2;
}

// The Xing/"Info" frame: after the side information, the tag, a flags word, then the
// frame count (flag 1) and byte count (flag 2). VBRI: 32 bytes after the header, the
// tag, version, delay and quality words, then the byte count and the frame count.
// Offsets are into the frame body (after the 4-byte header).
InfoFrame ReadInfoFrame(const Ibitstream& s, const Header& h) {
  InfoFrame info;
  if (h.layer() != 3) return info;
  const uint32_t side = h.version() == Header::mpeg1
                            ? (h.mode() == Header::single_channel ? 17 : 32)
                            : (h.mode() == Header::single_channel ? 9 : 17);
  const uint32_t body = h.frame_size();
  for (uint32_t at : {side + (h.checksums() ? 2u : 0u), side}) {
    if (at + 16 > body || !(TagAt(s, at, "Xing") || TagAt(s, at, "Info"))) continue;
    info.found = true;
    info.variable = TagAt(s, at, "Xing");
    const uint32_t flags = Be32(s, at + 4);
    uint32_t field = at + 8;
    if (flags & 1) {
      info.frames = Be32(s, field);
      field += 4;
    }
    if ((flags & 2) && field + 4 <= body) info.bytes = Be32(s, field);
    if (flags & 2) field += 4;
    if (flags & 4) field += 100;  // the table of contents
    if (flags & 8) field += 4;    // the quality
    ReadLameTag(s, field, body, &info);
    return info;
  }
  if (32 + 18 <= body && TagAt(s, 32, "VBRI")) {
    info.found = true;
    info.variable = true;
    info.bytes = Be32(s, 32 + 10);
    info.frames = Be32(s, 32 + 14);
  }
  return info;
}

}  // namespace

bool StreamIndex::build(Ibitstream* stream, const Header& first, uint64_t walk_bytes) {
  const uint64_t first_header = stream->header_position();
  const uint32_t first_bytes = first.frame_size() + 4;
  const InfoFrame info = ReadInfoFrame(*stream, first);
  first_audio_ = info.found ? first_header + first_bytes : first_header;
  gapless_ = info.gapless;
  encoder_delay_ = info.delay;
  encoder_padding_ = info.padding;
  frame_ms_ = 1000.0 * first.samples_per_frame() / first.frequency();
  scan_position_ = first_audio_;
  const uint64_t end = stream->data_end();

  bool counted = false;
  if (info.found && info.frames > 0) {
    // A byte count that does not match the data says that the file was cut or
    // appended to: its frame count is not trusted then. More data than it counts,
    // by more than two frames, may be another stream joined to this one (however
    // short), whose frames the walk counts.
    // A stream that cannot be repositioned is checked against its size, when known.
    uint64_t data_end = end;
    if (data_end == Ibitstream::kUnknownEnd) {
      const uint32_t size = stream->file_size();
      set_last_error(SONIDEC_NO_ERROR);
      if (size != 0xFFFFFFFFu) data_end = size;
    }
    bool trusted = true;
    if (info.bytes != 0 && data_end != Ibitstream::kUnknownEnd && data_end > first_header) {
      const double actual = static_cast<double>(data_end - first_header);
      trusted = actual <= info.bytes + 2.0 * first_bytes &&
                info.bytes - actual <= actual / 50 + 2 * first_bytes;
    }
    if (trusted) {
      frames_ = info.frames;
      length_ms_ = info.frames * frame_ms_;
      exact_ = true;
      variable_ = info.variable;
      uint64_t bytes = info.bytes != 0 ? info.bytes - std::min(info.bytes, first_bytes)
                                       : (end != Ibitstream::kUnknownEnd ? end - first_audio_ : 0);
      bitrate_ = variable_ && bytes != 0 && length_ms_ > 0
                     ? static_cast<uint32_t>(round_to_count(bytes * 8000.0 / length_ms_))
                     : first.bitrate();
      counted = true;
    }
  }
  if (!counted && !stream->not_seekable()) {
    scan_to(stream, HUGE_VAL, walk_bytes, kOpenWalkSeconds);
    length_ms_ = scan_ms_;
    exact_ = scan_done_;
    if (!exact_ && scan_bytes_ > 0 && end != Ibitstream::kUnknownEnd && end > scan_position_) {
      // The rest at the rate of what was walked.
      length_ms_ += static_cast<double>(end - scan_position_) * scan_ms_ / scan_bytes_;
    }
    variable_ = scan_rates_differ_;
    // Junk between the frames makes the byte count wrong, not the frame count: the
    // info frame still describes the stream when the walk finds as many frames.
    if (info.found && info.frames > 0 && exact_ && scan_frames_ >= 0 &&
        static_cast<uint32_t>(scan_frames_) == info.frames) {
      frames_ = info.frames;
    }
    bitrate_ = variable_ && scan_ms_ > 0
                   ? static_cast<uint32_t>(round_to_count(scan_bytes_ * 8000.0 / scan_ms_))
                   : (scan_first_rate_ != 0 ? scan_first_rate_ : first.bitrate());
    counted = true;
  }
  if (!counted) {
    // Not seekable: the size (when known) over the first frame's size.
    const uint32_t size = stream->file_size();
    set_last_error(SONIDEC_NO_ERROR);
    const uint64_t data = size == 0xFFFFFFFFu || size <= first_audio_ ? 0 : size - first_audio_;
    const uint32_t unpadded = first_bytes - first.padding() * (first.layer() == 1 ? 4 : 1);
    length_ms_ = unpadded ? static_cast<double>(data / unpadded) * frame_ms_ : 0;
    bitrate_ = first.bitrate();
  }
  if (variable_) {
    // A variable rate reports its average, which callers tell from a constant rate by
    // its not being one of the table's rates.
    static const uint32_t kRates[] = {8000,   16000,  24000,  32000,  40000,  48000,
                                      56000,  64000,  80000,  96000,  112000, 128000,
                                      144000, 160000, 176000, 192000, 224000, 256000,
                                      288000, 320000, 352000, 384000, 416000, 448000};
    if (std::find(std::begin(kRates), std::end(kRates), bitrate_) != std::end(kRates)) ++bitrate_;
  }
  return info.found;
}

void StreamIndex::scan_to(Ibitstream* stream, double ms, uint64_t limit, double seconds) {
  if (scan_done_) return;
  if (stream->not_seekable() || !stream->seek_frame(scan_position_, scan_frames_)) {
    scan_done_ = true;
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (scan_ms_ <= ms && scan_bytes_ < limit) {
    if (seconds > 0 && scan_frames_ % 256 == 255 && std::chrono::steady_clock::now() > deadline)
      break;
    uint32_t word = 0;
    if (!stream->get_header(&word)) {
      scan_done_ = true;
      break;
    }
    FrameInfo f;
    FrameInfo::describe(word, stream->free_format_bytes(), &f);
    const uint64_t at = stream->header_position();
    if (f.bytes < 4 || !stream->skip_frame(f.bytes - 4)) {
      scan_done_ = true;  // the stream ends inside this frame: it is never decoded
      break;
    }
    if (scan_frames_ % kStride == 0) checkpoints_.push_back({at, scan_ms_, scan_frames_});
    const uint32_t rate = f.bitrate;
    if (scan_frames_ == 0) {
      scan_first_rate_ = rate;
    } else if (rate != scan_first_rate_) {
      scan_rates_differ_ = true;
    }
    ++scan_frames_;
    scan_ms_ += f.ms();
    scan_bytes_ += f.bytes;
    scan_position_ = at + f.bytes;
  }
  set_last_error(SONIDEC_NO_ERROR);
}

bool StreamIndex::locate(Ibitstream* stream, double ms, Location* where) {
  if (stream->not_seekable()) {
    set_last_error(SONIDEC_NOT_SEEKABLE);
    return false;
  }
  if (ms < 0) ms = 0;
  if (ms >= scan_ms_) scan_to(stream, ms);
  Location at{first_audio_, 0, 0.0};
  auto next = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), ms,
                               [](double t, const Checkpoint& c) { return t < c.start_ms; });
  if (next != checkpoints_.begin()) {
    const Checkpoint& c = *(next - 1);
    at = Location{c.position, c.frame, c.start_ms};
  }
  if (!stream->seek_frame(at.position, at.frame)) return false;
  for (;;) {
    uint32_t word = 0;
    if (!stream->get_header(&word)) {
      // Past the last frame: the next header read ends the playback.
      set_last_error(SONIDEC_NO_ERROR);
      break;
    }
    FrameInfo f;
    FrameInfo::describe(word, stream->free_format_bytes(), &f);
    at.position = stream->header_position();
    if (at.start_ms + f.ms() > ms || f.bytes < 4 || !stream->skip_frame(f.bytes - 4)) break;
    at.position += f.bytes;
    at.start_ms += f.ms();
    ++at.frame;
  }
  *where = at;
  return stream->seek_frame(at.position, at.frame);
}

}  // namespace sonidec
