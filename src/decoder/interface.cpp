// The exported player interface. Every export catches everything: failures leave
// an error code for LastError and never escape as exceptions.
#include <cstring>
#include <memory>
#include <string>

#include "args.h"
#include "errors.h"
#include "files.h"
#include "mci_buffer.h"
#include "player_thread.h"
#include "sonidec.h"
#include "synth.h"
#include "wavefile_obuffer.h"
#include "waveout.h"

using namespace sonidec;

namespace {

MPEG_Args* g_args = nullptr;            // null until init, null again after deinit
uint8_t* g_finished = nullptr;          // the caller's flag given to the last Play
std::unique_ptr<TPlayThread> g_thread;  // the current decoding thread, or none
std::string g_input_file_name;          // file name of the open stream ("" for callbacks)
DeviceLink g_device;                    // the sound device of the current playback, if any
bool g_gapless = true;                  // streams opened from now on are trimmed (UseGapless)

void ClearError() {
  set_last_error(SONIDEC_NO_ERROR);
}

// Makes what an opened stream describes the open stream's.
void Adopt(OpenedStream& s) {
  MPEG_Args& a = *g_args;
  a.not_seekable = s.not_seekable;
  a.stream.swap(s.stream);
  a.header.swap(s.header);
  a.index.swap(s.index);
  a.info_frame = s.info_frame;
  a.first_frequency = s.first_frequency;
  a.first_samples = s.first_samples;
  a.first_single = s.first_single;
  g_input_file_name.swap(s.file_name);
  a.length_ms = s.length_ms;
  a.length_exact = s.length_exact;
  a.variable_rate = s.variable_rate;
  a.average_bitrate = s.average_bitrate;
  a.timeline = s.timeline;
}

// Once the decoding thread has told that the join was heard, the queued stream
// becomes the open one here, on the caller's thread, which owns what describes
// the open stream. Every export looks first.
void Settle() {
  if (g_args == nullptr) return;
  std::unique_ptr<OpenedStream> before;
  {
    std::lock_guard<std::mutex> lock(g_args->join_m);
    if (g_args->join != JoinState::heard) return;
    OpenedStream& next = *g_args->queued;
    // next now holds what the stream heard before had. The latest header is the
    // thread's to tell (it reads the new stream's headers): it did at the join.
    Adopt(next);
    g_args->start_ms = next.start_ms;
    g_args->end_ms = next.end_ms;
    g_finished = next.finished;
    before = std::move(g_args->queued);
    g_args->join = JoinState::none;
  }
  // The thread decodes only the new stream now; the one before is closed here.
}

// What the playback that has just ended had queued is dropped.
void ForgetQueued() {
  std::unique_ptr<OpenedStream> dropped;
  std::lock_guard<std::mutex> lock(g_args->join_m);
  dropped = std::move(g_args->queued);
  g_args->join = JoinState::none;
  g_args->decoding_ended = false;
  g_args->join_pending = false;
}
void Fail(int32_t code) {
  set_last_error(code);
}
// Every export but LastError starts here: the error is cleared, and a library that is
// not initialised refuses the call with error 2.
bool Initialised() {
  ClearError();
  if (g_args != nullptr) {
    Settle();
    return true;
  }
  Fail(SONIDEC_INCORRECT_MODE);
  return false;
}
int32_t Mode() {
  std::lock_guard<std::mutex> lock(g_args->end_m);
  return g_args->mode.load();
}
bool HasStream() {
  return g_args->stream != nullptr && g_args->header != nullptr;
}
bool StreamModes() {
  int32_t m = Mode();
  return m >= SONIDEC_MODE_OPEN && m <= SONIDEC_MODE_PAUSED && HasStream();
}

uint32_t Length() {
  const int32_t length = g_args->length_ms.load();
  return length < 0 ? 0 : static_cast<uint32_t>(length);
}

void SetCompletionFlag(uint8_t value) {
  if (g_finished != nullptr) std::atomic_ref<uint8_t>(*g_finished).store(value);
}

// Waits for the thread of the last playback to end. One that ended by itself may
// still be playing out its last blocks on the device: those are dropped (they
// belong to a song the caller has moved on from), so that the wait is short.
// The device falls silent at once, before the thread has discarded its queue.
void JoinThread() {
  if (!g_thread) return;
  g_args->stop_request = true;
  g_device.Pause();  // also wakes the thread for the request
  g_thread->Wait();
  g_args->stop_request = false;
  Settle();
  ForgetQueued();
}

// What a playback leaves behind that must not reach the next one.
void ClearRequests() {
  g_args->stop_request = false;
}

bool StopPlayback() {
  int32_t m = Mode();
  if (m == SONIDEC_MODE_FINISHED) {
    g_args->mode = SONIDEC_MODE_OPEN;
    return true;
  }
  if (m != SONIDEC_MODE_PLAYING && m != SONIDEC_MODE_PAUSED) {
    Fail(SONIDEC_INCORRECT_MODE);
    return false;
  }
  JoinThread();
  ClearRequests();
  g_args->mode = SONIDEC_MODE_OPEN;
  SetCompletionFlag(0);
  return true;
}

int32_t StartPlayback(uint32_t start, uint32_t end, uint8_t* finished) {
  MPEG_Args& a = *g_args;
  // The previous playback's thread ends before its flag is cleared: a thread that is
  // just finishing would otherwise set the flag of the new playback.
  JoinThread();
  ClearRequests();
  g_finished = finished;
  SetCompletionFlag(0);

  Header& header = *a.header;
  const uint32_t length = Length();
  // End 0 is the end of the stream, also for the start: Play(t, 0) plays from t.
  if (0 < start && start < (end == 0 ? length : end) && start < length) a.start_ms = start;
  // To the end of the stream, also when its length is an estimate.
  a.end_ms = end == 0 || end >= length ? 0 : end;
  a.position_ms = static_cast<int32_t>(a.start_ms);

  auto context = std::make_unique<PlayContext>();
  // The output takes the stream's first format; frames of another are adapted to it.
  bool single = a.first_single;
  context->channel_selection = single ? 1u : static_cast<unsigned>(a.channel_selection != 0);
  context->layer = header.layer();
  context->mode = header.mode();
  float scale = a.use_own_scalefactor ? a.scalefactor : 32768.0f;
  unsigned channels = (single || context->channel_selection != 0) ? 1 : 2;
  a.device_frequency = a.output_kind == SONIDEC_OUTPUT_WAVE_FILE ? 0 : a.first_frequency;
  a.device_channels = channels;

  try {
    context->filter0 = std::make_unique<SynthesisFilter>(0, scale);
    if (channels == 2) context->filter1 = std::make_unique<SynthesisFilter>(1, scale);
    if (a.output_kind == SONIDEC_OUTPUT_WAVE_FILE) {
      // Converting a stream into its own file would truncate the input.
      if (!g_input_file_name.empty() &&
          platform::SameFile(g_input_file_name.c_str(), a.output_file_name)) {
        throw TMPEGError(kOutputDeviceFailure);
      }
      context->output = std::make_unique<Wavefile_Obuffer>(channels, a.first_frequency,
                                                           a.first_samples, a.output_file_name);
    } else {
      auto device = std::make_unique<MCIbuffer>(channels, a.first_frequency, a.first_samples,
                                                a.sound_device, &g_device);
      // Neither a stop nor a seek waits for the device to finish a block.
      device->watch_requests(&a.stop_request, &a.seek_request);
      context->output = std::move(device);
    }
  } catch (const TMPEGError&) {
    a.mode = SONIDEC_MODE_OPEN;
    Fail(SONIDEC_OUTPUT_FAILURE);
    return 1;
  } catch (...) {
    a.mode = SONIDEC_MODE_OPEN;
    Fail(SONIDEC_INTERNAL_ERROR);
    return 1;
  }

  g_thread.reset();
  g_thread = std::make_unique<TPlayThread>(g_args, std::move(context), finished);
  a.mode = SONIDEC_MODE_PLAYING;
  g_thread->Start(a.priority);
  return 0;
}

void CloseStream() {
  JoinThread();
  ClearRequests();
  g_args->header.reset();
  g_args->index.reset();
  g_args->stream.reset();
  g_input_file_name.clear();
  g_args->length_ms = -1;
  g_args->position_ms = 0;
  g_args->mode = SONIDEC_MODE_CLOSED;
}

// Reads the first audio frame of the stream: its first frame, or the one after it
// when that is an info frame. Used at Open and, for a stream that cannot be
// repositioned, after a rewind.
bool ReadFirstFrame(Ibitstream* stream, Header* header, bool info_frame) {
  Crc16* crc = nullptr;
  if (!header->read_header(stream, &crc)) return false;
  return !info_frame || header->read_header(stream, &crc);
}

// The decoder's own delay: its first output sample is the encoder's input sample
// 529 samples earlier (the synthesis filterbank and the overlap of the transform).
constexpr uint32_t kDecoderDelay = 529;

// Reads a stream's first header and its frames' index. The first header must be
// confirmed by the ones that follow it: false with error 3 when there is none, or
// when the stream holds nothing but an info frame.
bool ReadStream(std::unique_ptr<Ibitstream> stream, const std::string& name, OpenedStream* out) {
  auto header = std::make_unique<Header>();
  Crc16* crc = nullptr;
  if (!header->read_header(stream.get(), &crc)) {
    Fail(SONIDEC_STREAM_ERROR);
    return false;
  }
  auto index = std::make_unique<StreamIndex>();
  const bool info_frame = index->build(stream.get(), *header);
  // The first audio frame is read now: a stream that holds nothing but an info
  // frame has no audio. A seekable stream is repositioned by every playback.
  if (stream->not_seekable()) {
    if (info_frame && !header->read_header(stream.get(), &crc)) {
      Fail(SONIDEC_STREAM_ERROR);
      return false;
    }
  } else {
    StreamIndex::Location first;
    if (!index->locate(stream.get(), 0, &first) || !header->read_header(stream.get(), &crc)) {
      Fail(SONIDEC_STREAM_ERROR);
      return false;
    }
  }
  OpenedStream& o = *out;
  o.not_seekable = stream->not_seekable();
  o.info_frame = info_frame;
  o.first_frequency = header->frequency();
  o.first_samples = header->samples_per_frame();
  o.first_single = header->mode() == Header::single_channel;
  o.file_name = name;
  double total = index->length_ms();
  o.timeline = Timeline{};
  const uint64_t frames = index->counted_frames();
  const uint64_t all = frames * o.first_samples;
  const uint64_t added = uint64_t{index->encoder_delay()} + index->encoder_padding();
  // The record describes the stream only where the info frame's frame count is
  // trusted: a stream cut short or joined to another keeps every frame.
  if (g_gapless && index->gapless_record() && frames > 0 && all > added) {
    // The timeline: the encoder's delay and the decoder's own are left out at the
    // start, and it holds exactly the source's samples (every frame's, less the
    // delay and the padding).
    Timeline& t = o.timeline;
    const double rate = o.first_frequency;
    t.skip = uint64_t{index->encoder_delay()} + kDecoderDelay;
    t.skip_ms = 1000.0 * static_cast<double>(t.skip) / rate;
    t.keep = all - added;
    t.keep_ms = 1000.0 * static_cast<double>(t.keep) / rate;
    total = t.keep_ms;
  }
  o.length_ms = total >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(total);
  o.length_exact = index->exact();
  o.variable_rate = index->variable_rate();
  o.average_bitrate = static_cast<int32_t>(index->bitrate());
  o.stream = std::move(stream);
  o.header = std::move(header);
  o.index = std::move(index);
  return true;
}

}  // namespace

extern "C" {

SONIDEC_API bool init(void) {
  ClearError();
  if (g_args != nullptr) {
    Fail(SONIDEC_INCORRECT_MODE);
    return false;
  }
  try {
    g_args = new MPEG_Args();
    return true;
  } catch (...) {
    Fail(SONIDEC_INTERNAL_ERROR);
    return false;
  }
}

SONIDEC_API bool deinit(void) {
  ClearError();
  if (g_args == nullptr) return true;
  try {
    if (Mode() != SONIDEC_MODE_CLOSED) Close();
    JoinThread();
    g_thread.reset();
  } catch (...) {
  }
  delete g_args;
  g_args = nullptr;
  g_finished = nullptr;
  ClearError();
  return true;
}

SONIDEC_API bool UseScaleFactor(bool use, float scale) {
  if (!Initialised()) return false;
  g_args->use_own_scalefactor = use;
  if (use) g_args->scalefactor = scale;
  return true;
}

SONIDEC_API bool SetSndDevice(int32_t device) {
  if (!Initialised()) return false;
  int32_t last = static_cast<int32_t>(platform::waveOutGetNumDevs()) - 1;
  if (device > last) {
    Fail(SONIDEC_OUTPUT_FAILURE);
    return false;
  }
  g_args->sound_device = device;
  return true;
}

SONIDEC_API bool SetOutputDevice(int32_t kind, const char* file_name) {
  if (!Initialised()) return false;
  if (kind == SONIDEC_OUTPUT_DEVICE || kind == SONIDEC_OUTPUT_DEVICE_ALT) {
    g_args->output_kind = kind;
  } else if (kind == SONIDEC_OUTPUT_WAVE_FILE) {
    g_args->output_kind = kind;
    // A name that does not fit is not cut short (that would write another file):
    // it is left empty, and creating the output fails.
    std::memset(g_args->output_file_name, 0, sizeof g_args->output_file_name);
    if (file_name != nullptr && std::strlen(file_name) < sizeof g_args->output_file_name) {
      std::strcpy(g_args->output_file_name, file_name);
    }
  }
  return true;
}

SONIDEC_API int32_t LastError(void) {
  int32_t code = last_error();
  set_last_error(SONIDEC_NO_ERROR);
  return code;
}

namespace {
// Calls that need an open stream: false with error 2 unless one is.
bool StreamOpen() {
  if (!Initialised()) return false;
  if (StreamModes()) return true;
  Fail(SONIDEC_INCORRECT_MODE);
  return false;
}
}  // namespace

SONIDEC_API int32_t GetCurrentPos(void) {
  if (!StreamOpen()) return -1;
  if (g_args->join_pending && g_args->device_frequency != 0) {
    // The join is not heard yet: the position is the current range's end less what
    // the device still holds of it.
    const uint64_t at = g_args->join_samples.load();
    const uint64_t heard = g_device.Heard();
    const int64_t left_ms =
        at > heard ? static_cast<int64_t>((at - heard) * 1000 / g_args->device_frequency) : 0;
    const int64_t ms = g_args->join_position_ms.load() - left_ms;
    if (g_args->join_pending) return ms > 0 ? static_cast<int32_t>(ms) : 0;
  }
  // The position heard: what was decoded, less what the device still holds.
  const int32_t decoded = g_args->position_ms.load();
  const uint32_t queued = g_device.QueuedMs();
  return decoded > static_cast<int64_t>(queued) ? decoded - static_cast<int32_t>(queued) : 0;
}

SONIDEC_API int32_t GetLength(void) {
  Settle();
  return g_args == nullptr ? -1 : g_args->length_ms.load();
}

namespace {
// A field of the latest header; -1 with error 2 unless a stream is open.
int32_t LatestField(std::atomic<int32_t> HeaderSnapshot::*field) {
  if (!StreamOpen()) return -1;
  return (g_args->latest.*field).load();
}
}  // namespace

SONIDEC_API int32_t GetStereoMode(void) {
  return LatestField(&HeaderSnapshot::mode);
}
SONIDEC_API int32_t GetLayer(void) {
  return LatestField(&HeaderSnapshot::layer);
}
SONIDEC_API int32_t GetBitrate(void) {
  if (StreamOpen() && g_args->variable_rate) return g_args->average_bitrate;
  return LatestField(&HeaderSnapshot::bitrate);
}
SONIDEC_API int32_t GetFrequency(void) {
  return LatestField(&HeaderSnapshot::frequency);
}

SONIDEC_API int32_t Seekable(void) {
  if (!StreamOpen()) return 0;
  return g_args->not_seekable ? 0 : 1;
}

SONIDEC_API void ResetPlayerMode(void) {
  if (!Initialised()) return;
  // A reset is final: the thread sets nothing after mode 2.
  std::lock_guard<std::mutex> lock(g_args->end_m);
  if (g_args->mode.load() == SONIDEC_MODE_FINISHED) {
    g_args->mode = SONIDEC_MODE_OPEN;
    SetCompletionFlag(0);
  }
}

SONIDEC_API int32_t GetPlayerMode(void) {
  if (!Initialised()) return -1;
  return Mode();
}

SONIDEC_API bool SetPriority(int32_t priority) {
  if (!Initialised()) return false;
  g_args->priority = priority;
  int32_t m = Mode();
  if ((m == SONIDEC_MODE_PLAYING || m == SONIDEC_MODE_PAUSED) && g_thread) {
    g_thread->SetPriority(priority);
  }
  return true;
}

SONIDEC_API bool Seek(uint32_t ms) {
  if (!Initialised()) return false;
  if (g_args->not_seekable) {
    Fail(SONIDEC_NOT_SEEKABLE);
    return false;
  }
  int32_t m = Mode();
  if (m != SONIDEC_MODE_PLAYING && m != SONIDEC_MODE_PAUSED) {
    Fail(SONIDEC_INCORRECT_MODE);
    return false;
  }
  if (g_args->length_ms < 0 || ms > Length()) return false;
  // A new request number: the thread follows the latest request, whatever it is doing.
  const uint64_t number = (g_args->seek_request.load() >> 32) + 1;
  g_args->seek_request = (number << 32) | ms;
  g_device.Wake();
  return true;
}

SONIDEC_API bool Open(const char* file_name, bool use_callbacks, SonidecOpenProc open_proc,
                      SonidecCloseProc close_proc, SonidecRewindProc rewind_proc,
                      SonidecReadProc read_proc, SonidecSeekProc seek_proc,
                      SonidecSizeProc size_proc, uint32_t user) {
  if (!Initialised()) return false;
  if (Mode() >= SONIDEC_MODE_FINISHED) {
    Fail(SONIDEC_INCORRECT_MODE);
    return false;
  }
  try {
    std::unique_ptr<Ibitstream> stream;
    std::string name;
    if (use_callbacks) {
      if (open_proc == nullptr || close_proc == nullptr || rewind_proc == nullptr ||
          read_proc == nullptr || seek_proc == nullptr || size_proc == nullptr) {
        Fail(SONIDEC_STREAM_ERROR);
        return false;
      }
      StreamCallbacks callbacks{open_proc, close_proc, rewind_proc, read_proc,
                                seek_proc, size_proc,  user};
      stream = std::make_unique<Ibitstream>(callbacks);
    } else {
      if (file_name == nullptr) {
        Fail(SONIDEC_STREAM_ERROR);
        return false;
      }
      name = file_name;
      stream = std::make_unique<Ibitstream>(name.c_str());
    }
    OpenedStream opened;
    if (!ReadStream(std::move(stream), name, &opened)) return false;
    ClearError();
    // The new stream replaces the one open before (if any) only once it is usable.
    JoinThread();
    ClearRequests();
    Adopt(opened);
    g_args->latest.Take(*g_args->header);
    g_args->position_ms = 0;
    g_args->start_ms = 0;
    g_args->end_ms = 0;
    g_args->mode = SONIDEC_MODE_OPEN;
    return true;
  } catch (...) {
    if (last_error() == SONIDEC_NO_ERROR) Fail(SONIDEC_INTERNAL_ERROR);
    return false;
  }
}

SONIDEC_API int32_t Play(uint32_t start_ms, uint32_t end_ms, uint8_t* finished) {
  if (!Initialised()) return 0;
  if (!HasStream() || Mode() > SONIDEC_MODE_FINISHED || Mode() == SONIDEC_MODE_CLOSED) {
    Fail(SONIDEC_INCORRECT_MODE);
    return 0;
  }
  try {
    return StartPlayback(start_ms, end_ms, finished);
  } catch (...) {
    g_args->mode = SONIDEC_MODE_OPEN;
    Fail(SONIDEC_INTERNAL_ERROR);
    return 1;
  }
}

SONIDEC_API bool Pause(bool resume) {
  if (!Initialised()) return false;
  if (!g_thread) {
    Fail(SONIDEC_INCORRECT_MODE);
    return false;
  }
  // The mode flips here, and the device with it, so that a pause is heard at
  // once and a resume right after it is not lost. The thread only notices
  // that it is paused (it may be waiting for the device meanwhile).
  int32_t from = resume ? SONIDEC_MODE_PAUSED : SONIDEC_MODE_PLAYING;
  if (g_args->mode.compare_exchange_strong(from,
                                           resume ? SONIDEC_MODE_PLAYING : SONIDEC_MODE_PAUSED)) {
    if (resume) {
      g_device.Resume();
    } else {
      g_device.Pause();
    }
  } else if (resume) {
    // A pause that came just as the stream ended must not hold its play-out.
    g_device.Resume();
  }
  return true;
}

SONIDEC_API bool Restart(void) {
  if (g_args == nullptr || g_finished == nullptr || !HasStream() ||
      (Mode() != SONIDEC_MODE_OPEN && Mode() != SONIDEC_MODE_FINISHED)) {
    Fail(SONIDEC_INCORRECT_MODE);
    return false;
  }
  try {
    // The previous playback's thread may still be playing out its last blocks.
    JoinThread();
    ClearRequests();
    SetCompletionFlag(0);
    // A seekable stream is repositioned by the playback; one that is not is read
    // again from its start.
    if (g_args->not_seekable) {
      auto header = std::make_unique<Header>();
      if (!g_args->stream->rewind() ||
          !ReadFirstFrame(g_args->stream.get(), header.get(), g_args->info_frame)) {
        Fail(SONIDEC_STREAM_ERROR);
        return false;
      }
      g_args->header = std::move(header);
      g_args->latest.Take(*g_args->header);
    }
    g_args->mode = SONIDEC_MODE_OPEN;
    const uint32_t start = g_args->start_ms;
    const uint32_t end = g_args->end_ms;
    return Play(start, end == 0 ? 0 : end, g_finished) == 0;
  } catch (...) {
    if (last_error() == SONIDEC_NO_ERROR) Fail(SONIDEC_INTERNAL_ERROR);
    return false;
  }
}

SONIDEC_API bool Stop(void) {
  if (!Initialised()) return false;
  return StopPlayback();
}

SONIDEC_API bool Close(void) {
  if (!Initialised()) return false;
  if (Mode() == SONIDEC_MODE_CLOSED) {
    Fail(SONIDEC_INCORRECT_MODE);
    return false;
  }
  int32_t m = Mode();
  if (m == SONIDEC_MODE_PLAYING || m == SONIDEC_MODE_PAUSED) StopPlayback();
  CloseStream();
  return true;
}

SONIDEC_API bool UseGapless(bool on) {
  ClearError();
  g_gapless = on;
  return true;
}

SONIDEC_API bool QueueNext(const char* file_name, uint32_t start_ms, uint32_t end_ms,
                           uint8_t* next_finished) {
  if (!Initialised()) return false;
  MPEG_Args& a = *g_args;
  const auto refused = [&] {
    std::lock_guard<std::mutex> lock(a.join_m);
    return a.join != JoinState::none || a.decoding_ended;
  };
  const int32_t m = Mode();
  if ((m != SONIDEC_MODE_PLAYING && m != SONIDEC_MODE_PAUSED) || !g_thread ||
      a.device_frequency == 0 || refused()) {
    Fail(SONIDEC_INCORRECT_MODE);
    return false;
  }
  try {
    if (file_name == nullptr) {
      Fail(SONIDEC_STREAM_ERROR);
      return false;
    }
    auto next = std::make_unique<OpenedStream>();
    if (!ReadStream(std::make_unique<Ibitstream>(file_name), file_name, next.get())) return false;
    ClearError();
    const unsigned channels = next->first_single ? 1 : 2;
    if (next->first_frequency != a.device_frequency || channels != a.device_channels) {
      Fail(SONIDEC_FORMAT_DIFFERS);
      return false;
    }
    // The range as Play takes it.
    const uint32_t length = next->length_ms < 0 ? 0 : static_cast<uint32_t>(next->length_ms);
    next->start_ms = 0 < start_ms && start_ms < (end_ms == 0 ? length : end_ms) && start_ms < length
                         ? start_ms
                         : 0;
    next->end_ms = end_ms == 0 || end_ms >= length ? 0 : end_ms;
    next->finished = next_finished;
    if (next_finished != nullptr) std::atomic_ref<uint8_t>(*next_finished).store(0);
    std::lock_guard<std::mutex> lock(a.join_m);
    if (a.join != JoinState::none || a.decoding_ended) {
      Fail(SONIDEC_INCORRECT_MODE);
      return false;
    }
    a.queued = std::move(next);
    a.join = JoinState::queued;
    g_device.Wake();  // the thread may wait for one at the end of the range
    return true;
  } catch (...) {
    if (last_error() == SONIDEC_NO_ERROR) Fail(SONIDEC_STREAM_ERROR);
    return false;
  }
}

SONIDEC_API bool CancelNext(void) {
  if (!Initialised()) return false;
  std::unique_ptr<OpenedStream> dropped;
  std::lock_guard<std::mutex> lock(g_args->join_m);
  if (g_args->join == JoinState::none) return true;
  if (g_args->join != JoinState::queued) {
    Fail(SONIDEC_INCORRECT_MODE);
    return false;
  }
  dropped = std::move(g_args->queued);
  g_args->join = JoinState::none;
  return true;
}

SONIDEC_API bool SetVolume(uint32_t percent) {
  ClearError();
  g_device.SetVolume(percent);
  return true;
}

}  // extern "C"
