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
int32_t g_stream_length = -1;           // ms, -1 when no stream is open
uint8_t* g_finished = nullptr;          // the caller's flag given to the last Play
std::unique_ptr<TPlayThread> g_thread;  // the current decoding thread, or none
std::string g_input_file_name;          // file name of the open stream ("" for callbacks)
DeviceLink g_device;                    // the sound device of the current playback, if any

void ClearError() {
  set_last_error(SONIDEC_NO_ERROR);
}
void Fail(int32_t code) {
  set_last_error(code);
}
int32_t Mode() {
  return g_args->mode.load();
}
bool HasStream() {
  return g_args->stream != nullptr && g_args->header != nullptr;
}
bool StreamModes() {
  int32_t m = Mode();
  return m >= SONIDEC_MODE_OPEN && m <= SONIDEC_MODE_PAUSED && HasStream();
}

uint32_t MsToFrame(uint32_t ms, float ms_per_frame) {
  if (ms_per_frame <= 0.f) return 0;
  long double frame = static_cast<long double>(ms) / static_cast<long double>(ms_per_frame);
  return frame >= 4294967295.0L ? 0xFFFFFFFFu : static_cast<uint32_t>(frame);
}

uint32_t FrameToMs(uint32_t frame, float ms_per_frame) {
  long double ms = static_cast<long double>(frame) * static_cast<long double>(ms_per_frame);
  return ms >= 4294967295.0L ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}

void SetCompletionFlag(uint8_t value) {
  if (g_finished != nullptr) std::atomic_ref<uint8_t>(*g_finished).store(value);
}

// Waits for a thread that has been asked to end (or has ended) and drops it.
void JoinThread() {
  if (!g_thread) return;
  // Without a stop request this waits for the end of a stream to be played
  // out. A playback that has ended can no longer be resumed, so a pause that
  // came just as it ended is lifted: it would hold the play-out for ever.
  if (!g_args->stop_request) g_device.Resume();
  g_thread->Wait();
}

// A stop is heard at once: the device falls silent before the thread has
// discarded its queue. A stream that has ended but is still being played out
// is cut short too.
bool StopPlayback() {
  int32_t m = Mode();
  if (m != SONIDEC_MODE_FINISHED && m != SONIDEC_MODE_PLAYING && m != SONIDEC_MODE_PAUSED) {
    Fail(SONIDEC_INCORRECT_MODE);
    return false;
  }
  g_args->stop_request = true;
  g_device.Pause();  // also wakes the thread for the request
  JoinThread();
  g_args->stop_request = false;
  g_args->mode = SONIDEC_MODE_OPEN;
  if (m != SONIDEC_MODE_FINISHED) SetCompletionFlag(0);
  return true;
}

int32_t StartPlayback(uint32_t start, uint32_t end, uint8_t* finished) {
  MPEG_Args& a = *g_args;
  g_finished = finished;
  a.stop_request = false;
  SetCompletionFlag(0);

  Header& header = *a.header;
  float ms_per_frame = header.ms_per_frame();
  uint32_t length = g_stream_length < 0 ? 0 : static_cast<uint32_t>(g_stream_length);
  if (0 < start && start < end && start < length) a.start_frame = MsToFrame(start, ms_per_frame);
  if (end == 0 || end > length) {
    a.end_frame = MsToFrame(length, ms_per_frame);
  } else {
    a.end_frame = MsToFrame(end, ms_per_frame);
  }

  auto context = std::make_unique<PlayContext>();
  bool single = header.mode() == Header::single_channel;
  context->channel_selection = single ? 1u : static_cast<unsigned>(a.channel_selection != 0);
  context->layer = header.layer();
  context->mode = header.mode();
  float scale = a.use_own_scalefactor ? a.scalefactor : 32768.0f;
  unsigned channels = (single || context->channel_selection != 0) ? 1 : 2;

  try {
    context->filter0 = std::make_unique<SynthesisFilter>(0, scale);
    if (channels == 2) context->filter1 = std::make_unique<SynthesisFilter>(1, scale);
    if (a.output_kind == SONIDEC_OUTPUT_WAVE_FILE) {
      // Converting a stream into its own file would truncate the input.
      if (!g_input_file_name.empty() &&
          platform::SameFile(g_input_file_name.c_str(), a.output_file_name)) {
        throw TMPEGError(kOutputDeviceFailure);
      }
      context->output = std::make_unique<Wavefile_Obuffer>(
          channels, header.frequency(), header.samples_per_frame(), a.output_file_name);
    } else {
      auto device = std::make_unique<MCIbuffer>(
          channels, header.frequency(), header.samples_per_frame(), a.sound_device, &g_device);
      // Neither a stop nor a seek waits for the device to finish a block.
      device->watch_requests(&a.stop_request, &a.position_change);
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
  g_args->header.reset();
  g_args->stream.reset();
  g_input_file_name.clear();
  g_stream_length = -1;
  g_args->current_frame = -1;
  g_args->mode = SONIDEC_MODE_CLOSED;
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
    g_stream_length = -1;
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
  ClearError();
  if (g_args == nullptr) {
    Fail(SONIDEC_INCORRECT_MODE);
    return false;
  }
  g_args->use_own_scalefactor = use;
  if (use) g_args->scalefactor = scale;
  return true;
}

SONIDEC_API bool SetSndDevice(int32_t device) {
  ClearError();
  if (g_args == nullptr) {
    Fail(SONIDEC_INCORRECT_MODE);
    return false;
  }
  int32_t last = static_cast<int32_t>(platform::waveOutGetNumDevs()) - 1;
  if (device > last) {
    Fail(SONIDEC_OUTPUT_FAILURE);
    return false;
  }
  g_args->sound_device = device;
  return true;
}

SONIDEC_API bool SetOutputDevice(int32_t kind, const char* file_name) {
  ClearError();
  if (g_args == nullptr) {
    Fail(SONIDEC_INCORRECT_MODE);
    return false;
  }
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

SONIDEC_API int32_t GetCurrentPos(void) {
  ClearError();
  if (g_args == nullptr || !StreamModes()) {
    Fail(SONIDEC_INCORRECT_MODE);
    return -1;
  }
  int32_t frame = g_args->current_frame.load();
  if (frame < 0) return 0;
  // The position heard: what was decoded, less what the device still holds.
  uint32_t decoded = FrameToMs(static_cast<uint32_t>(frame), g_args->latest.ms_per_frame.load());
  uint32_t queued = g_device.QueuedMs();
  return static_cast<int32_t>(decoded > queued ? decoded - queued : 0);
}

SONIDEC_API int32_t GetLength(void) {
  return g_args == nullptr ? -1 : g_stream_length;
}

namespace {
// A field of the latest header; -1 with error 2 unless a stream is open.
int32_t LatestField(std::atomic<int32_t> HeaderSnapshot::*field) {
  ClearError();
  if (g_args == nullptr || !StreamModes()) {
    Fail(SONIDEC_INCORRECT_MODE);
    return -1;
  }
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
  return LatestField(&HeaderSnapshot::bitrate);
}
SONIDEC_API int32_t GetFrequency(void) {
  return LatestField(&HeaderSnapshot::frequency);
}

SONIDEC_API int32_t Seekable(void) {
  ClearError();
  if (g_args == nullptr || !StreamModes()) {
    Fail(SONIDEC_INCORRECT_MODE);
    return 0;
  }
  return g_args->not_seekable ? 0 : 1;
}

SONIDEC_API void ResetPlayerMode(void) {
  ClearError();
  if (g_args == nullptr) {
    Fail(SONIDEC_INCORRECT_MODE);
    return;
  }
  if (Mode() == SONIDEC_MODE_FINISHED) {
    g_args->mode = SONIDEC_MODE_OPEN;
    SetCompletionFlag(0);
  }
}

SONIDEC_API int32_t GetPlayerMode(void) {
  ClearError();
  if (g_args == nullptr) {
    Fail(SONIDEC_INCORRECT_MODE);
    return -1;
  }
  return Mode();
}

SONIDEC_API bool SetPriority(int32_t priority) {
  ClearError();
  if (g_args == nullptr) {
    Fail(SONIDEC_INCORRECT_MODE);
    return false;
  }
  g_args->priority = priority;
  int32_t m = Mode();
  if ((m == SONIDEC_MODE_PLAYING || m == SONIDEC_MODE_PAUSED) && g_thread) {
    g_thread->SetPriority(priority);
  }
  return true;
}

SONIDEC_API bool Seek(uint32_t ms) {
  ClearError();
  if (g_args == nullptr) {
    Fail(SONIDEC_INCORRECT_MODE);
    return false;
  }
  if (g_args->not_seekable) {
    Fail(SONIDEC_NOT_SEEKABLE);
    return false;
  }
  int32_t m = Mode();
  if (m != SONIDEC_MODE_PLAYING && m != SONIDEC_MODE_PAUSED) {
    Fail(SONIDEC_INCORRECT_MODE);
    return false;
  }
  if (g_stream_length < 0 || ms > static_cast<uint32_t>(g_stream_length)) return false;
  g_args->target_frame = MsToFrame(ms, g_args->latest.ms_per_frame.load());
  g_args->position_change = true;
  g_device.Wake();
  return true;
}

SONIDEC_API bool Open(const char* file_name, bool use_callbacks, SonidecOpenProc open_proc,
                      SonidecCloseProc close_proc, SonidecRewindProc rewind_proc,
                      SonidecReadProc read_proc, SonidecSeekProc seek_proc,
                      SonidecSizeProc size_proc, uint32_t user) {
  ClearError();
  if (g_args == nullptr || Mode() >= SONIDEC_MODE_FINISHED) {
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
    auto header = std::make_unique<Header>();
    Crc16* crc = nullptr;
    if (!header->read_header(stream.get(), &crc)) {
      Fail(SONIDEC_STREAM_ERROR);
      return false;
    }
    // The new stream replaces the one open before (if any) only once it is usable.
    JoinThread();
    g_args->not_seekable = stream->not_seekable();
    g_args->stream = std::move(stream);
    g_args->header = std::move(header);
    g_args->latest.Take(*g_args->header);
    g_args->current_frame = g_args->stream->current_frame();
    g_input_file_name = name;
    g_args->mode = SONIDEC_MODE_OPEN;
    float total = g_args->header->total_ms(g_args->stream.get());
    g_stream_length = total >= 2147483647.f ? 2147483647 : static_cast<int32_t>(total);
    g_args->end_frame = static_cast<uint32_t>(g_stream_length);
    g_args->start_frame = 0;
    return true;
  } catch (...) {
    if (last_error() == SONIDEC_NO_ERROR) Fail(SONIDEC_INTERNAL_ERROR);
    return false;
  }
}

SONIDEC_API int32_t Play(uint32_t start_ms, uint32_t end_ms, uint8_t* finished) {
  ClearError();
  if (g_args == nullptr || !HasStream() || Mode() > SONIDEC_MODE_FINISHED ||
      Mode() == SONIDEC_MODE_CLOSED) {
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
  ClearError();
  if (g_args == nullptr || !g_thread) {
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
    SetCompletionFlag(0);
    // The previous playback's thread may still be playing out its last blocks.
    JoinThread();
    auto header = std::make_unique<Header>();
    Crc16* crc = nullptr;
    if (!g_args->stream->rewind() || !header->read_header(g_args->stream.get(), &crc)) {
      Fail(SONIDEC_STREAM_ERROR);
      return false;
    }
    g_args->header = std::move(header);
    g_args->latest.Take(*g_args->header);
    g_args->mode = SONIDEC_MODE_OPEN;
    float ms_per_frame = g_args->header->ms_per_frame();
    uint32_t start = FrameToMs(g_args->start_frame, ms_per_frame);
    uint32_t end = FrameToMs(g_args->end_frame, ms_per_frame);
    return Play(start, end, g_finished) == 0;
  } catch (...) {
    if (last_error() == SONIDEC_NO_ERROR) Fail(SONIDEC_INTERNAL_ERROR);
    return false;
  }
}

SONIDEC_API bool Stop(void) {
  ClearError();
  if (g_args == nullptr) {
    Fail(SONIDEC_INCORRECT_MODE);
    return false;
  }
  return StopPlayback();
}

SONIDEC_API bool Close(void) {
  ClearError();
  if (g_args == nullptr || Mode() == SONIDEC_MODE_CLOSED) {
    Fail(SONIDEC_INCORRECT_MODE);
    return false;
  }
  int32_t m = Mode();
  if (m == SONIDEC_MODE_PLAYING || m == SONIDEC_MODE_PAUSED) StopPlayback();
  CloseStream();
  return true;
}

}  // extern "C"
