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

void ClearError() {
  set_last_error(SONIDEC_NO_ERROR);
}
void Fail(int32_t code) {
  set_last_error(code);
}
// Every export but LastError starts here: the error is cleared, and a library that is
// not initialised refuses the call with error 2.
bool Initialised() {
  ClearError();
  if (g_args != nullptr) return true;
  Fail(SONIDEC_INCORRECT_MODE);
  return false;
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
  // The position heard: what was decoded, less what the device still holds.
  const int32_t decoded = g_args->position_ms.load();
  const uint32_t queued = g_device.QueuedMs();
  return decoded > static_cast<int64_t>(queued) ? decoded - static_cast<int32_t>(queued) : 0;
}

SONIDEC_API int32_t GetLength(void) {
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
  if (Mode() == SONIDEC_MODE_FINISHED) {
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
    ClearError();
    // The new stream replaces the one open before (if any) only once it is usable.
    JoinThread();
    ClearRequests();
    g_args->not_seekable = stream->not_seekable();
    g_args->stream = std::move(stream);
    g_args->header = std::move(header);
    g_args->latest.Take(*g_args->header);
    g_args->info_frame = info_frame;
    g_args->first_frequency = g_args->header->frequency();
    g_args->first_samples = g_args->header->samples_per_frame();
    g_args->first_single = g_args->header->mode() == Header::single_channel;
    g_input_file_name = name;
    const double total = index->length_ms();
    g_args->length_ms = total >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(total);
    g_args->length_exact = index->exact();
    g_args->variable_rate = index->variable_rate();
    g_args->average_bitrate = static_cast<int32_t>(index->bitrate());
    g_args->index = std::move(index);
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

}  // extern "C"
