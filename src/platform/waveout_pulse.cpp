// The wave device on the desktop's sound server, through PulseAudio's client
// library (PipeWire desktops serve the same protocol). One threaded main loop
// and one connection serve every device of the process; each device is one
// playback stream.
//
// The server keeps about half a second of each stream, so it wakes rarely:
// blocks are copied into the stream as the server asks for room, and a block
// is done once all of it is in the server. The stream starts as soon as its
// first bytes arrive. A pause corks the stream (the server takes back what it
// had not played yet) and writes nothing until the restart; a reset flushes
// it. The position heard is what was written less the stream's latency, as
// the server's own timing reports it.
//
// A NOTE ON THREADS: the main loop's lock is taken before a device's mutex,
// never after. The stream's callbacks run on the main loop's thread with its
// lock held; every other call here takes that lock for its own duration.
#include <dlfcn.h>
#include <pulse/pulseaudio.h>
#include <sys/time.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "waveout_device.h"

namespace platform {

namespace {

// The client library is loaded when the first wave device is needed, as SDL
// is: a conversion to a file never pays for the sound system.
#define PULSE_FUNCTIONS(X)            \
  X(pa_threaded_mainloop_new)         \
  X(pa_threaded_mainloop_free)        \
  X(pa_threaded_mainloop_start)       \
  X(pa_threaded_mainloop_stop)        \
  X(pa_threaded_mainloop_lock)        \
  X(pa_threaded_mainloop_unlock)      \
  X(pa_threaded_mainloop_wait)        \
  X(pa_threaded_mainloop_signal)      \
  X(pa_threaded_mainloop_get_api)     \
  X(pa_context_new)                   \
  X(pa_context_unref)                 \
  X(pa_context_connect)               \
  X(pa_context_disconnect)            \
  X(pa_context_get_state)             \
  X(pa_context_set_state_callback)    \
  X(pa_context_set_sink_input_volume) \
  X(pa_stream_new)                    \
  X(pa_stream_unref)                  \
  X(pa_stream_connect_playback)       \
  X(pa_stream_disconnect)             \
  X(pa_stream_get_state)              \
  X(pa_stream_get_index)              \
  X(pa_stream_set_state_callback)     \
  X(pa_stream_set_write_callback)     \
  X(pa_stream_writable_size)          \
  X(pa_stream_begin_write)            \
  X(pa_stream_cancel_write)           \
  X(pa_stream_write)                  \
  X(pa_stream_cork)                   \
  X(pa_stream_flush)                  \
  X(pa_stream_drain)                  \
  X(pa_stream_get_latency)            \
  X(pa_stream_get_timing_info)        \
  X(pa_stream_update_timing_info)     \
  X(pa_operation_unref)               \
  X(pa_sw_volume_from_linear)

struct PulseApi {
#define PULSE_SLOT(name) decltype(&::name) name = nullptr;
  PULSE_FUNCTIONS(PULSE_SLOT)
#undef PULSE_SLOT
};

bool LoadPulse(PulseApi& api) {
  void* handle = ::dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  bool ok = true;
#define PULSE_RESOLVE(name) \
  ok = ok && (api.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name))) != nullptr;
  PULSE_FUNCTIONS(PULSE_RESOLVE)
#undef PULSE_RESOLVE
  if (!ok) ::dlclose(handle);
  return ok;
}

constexpr uint32_t kServerMs = 500;   // audio kept in the server
constexpr uint32_t kRequestMs = 100;  // the least it asks for at a time
constexpr int kAnswerSeconds = 2;     // a server that takes longer does not answer
constexpr int kCloseWaitSeconds = 3;  // the longest a drain is waited for at the end
constexpr auto kRetryAfter = std::chrono::seconds(2);  // no server: ask again after this

class Pulse;

class PulseDevice final : public WaveOutDevice {
 public:
  PulseDevice(Pulse& pulse, const WAVEFORMATEX& f, WaveOutProc callback, uintptr_t instance)
      : WaveOutDevice(f, callback, instance), pulse_(pulse) {}

  // Connects the stream; false when the server refuses it.
  bool Connect();

  void Queued(const WAVEHDR&) override;
  void Reset() override;
  void SetPaused(bool on) override;
  uint64_t HeardBytes() override;
  void VolumeChanged() override;
  void Close() override;
  bool Broken() override { return broken_.load(); }

 private:
  static void StateCallback(pa_stream* s, void* self);
  static void WriteCallback(pa_stream* s, size_t bytes, void* self);
  static void DrainCallback(pa_stream* s, int success, void* self);
  static void TimingCallback(pa_stream* s, int success, void* self);
  static void PlayedOutCallback(pa_mainloop_api* ml, pa_time_event* e, const struct timeval*,
                                void* self);
  // Under the main loop's lock: fills the room the server offers from the
  // queue, unless paused.
  void Feed();
  // Under the main loop's lock: the end of a device, once closed.
  void Finish();

  Pulse& pulse_;
  pa_stream* stream_ = nullptr;
  std::atomic<bool> broken_{false};
  // Under the main loop's lock:
  uint64_t written_ = 0;     // bytes given to the server since the open or the last reset
  uint64_t last_heard_ = 0;  // the latest position reported, which never goes back
  bool draining_ = false;    // closed; the server plays out the rest
  pa_time_event* played_out_ = nullptr;  // after the drain: when the rest is heard
};

class Pulse final : public WaveOutDriver {
 public:
  ~Pulse() override;

  // True when the server answers; connects (again) when it is not connected.
  bool Connected();

  uint32_t NumDevs() override { return Connected() ? 1 : 0; }
  MMRESULT Open(uint32_t device_id, const WAVEFORMATEX& format, WaveOutProc proc,
                uintptr_t instance, bool query, WaveOutDevice** out) override;

  PulseApi api;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;  // under the main loop's lock

  void Lock() { api.pa_threaded_mainloop_lock(loop); }
  void Unlock() { api.pa_threaded_mainloop_unlock(loop); }
  void Signal() { api.pa_threaded_mainloop_signal(loop, 0); }
  // Under the main loop's lock: waits until done() holds or kAnswerSeconds
  // have passed; returns done().
  template <typename Done>
  bool WaitFor(Done done);

  // Devices closed and still playing out, for the end of the process.
  void Closing() {
    std::lock_guard<std::mutex> lock(closing_m_);
    ++closing_;
  }
  void Closed() {
    {
      std::lock_guard<std::mutex> lock(closing_m_);
      --closing_;
    }
    closing_cv_.notify_all();
  }

 private:
  static void ContextCallback(pa_context* c, void* self);
  struct Waiting {
    Pulse* pulse;
    bool expired;  // under the main loop's lock
  };
  static void TimeoutCallback(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                              void* waiting);

  std::mutex connect_m_;  // one connection attempt at a time
  bool loaded_ = false;
  bool unavailable_ = false;  // the library cannot be loaded
  std::chrono::steady_clock::time_point failed_at_{};
  bool failed_once_ = false;
  std::mutex closing_m_;
  std::condition_variable closing_cv_;
  int closing_ = 0;
};

template <typename Done>
bool Pulse::WaitFor(Done done) {
  if (done()) return true;
  Waiting waiting{this, false};
  timeval when{};
  ::gettimeofday(&when, nullptr);
  when.tv_sec += kAnswerSeconds;
  pa_mainloop_api* ml = api.pa_threaded_mainloop_get_api(loop);
  pa_time_event* timer = ml->time_new(ml, &when, TimeoutCallback, &waiting);
  while (!done() && !waiting.expired) api.pa_threaded_mainloop_wait(loop);
  ml->time_free(timer);
  return done();
}

void Pulse::TimeoutCallback(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                            void* waiting) {
  auto* w = static_cast<Waiting*>(waiting);
  w->expired = true;
  w->pulse->Signal();
}

void Pulse::ContextCallback(pa_context*, void* self) {
  static_cast<Pulse*>(self)->Signal();
}

bool Pulse::Connected() {
  std::lock_guard<std::mutex> lock(connect_m_);
  if (unavailable_) return false;
  if (!loaded_) {
    if (!LoadPulse(api)) {
      unavailable_ = true;
      return false;
    }
    loop = api.pa_threaded_mainloop_new();
    if (loop == nullptr || api.pa_threaded_mainloop_start(loop) < 0) {
      unavailable_ = true;
      return false;
    }
    loaded_ = true;
  }
  Lock();
  if (context && api.pa_context_get_state(context) == PA_CONTEXT_READY) {
    Unlock();
    return true;
  }
  if (failed_once_ && std::chrono::steady_clock::now() - failed_at_ < kRetryAfter) {
    Unlock();
    return false;
  }
  if (context) {
    // The server went away: the devices of the old connection are broken,
    // a new one serves the next open.
    api.pa_context_set_state_callback(context, nullptr, nullptr);
    api.pa_context_disconnect(context);
    api.pa_context_unref(context);
    context = nullptr;
  }
  pa_mainloop_api* ml = api.pa_threaded_mainloop_get_api(loop);
  context = api.pa_context_new(ml, "ZOLV Orfeola");
  bool ready = false;
  if (context) {
    api.pa_context_set_state_callback(context, ContextCallback, this);
    // Never start a server of our own: no server is the fallback's case.
    if (api.pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
      WaitFor([&] {
        return !PA_CONTEXT_IS_GOOD(api.pa_context_get_state(context)) ||
               api.pa_context_get_state(context) == PA_CONTEXT_READY;
      });
      ready = api.pa_context_get_state(context) == PA_CONTEXT_READY;
    }
    if (!ready) {
      api.pa_context_set_state_callback(context, nullptr, nullptr);
      api.pa_context_disconnect(context);
      api.pa_context_unref(context);
      context = nullptr;
    }
  }
  if (!ready) {
    failed_once_ = true;
    failed_at_ = std::chrono::steady_clock::now();
  }
  Unlock();
  return ready;
}

MMRESULT Pulse::Open(uint32_t, const WAVEFORMATEX& format, WaveOutProc proc, uintptr_t instance,
                     bool query, WaveOutDevice** out) {
  if (query) return MMSYSERR_NOERROR;
  auto* d = new (std::nothrow) PulseDevice(*this, format, proc, instance);
  if (!d) return MMSYSERR_NOMEM;
  if (!d->Connect()) {
    delete d;
    return MMSYSERR_ALLOCATED;
  }
  *out = d;
  return MMSYSERR_NOERROR;
}

Pulse::~Pulse() {
  if (!loaded_) return;
  // The end of what was closed is still heard before the process ends.
  bool all_closed;
  {
    std::unique_lock<std::mutex> lock(closing_m_);
    all_closed = closing_cv_.wait_for(lock, std::chrono::seconds(kCloseWaitSeconds),
                                      [this] { return closing_ == 0; });
  }
  Lock();
  if (context) {
    api.pa_context_set_state_callback(context, nullptr, nullptr);
    api.pa_context_disconnect(context);
  }
  Unlock();
  api.pa_threaded_mainloop_stop(loop);
  // A stream that never finished still refers to the connection and the loop.
  if (all_closed) {
    if (context) api.pa_context_unref(context);
    api.pa_threaded_mainloop_free(loop);
  }
}

bool PulseDevice::Connect() {
  pa_sample_spec spec{};
  spec.format = format.wBitsPerSample == 16 ? PA_SAMPLE_S16LE : PA_SAMPLE_U8;
  spec.rate = format.nSamplesPerSec;
  spec.channels = static_cast<uint8_t>(format.nChannels);
  auto bytes = [&](uint32_t ms) {
    uint32_t n = static_cast<uint32_t>(uint64_t{format.nAvgBytesPerSec} * ms / 1000);
    return n - n % format.nBlockAlign;
  };
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = bytes(kServerMs);
  // Playing starts with the first bytes written, not once the server is full.
  attr.prebuf = format.nBlockAlign;
  attr.minreq = bytes(kRequestMs);
  attr.fragsize = static_cast<uint32_t>(-1);

  pulse_.Lock();
  bool ok = false;
  if (pulse_.context && pulse_.api.pa_context_get_state(pulse_.context) == PA_CONTEXT_READY) {
    stream_ = pulse_.api.pa_stream_new(pulse_.context, "Playback", &spec, nullptr);
  }
  if (stream_) {
    pulse_.api.pa_stream_set_state_callback(stream_, StateCallback, this);
    pulse_.api.pa_stream_set_write_callback(stream_, WriteCallback, this);
    auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pulse_.api.pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) >=
        0) {
      pulse_.WaitFor([&] {
        pa_stream_state_t st = pulse_.api.pa_stream_get_state(stream_);
        return st == PA_STREAM_READY || !PA_STREAM_IS_GOOD(st);
      });
      ok = pulse_.api.pa_stream_get_state(stream_) == PA_STREAM_READY;
    }
    if (!ok) {
      pulse_.api.pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pulse_.api.pa_stream_set_write_callback(stream_, nullptr, nullptr);
      pulse_.api.pa_stream_disconnect(stream_);
      pulse_.api.pa_stream_unref(stream_);
      stream_ = nullptr;
    }
  }
  pulse_.Unlock();
  return ok;
}

void PulseDevice::StateCallback(pa_stream* s, void* self) {
  auto* d = static_cast<PulseDevice*>(self);
  pa_stream_state_t st = d->pulse_.api.pa_stream_get_state(s);
  if (!PA_STREAM_IS_GOOD(st)) {
    // The server is gone: what is queued can no longer be played, so it is
    // given back as done and later blocks are refused.
    d->broken_ = true;
    {
      std::lock_guard<std::mutex> lock(d->m);
      d->DiscardLocked();
    }
    if (d->draining_) {
      d->Finish();
      return;
    }
  }
  d->pulse_.Signal();
}

void PulseDevice::WriteCallback(pa_stream*, size_t, void* self) {
  static_cast<PulseDevice*>(self)->Feed();
}

void PulseDevice::Feed() {
  if (broken_) return;
  const PulseApi& api = pulse_.api;
  for (;;) {
    size_t room = api.pa_stream_writable_size(stream_);
    if (room == 0 || room == static_cast<size_t>(-1)) return;
    void* buffer = nullptr;
    size_t length = room;
    if (api.pa_stream_begin_write(stream_, &buffer, &length) < 0 || buffer == nullptr) return;
    length -= length % format.nBlockAlign;
    size_t taken;
    {
      std::lock_guard<std::mutex> lock(m);
      taken = TakeLocked(static_cast<uint8_t*>(buffer), length);
    }
    if (taken == 0) {
      api.pa_stream_cancel_write(stream_);
      return;
    }
    // Blocks of a length that is not a whole number of frames: the server
    // takes only whole frames, so the last one is completed with silence.
    if (size_t part = taken % format.nBlockAlign) {
      std::memset(static_cast<uint8_t*>(buffer) + taken, 0, format.nBlockAlign - part);
      taken += format.nBlockAlign - part;
    }
    if (api.pa_stream_write(stream_, buffer, taken, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
    written_ += taken;
  }
}

void PulseDevice::Queued(const WAVEHDR&) {
  pulse_.Lock();
  {
    std::lock_guard<std::mutex> lock(m);
    if (paused) {
      pulse_.Unlock();
      return;
    }
  }
  Feed();
  pulse_.Unlock();
}

void PulseDevice::Reset() {
  pulse_.Lock();
  {
    std::lock_guard<std::mutex> lock(m);
    DiscardLocked();
  }
  if (!broken_) {
    if (pa_operation* o = pulse_.api.pa_stream_flush(stream_, nullptr, nullptr))
      pulse_.api.pa_operation_unref(o);
  }
  written_ = 0;
  last_heard_ = 0;
  pulse_.Unlock();
}

void PulseDevice::SetPaused(bool on) {
  pulse_.Lock();
  if (!broken_) {
    if (pa_operation* o = pulse_.api.pa_stream_cork(stream_, on ? 1 : 0, nullptr, nullptr))
      pulse_.api.pa_operation_unref(o);
    if (!on) Feed();
  }
  pulse_.Unlock();
}

uint64_t PulseDevice::HeardBytes() {
  pulse_.Lock();
  bool paused_now;
  {
    std::lock_guard<std::mutex> lock(m);
    paused_now = paused;
  }
  pa_usec_t latency = 0;
  int negative = 0;
  const pa_timing_info* timing = broken_ ? nullptr : pulse_.api.pa_stream_get_timing_info(stream_);
  if (broken_) {
    last_heard_ = written_;
  } else if (timing && !timing->playing && !paused_now && !timing->read_index_corrupt &&
             !timing->write_index_corrupt && timing->read_index >= timing->write_index) {
    // Run dry: the sink has everything and plays out what it holds in its
    // own time (the stream's latency would stand still here).
    timeval now{};
    ::gettimeofday(&now, nullptr);
    int64_t since = (now.tv_sec - timing->timestamp.tv_sec) * int64_t{1000000} +
                    (now.tv_usec - timing->timestamp.tv_usec);
    since += static_cast<int64_t>(timing->since_underrun * 1000000 / format.nAvgBytesPerSec);
    int64_t left = static_cast<int64_t>(timing->sink_usec) - since;
    uint64_t behind =
        left > 0 ? static_cast<uint64_t>(left) * format.nAvgBytesPerSec / 1000000u : 0;
    uint64_t heard = written_ > behind ? written_ - behind : 0;
    if (heard > last_heard_) last_heard_ = heard;
  } else if (pulse_.api.pa_stream_get_latency(stream_, &latency, &negative) == 0) {
    uint64_t behind = negative ? 0 : latency * format.nAvgBytesPerSec / 1000000u;
    uint64_t heard = written_ > behind ? written_ - behind : 0;
    if (heard > last_heard_) last_heard_ = heard;
  }
  // Until the server's first timing of the stream (and just after a flush)
  // the latest position stands.
  uint64_t heard = last_heard_;
  pulse_.Unlock();
  return heard;
}

void PulseDevice::VolumeChanged() {
  uint32_t word = volume.load(std::memory_order_relaxed);
  pa_cvolume v{};
  v.channels = static_cast<uint8_t>(format.nChannels);
  for (unsigned c = 0; c < v.channels; ++c) {
    uint32_t level = c == 0 ? (word & 0xFFFF) : (word >> 16);
    v.values[c] = pulse_.api.pa_sw_volume_from_linear(level / 65535.0);
  }
  pulse_.Lock();
  if (!broken_) {
    if (pa_operation* o = pulse_.api.pa_context_set_sink_input_volume(
            pulse_.context, pulse_.api.pa_stream_get_index(stream_), &v, nullptr, nullptr)) {
      pulse_.api.pa_operation_unref(o);
    }
  }
  pulse_.Unlock();
}

void PulseDevice::Close() {
  Pulse& pulse = pulse_;  // this may be gone before the lock is released
  pulse.Lock();
  bool paused_now;
  {
    std::lock_guard<std::mutex> lock(m);
    paused_now = paused;
  }
  pulse_.api.pa_stream_set_write_callback(stream_, nullptr, nullptr);
  draining_ = true;
  pulse_.Closing();
  pa_operation* drain = nullptr;
  // What the server holds is heard to its end, unless it was paused or
  // nothing was written since the last reset.
  if (!broken_ && !paused_now && written_ > 0)
    drain = pulse_.api.pa_stream_drain(stream_, DrainCallback, this);
  if (drain) {
    pulse.api.pa_operation_unref(drain);
  } else {
    Finish();
  }
  pulse.Unlock();
}

// The server answers a drain once the sink has taken the last bytes, before
// they are heard; removing the stream then would take back what the sink holds
// ahead of the listener. So the stream goes once its latency has passed too.
void PulseDevice::DrainCallback(pa_stream* s, int, void* self) {
  auto* d = static_cast<PulseDevice*>(self);
  pa_operation* o = d->pulse_.api.pa_stream_update_timing_info(s, TimingCallback, self);
  if (o) {
    d->pulse_.api.pa_operation_unref(o);
  } else {
    d->Finish();
  }
}

void PulseDevice::TimingCallback(pa_stream* s, int, void* self) {
  auto* d = static_cast<PulseDevice*>(self);
  pa_usec_t latency = 0;
  int negative = 0;
  if (d->pulse_.api.pa_stream_get_latency(s, &latency, &negative) != 0 || negative) latency = 0;
  if (latency > 1000000) latency = 1000000;
  if (latency < 1000) {
    d->Finish();
    return;
  }
  timeval when{};
  ::gettimeofday(&when, nullptr);
  uint64_t usec = when.tv_usec + latency + 5000;
  when.tv_sec += static_cast<time_t>(usec / 1000000);
  when.tv_usec = static_cast<suseconds_t>(usec % 1000000);
  pa_mainloop_api* ml = d->pulse_.api.pa_threaded_mainloop_get_api(d->pulse_.loop);
  d->played_out_ = ml->time_new(ml, &when, PlayedOutCallback, self);
  if (d->played_out_ == nullptr) d->Finish();
}

void PulseDevice::PlayedOutCallback(pa_mainloop_api* ml, pa_time_event* e, const struct timeval*,
                                    void* self) {
  ml->time_free(e);
  auto* d = static_cast<PulseDevice*>(self);
  d->played_out_ = nullptr;
  d->Finish();
}

void PulseDevice::Finish() {
  Pulse& pulse = pulse_;
  if (played_out_) {
    // The stream failed while its end was being heard.
    pa_mainloop_api* ml = pulse.api.pa_threaded_mainloop_get_api(pulse.loop);
    ml->time_free(played_out_);
  }
  pulse.api.pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pulse.api.pa_stream_disconnect(stream_);
  pulse.api.pa_stream_unref(stream_);
  delete this;
  pulse.Closed();
}

}  // namespace

WaveOutDriver* PulseDriver() {
  static Pulse driver;
  return driver.Connected() ? &driver : nullptr;
}

}  // namespace platform
