// MPEG_Args: the one player-state record that the exported functions share with
// the decoding thread, and the play context that a playback owns.
//
// A NOTE ON THREADS: the caller's thread (one at a time) runs the exports; the
// decoding thread runs TPlayThread::Run. They take no lock. The stop request
// and seek request are written by the caller and polled by the thread once per
// frame (and while it waits for the device); the position, the length while it
// is an estimate, the latest-header snapshot and the caller's completion flag
// are written by the thread and polled by the caller. The player mode is
// written by both: Pause flips playing and paused, the thread sets the others.
// Everything else is written by the caller only while no thread runs, or
// belongs to the thread's play context.
#ifndef SONIDEC_ARGS_H
#define SONIDEC_ARGS_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "bitstream.h"
#include "header.h"
#include "stream_index.h"

namespace sonidec {

class Crc16;
class FormatAdapter;
class LayerIII_Decoder;
class Obuffer;
class SynthesisFilter;
class TrimStage;

struct Args {
  virtual ~Args() = default;
};

// What the caller may read about the latest header while the thread reads new ones.
struct HeaderSnapshot {
  std::atomic<int32_t> layer{0};         // 1, 2 or 3
  std::atomic<int32_t> mode{0};          // channel mode 0-3
  std::atomic<int32_t> bitrate{0};       // bits per second
  std::atomic<int32_t> frequency{0};     // Hz
  std::atomic<float> ms_per_frame{0.f};  // frame duration of the latest header

  void Take(const Header& header) {
    layer = static_cast<int32_t>(header.layer());
    mode = static_cast<int32_t>(header.mode());
    bitrate = static_cast<int32_t>(header.bitrate());
    frequency = static_cast<int32_t>(header.frequency());
    ms_per_frame = header.ms_per_frame();
  }
};

// A stream's timeline (see sonidec.h): the decoded samples it keeps, counted from
// its first audio frame.
struct Timeline {
  static constexpr uint64_t kToTheEnd = ~uint64_t{0};
  uint64_t skip = 0;          // samples left out at the start
  uint64_t keep = kToTheEnd;  // samples kept after them
  double skip_ms = 0;         // skip, in ms of the first frame's rate
  double keep_ms = 0;         // keep, in ms (when not to the end)
};

// A stream as Open (or QueueNext) reads it, before it becomes the open one.
struct OpenedStream {
  std::unique_ptr<Ibitstream> stream;
  std::unique_ptr<Header> header;  // of its first audio frame
  std::unique_ptr<StreamIndex> index;
  std::string file_name;  // "" for callbacks
  bool info_frame = false;
  bool not_seekable = false;
  uint32_t first_frequency = 0;
  uint32_t first_samples = 0;
  bool first_single = false;
  int32_t length_ms = -1;  // on its timeline
  bool length_exact = false;
  bool variable_rate = false;
  int32_t average_bitrate = 0;
  Timeline timeline;
  // For a queued stream: its range (end 0 = to its end) and completion flag.
  uint32_t start_ms = 0;
  uint32_t end_ms = 0;
  uint8_t* finished = nullptr;
};

// Where the next-stream queue stands. queued: QueueNext has given one; decoding:
// the decoding thread has begun it after the current range, which is still being
// heard; heard: the join has been heard, and the caller's thread has yet to make the
// queued stream the open one (at its next call).
enum class JoinState { none, queued, decoding, heard };

struct MPEG_Args : Args {
  std::atomic<bool> stop_request{false};  // set by Stop; the thread ends at its next turn
  bool not_seekable = false;              // copied from the stream at Open
  int32_t sound_device = 0;               // wave-output device, -1 = default device
  // The latest reposition request: a request number in the high 32 bits (the thread
  // follows a number it has not followed yet, so a later Seek always wins) and the
  // time in ms in the low 32 bits.
  std::atomic<uint64_t> seek_request{0};
  std::unique_ptr<Ibitstream> stream;   // the open input stream
  std::unique_ptr<Header> header;       // header of the most recently read frame
  std::unique_ptr<StreamIndex> index;   // the frames of the open stream
  int32_t channel_selection = 0;        // 0 both channels (1 = left only, for mono)
  bool use_own_scalefactor = false;     // set by UseScaleFactor
  float scalefactor = 32768.0f;         // PCM scale for the synthesis filters
  uint32_t start_ms = 0;                // playback starts with the frame playing then
  uint32_t end_ms = 0;                  // and ends after the frame playing then; 0: at the end
  std::atomic<int32_t> position_ms{0};  // start of the frame decoded next
  std::atomic<int32_t> length_ms{-1};   // of the open stream; -1 when none
  bool length_exact = false;            // else the thread extends it as it plays
  bool info_frame = false;              // the stream starts with an info frame
  // The format of the first audio frame, which every playback's output takes.
  uint32_t first_frequency = 0;      // Hz
  uint32_t first_samples = 0;        // per channel in a frame
  bool first_single = false;         // single channel
  bool variable_rate = false;        // the stream's bit rate varies
  int32_t average_bitrate = 0;       // of a variable-rate stream, bits per second
  std::atomic<int32_t> priority{0};  // thread priority level (normal by default)
  std::atomic<int32_t> mode{0};      // SonidecMode
  // The thread sets the completion flag and mode 2 under it; the caller reads the
  // mode and resets it under it.
  std::mutex end_m;
  int32_t output_kind = 0;          // 0 or 1 = sound device, 2 = WAV file
  char output_file_name[260] = {};  // WAV file for output kind 2
  HeaderSnapshot latest;            // fields of the latest header
  Timeline timeline;                // of the open stream
  uint32_t device_frequency = 0;    // the sound device's format in the current playback
  unsigned device_channels = 0;

  // The next-stream queue, shared with the decoding thread under join_m.
  std::mutex join_m;
  JoinState join = JoinState::none;
  std::unique_ptr<OpenedStream> queued;  // while join is not none
  bool decoding_ended = false;           // the current range's decoding has ended without one
  // While join is decoding: the device's sample count at the join and the current
  // stream's position there, from which the position heard is told.
  std::atomic<bool> join_pending{false};
  std::atomic<uint64_t> join_samples{0};
  std::atomic<int32_t> join_position_ms{0};
};

// What one playback owns: created by Play, used and released by the thread.
struct PlayContext {
  Crc16* crc = nullptr;                      // CRC of the current frame, or none
  unsigned channel_selection = 0;            // 0 both, 1 left only
  uint32_t layer = 0;                        // layer being decoded
  uint32_t mode = 0;                         // channel mode of the stream
  std::unique_ptr<SynthesisFilter> filter0;  // channel 0
  std::unique_ptr<SynthesisFilter> filter1;  // channel 1, or none
  std::unique_ptr<Obuffer> output;           // sound device or WAV file
  std::unique_ptr<LayerIII_Decoder> layer3;  // while Layer III is decoded
  // Where the decoders put their samples: the trim stage, which hands the samples
  // of the timeline on to the output, or from the first frame of another rate or
  // channel count on, to the adapter in front of it.
  Obuffer* target = nullptr;
  std::unique_ptr<TrimStage> trim;
  std::unique_ptr<FormatAdapter> adapter;
  uint32_t output_frequency = 0;  // Hz, of the output (the playback's first frame)
  uint32_t output_samples = 0;    // per channel in an output frame
  uint32_t frequency = 0;         // Hz, of the frames being decoded
  uint32_t samples = 0;           // per channel in those frames
  bool single = false;            // those frames are single channel

  PlayContext();
  ~PlayContext();
};

}  // namespace sonidec

#endif  // SONIDEC_ARGS_H
