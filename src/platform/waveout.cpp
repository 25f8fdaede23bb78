#include "waveout.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

struct WaveOutDevice {
  SDL_AudioDeviceID sdl = 0;           // 0 for the recording stand-in
  FakeWaveOut::State* fake = nullptr;  // set for the recording stand-in
  WAVEFORMATEX format{};
  uint32_t period_ms = 0;       // duration of one audio callback
  WaveOutProc proc = nullptr;   // CALLBACK_FUNCTION's, or none
  uintptr_t proc_instance = 0;  // given to proc

  std::mutex m;                 // guards everything below
  std::condition_variable cv;   // signalled after every pull
  std::deque<WAVEHDR*> queue;   // blocks in playing order
  size_t position = 0;          // bytes of queue.front() already consumed
  uint64_t pulls = 0;           // callbacks so far
  uint64_t last_data_pull = 0;  // the last callback that carried block data, 0 after a reset
  bool paused = false;          // waveOutPause until waveOutRestart
  uint64_t consumed = 0;        // block bytes taken since the open or the last reset
  uint64_t pull_start = 0;      // consumed before the latest callback
  std::chrono::steady_clock::time_point pull_time{};  // when the latest callback ran
  std::atomic<uint32_t> volume{0xFFFFFFFFu};
};

struct FakeWaveOut::State {
  bool consume_on_write;
  uint32_t devices;
  mutable std::mutex m;  // taken before any device's mutex, never after
  MMRESULT fail_next = MMSYSERR_NOERROR;
  WaveOutDevice* device = nullptr;  // the open device, if any
  Record record;
};

namespace {

std::mutex g_fake_mutex;
FakeWaveOut::State* g_fake = nullptr;  // guarded by g_fake_mutex

FakeWaveOut::State* CurrentFake() {
  std::lock_guard<std::mutex> lock(g_fake_mutex);
  return g_fake;
}

// SDL is loaded when the first wave device is needed rather than with the
// library: a conversion to a file never pays for the sound system and the
// dozens of libraries behind it. Without SDL there is simply no device.
struct SdlAudio {
  decltype(&::SDL_SetHint) SetHint = nullptr;
  decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&::SDL_GetNumAudioDevices) GetNumAudioDevices = nullptr;
  decltype(&::SDL_GetAudioDeviceName) GetAudioDeviceName = nullptr;
  decltype(&::SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&::SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
  decltype(&::SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
};
SdlAudio g_sdl;  // filled once by StartSoundSystem, under its mutex

template <typename F>
bool Resolve(void* library, const char* name, F& slot) {
  slot = reinterpret_cast<F>(::dlsym(library, name));
  return slot != nullptr;
}

bool LoadSdl() {
  static void* library = nullptr;
  if (library != nullptr) return true;
  void* handle = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  SdlAudio sdl;
  bool ok = Resolve(handle, "SDL_SetHint", sdl.SetHint) &&
            Resolve(handle, "SDL_InitSubSystem", sdl.InitSubSystem) &&
            Resolve(handle, "SDL_GetNumAudioDevices", sdl.GetNumAudioDevices) &&
            Resolve(handle, "SDL_GetAudioDeviceName", sdl.GetAudioDeviceName) &&
            Resolve(handle, "SDL_OpenAudioDevice", sdl.OpenAudioDevice) &&
            Resolve(handle, "SDL_PauseAudioDevice", sdl.PauseAudioDevice) &&
            Resolve(handle, "SDL_CloseAudioDevice", sdl.CloseAudioDevice);
  if (!ok) {
    ::dlclose(handle);
    return false;
  }
  g_sdl = sdl;
  library = handle;
  return true;
}

// The sound system is started once per process; a failed start is retried by
// the next call, so that a device that appears later can still be used.
bool StartSoundSystem() {
  static std::mutex start_mutex;
  static bool started = false;
  std::lock_guard<std::mutex> lock(start_mutex);
  if (!started && LoadSdl()) {
    // A library must not take over the process's SIGINT/SIGTERM.
    g_sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    started = g_sdl.InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  return started;
}

void ApplyVolume(const WaveOutDevice& d, uint8_t* out, size_t n) {
  uint32_t volume = d.volume.load(std::memory_order_relaxed);
  if (volume == 0xFFFFFFFFu) return;
  uint32_t gain[2] = {volume & 0xFFFF, volume >> 16};
  unsigned channels = d.format.nChannels;
  if (d.format.wBitsPerSample == 16) {
    size_t count = n / 2;
    for (size_t i = 0; i < count; ++i) {
      int16_t s;
      std::memcpy(&s, out + 2 * i, 2);
      s = static_cast<int16_t>(s * static_cast<int32_t>(gain[i % channels]) / 0xFFFF);
      std::memcpy(out + 2 * i, &s, 2);
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      int32_t s = out[i] - 128;
      out[i] = static_cast<uint8_t>(128 + s * static_cast<int32_t>(gain[i % channels]) / 0xFFFF);
    }
  }
}

// Under the device's mutex.
void MarkDone(const WaveOutDevice& d, WAVEHDR* h) {
  h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  if (d.proc)
    d.proc(const_cast<HWAVEOUT>(&d), WOM_DONE, d.proc_instance, reinterpret_cast<uintptr_t>(h), 0);
}

// Plays n bytes: copies them from the queued blocks into out (null: discard),
// marks each block done once it is fully consumed, and fills the rest with
// silence. A paused device takes nothing. Returns the bytes taken from blocks.
size_t Pull(WaveOutDevice* d, uint8_t* out, size_t n) {
  std::lock_guard<std::mutex> lock(d->m);
  size_t done = 0;
  while (done < n && !d->queue.empty() && !d->paused) {
    WAVEHDR* h = d->queue.front();
    size_t take = std::min<size_t>(h->dwBufferLength - d->position, n - done);
    if (out && take) std::memcpy(out + done, h->lpData + d->position, take);
    d->position += take;
    done += take;
    if (d->position == h->dwBufferLength) {
      d->queue.pop_front();
      d->position = 0;
      MarkDone(*d, h);
    }
  }
  if (out) {
    std::memset(out + done, d->format.wBitsPerSample == 8 ? 0x80 : 0, n - done);
    ApplyVolume(*d, out, n);
  }
  ++d->pulls;
  if (done) d->last_data_pull = d->pulls;
  d->pull_start = d->consumed;
  d->consumed += done;
  if (!d->fake) d->pull_time = std::chrono::steady_clock::now();
  d->cv.notify_all();
  return done;
}

// Bytes of blocks heard since the open or the last reset. The sound system
// starts on a callback's samples about when it asks for the next ones, and
// plays them at the format's rate: so the latest callback's share is counted
// as the time since it ran allows. The fake plays what it consumes at once.
uint64_t HeardBytes(const WaveOutDevice& d) {
  if (d.fake) return d.consumed;
  auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - d.pull_time);
  uint64_t played =
      d.pull_start + static_cast<uint64_t>(elapsed.count()) * d.format.nAvgBytesPerSec / 1000000u;
  played = std::min(played, d.consumed);
  return played - played % d.format.nBlockAlign;
}

// Frames per audio callback: about 100 ms (the largest power of two that
// fits), so that the sound system is woken about ten times a second while a
// pause or a reset is still heard within one period.
uint16_t PeriodFrames(uint32_t samples_per_second) {
  uint32_t frames = 256;
  while (frames * 2 <= samples_per_second / 10) frames *= 2;
  return static_cast<uint16_t>(std::min<uint32_t>(frames, 32768));
}

void SDLCALL AudioCallback(void* userdata, Uint8* stream, int len) {
  Pull(static_cast<WaveOutDevice*>(userdata), stream, static_cast<size_t>(len));
}

bool PlayableFormat(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
         f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 && f.nSamplesPerSec >= 1000 &&
         f.nSamplesPerSec <= 384000;
}

bool ValidHeader(HWAVEOUT hwo, const WAVEHDR* pwh, uint32_t cbwh, MMRESULT* result) {
  if (!hwo) {
    *result = MMSYSERR_INVALHANDLE;
  } else if (!pwh || cbwh != sizeof(WAVEHDR) || (!pwh->lpData && pwh->dwBufferLength)) {
    *result = MMSYSERR_INVALPARAM;
  } else {
    return true;
  }
  return false;
}

// Lets the device play out what it has consumed, then closes it.
void CloseSdlDevice(WaveOutDevice* d) {
  {
    std::unique_lock<std::mutex> lock(d->m);
    // The last buffer that carried data has reached the sound system once the
    // callback has run again; closing before that would cut off the end.
    if (!d->paused && d->last_data_pull != 0 && d->last_data_pull == d->pulls) {
      uint64_t seen = d->pulls;
      d->cv.wait_for(lock, std::chrono::milliseconds(4 * d->period_ms + 100),
                     [&] { return d->pulls > seen; });
    }
  }
  // Not under the device's mutex: closing waits for the callback, which takes it.
  g_sdl.CloseAudioDevice(d->sdl);
  delete d;
}

// Closing an SDL device takes a few audio periods (its audio thread lets the
// sound system drain before it ends), so devices are closed on a thread of
// their own and a stop returns at once. That thread is joined when the process
// ends or the library that holds this code is unloaded: no device outlives it.
class DeviceCloser {
 public:
  DeviceCloser() = default;
  DeviceCloser(const DeviceCloser&) = delete;
  DeviceCloser& operator=(const DeviceCloser&) = delete;
  ~DeviceCloser() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Close(WaveOutDevice* d) {
    {
      std::lock_guard<std::mutex> lock(m_);
      if (!thread_.joinable()) {
        try {
          thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
        }
      }
      if (thread_.joinable()) {
        pending_.push_back(d);
        cv_.notify_all();
        return;
      }
    }
    CloseSdlDevice(d);  // no thread to be had: close it here
  }

  // Waits until every device handed over has been closed; true when there was
  // one to wait for.
  bool WaitIdle() {
    std::unique_lock<std::mutex> lock(m_);
    if (pending_.empty() && !closing_) return false;
    cv_.wait(lock, [this] { return pending_.empty() && !closing_; });
    return true;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      cv_.wait(lock, [this] { return quit_ || !pending_.empty(); });
      if (pending_.empty()) return;
      WaveOutDevice* d = pending_.front();
      pending_.pop_front();
      closing_ = true;
      lock.unlock();
      CloseSdlDevice(d);
      lock.lock();
      closing_ = false;
      cv_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<WaveOutDevice*> pending_;  // devices to close, oldest first
  bool closing_ = false;                // a device is being closed
  bool quit_ = false;
  std::thread thread_;
};
DeviceCloser g_closer;

// SDL does not let two threads open devices at once.
std::mutex g_open_mutex;

MMRESULT OpenFake(FakeWaveOut::State* fake, HWAVEOUT* phwo, uint32_t device_id,
                  const WAVEFORMATEX& format, uint32_t flags, WaveOutProc proc,
                  uintptr_t instance) {
  std::lock_guard<std::mutex> lock(fake->m);
  if (device_id != WAVE_MAPPER && device_id >= fake->devices) return MMSYSERR_BADDEVICEID;
  if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
  if (fake->fail_next != MMSYSERR_NOERROR) {
    MMRESULT r = fake->fail_next;
    fake->fail_next = MMSYSERR_NOERROR;
    return r;
  }
  if (fake->device) return MMSYSERR_ALLOCATED;
  auto* d = new (std::nothrow) WaveOutDevice;
  if (!d) return MMSYSERR_NOMEM;
  d->fake = fake;
  d->format = format;
  d->proc = proc;
  d->proc_instance = instance;
  fake->device = d;
  fake->record.opens++;
  fake->record.last_device = device_id;
  fake->record.format = format;
  fake->record.open = true;
  *phwo = d;
  return MMSYSERR_NOERROR;
}

}  // namespace

uint32_t waveOutGetNumDevs() {
  if (FakeWaveOut::State* fake = CurrentFake()) return fake->devices;
  if (!StartSoundSystem()) return 0;
  // Drivers that cannot list their devices (-1) still have the default one.
  int n = g_sdl.GetNumAudioDevices(0);
  return n < 0 ? 1 : static_cast<uint32_t>(n);
}

MMRESULT waveOutOpen(HWAVEOUT* phwo, uint32_t device_id, const WAVEFORMATEX* format,
                     uintptr_t callback, uintptr_t instance, uint32_t flags) {
  if (phwo) *phwo = nullptr;
  if (!format || (!phwo && !(flags & WAVE_FORMAT_QUERY))) return MMSYSERR_INVALPARAM;
  constexpr uint32_t kCallbackKinds = 0x70000;
  uint32_t kind = flags & kCallbackKinds;
  if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION) return MMSYSERR_NOTSUPPORTED;
  if (kind == CALLBACK_NULL && callback != 0) return MMSYSERR_NOTSUPPORTED;
  if (kind == CALLBACK_FUNCTION && callback == 0) return MMSYSERR_INVALPARAM;
  if (flags & ~(WAVE_FORMAT_QUERY | WAVE_ALLOWSYNC | kCallbackKinds)) return MMSYSERR_INVALFLAG;
  if (!PlayableFormat(*format)) return WAVERR_BADFORMAT;
  auto proc = reinterpret_cast<WaveOutProc>(callback);
  if (FakeWaveOut::State* fake = CurrentFake()) {
    return OpenFake(fake, phwo, device_id, *format, flags, proc, instance);
  }

  if (!StartSoundSystem()) return MMSYSERR_NODRIVER;
  uint32_t devices = waveOutGetNumDevs();
  if (device_id != WAVE_MAPPER && device_id >= devices) return MMSYSERR_BADDEVICEID;
  if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;

  const char* name = nullptr;  // the default device
  if (device_id != WAVE_MAPPER && device_id > 0) {
    name = g_sdl.GetAudioDeviceName(static_cast<int>(device_id), 0);
    if (!name) return MMSYSERR_BADDEVICEID;
  }
  auto* d = new (std::nothrow) WaveOutDevice;
  if (!d) return MMSYSERR_NOMEM;
  d->format = *format;
  d->proc = proc;
  d->proc_instance = instance;

  SDL_AudioSpec want{};
  want.freq = static_cast<int>(format->nSamplesPerSec);
  want.format = format->wBitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
  want.channels = static_cast<Uint8>(format->nChannels);
  want.samples = PeriodFrames(format->nSamplesPerSec);
  want.callback = AudioCallback;
  want.userdata = d;
  SDL_AudioSpec have{};
  // No allowed changes: SDL converts to whatever the hardware wants.
  {
    std::lock_guard<std::mutex> lock(g_open_mutex);
    d->sdl = g_sdl.OpenAudioDevice(name, 0, &want, &have, 0);
    // Some drivers open one device at a time: the one still being closed
    // must be gone first.
    if (d->sdl == 0 && g_closer.WaitIdle())
      d->sdl = g_sdl.OpenAudioDevice(name, 0, &want, &have, 0);
  }
  if (d->sdl == 0) {
    delete d;
    return MMSYSERR_ALLOCATED;
  }
  d->period_ms = 1 + static_cast<uint32_t>(have.samples * 1000ull / format->nSamplesPerSec);
  g_sdl.PauseAudioDevice(d->sdl, 0);
  *phwo = d;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, uint32_t cbwh) {
  MMRESULT r;
  if (!ValidHeader(hwo, pwh, cbwh, &r)) return r;
  pwh->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, uint32_t cbwh) {
  MMRESULT r;
  if (!ValidHeader(hwo, pwh, cbwh, &r)) return r;
  {
    std::lock_guard<std::mutex> lock(hwo->m);
    uint32_t f = pwh->dwFlags;
    if (!(f & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (f & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    pwh->dwFlags = (f & ~WHDR_DONE) | WHDR_INQUEUE;
    hwo->queue.push_back(pwh);
  }
  if (FakeWaveOut::State* fake = hwo->fake) {
    bool consume;
    {
      std::lock_guard<std::mutex> lock(fake->m);
      auto* data = reinterpret_cast<const uint8_t*>(pwh->lpData);
      fake->record.blocks.emplace_back(data, data + pwh->dwBufferLength);
      consume = fake->consume_on_write;
    }
    if (consume) Pull(hwo, nullptr, SIZE_MAX);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, uint32_t cbwh) {
  MMRESULT r;
  if (!ValidHeader(hwo, pwh, cbwh, &r)) return r;
  std::lock_guard<std::mutex> lock(hwo->m);
  if (pwh->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  pwh->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
  if (!hwo) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> lock(hwo->m);
    std::deque<WAVEHDR*> discarded;
    discarded.swap(hwo->queue);
    for (WAVEHDR* h : discarded) MarkDone(*hwo, h);
    hwo->position = 0;
    // What the sound system still holds belongs to the discarded blocks.
    hwo->last_data_pull = 0;
    hwo->consumed = hwo->pull_start = 0;
    hwo->pull_time = std::chrono::steady_clock::now();
  }
  if (FakeWaveOut::State* fake = hwo->fake) {
    std::lock_guard<std::mutex> lock(fake->m);
    fake->record.resets++;
  }
  return MMSYSERR_NOERROR;
}

namespace {

MMRESULT SetPaused(HWAVEOUT hwo, bool paused) {
  if (!hwo) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> lock(hwo->m);
    hwo->paused = paused;
  }
  if (FakeWaveOut::State* fake = hwo->fake) {
    bool consume;
    {
      std::lock_guard<std::mutex> lock(fake->m);
      (paused ? fake->record.pauses : fake->record.restarts)++;
      consume = fake->consume_on_write;
    }
    if (consume && !paused) Pull(hwo, nullptr, SIZE_MAX);
  } else {
    // Not under the device's mutex: SDL waits for the callback, which takes it.
    g_sdl.PauseAudioDevice(hwo->sdl, paused ? 1 : 0);
  }
  return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT waveOutPause(HWAVEOUT hwo) {
  return SetPaused(hwo, true);
}

MMRESULT waveOutRestart(HWAVEOUT hwo) {
  return SetPaused(hwo, false);
}

MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* pmmt, uint32_t cbmmt) {
  if (!hwo) return MMSYSERR_INVALHANDLE;
  if (!pmmt || cbmmt != sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  uint64_t bytes;
  {
    std::lock_guard<std::mutex> lock(hwo->m);
    bytes = HeardBytes(*hwo);
  }
  switch (pmmt->wType) {
    case TIME_MS:
      pmmt->u.ms = static_cast<uint32_t>(bytes * 1000 / hwo->format.nAvgBytesPerSec);
      break;
    case TIME_SAMPLES:
      pmmt->u.sample = static_cast<uint32_t>(bytes / hwo->format.nBlockAlign);
      break;
    default:
      pmmt->wType = TIME_BYTES;
      pmmt->u.cb = static_cast<uint32_t>(bytes);
      break;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
  if (!hwo) return MMSYSERR_INVALHANDLE;
  if (FakeWaveOut::State* fake = hwo->fake) {
    std::lock_guard<std::mutex> lock(fake->m);
    {
      std::lock_guard<std::mutex> device_lock(hwo->m);
      if (!hwo->queue.empty()) {
        fake->record.refused_closes++;
        return WAVERR_STILLPLAYING;
      }
    }
    fake->device = nullptr;
    fake->record.closes++;
    fake->record.open = false;
    delete hwo;
    return MMSYSERR_NOERROR;
  }
  {
    std::lock_guard<std::mutex> lock(hwo->m);
    if (!hwo->queue.empty()) return WAVERR_STILLPLAYING;
  }
  g_closer.Close(hwo);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT hwo, uint32_t volume) {
  if (!hwo) return MMSYSERR_INVALHANDLE;
  hwo->volume.store(volume, std::memory_order_relaxed);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT hwo, uint32_t* volume) {
  if (!hwo) return MMSYSERR_INVALHANDLE;
  if (!volume) return MMSYSERR_INVALPARAM;
  *volume = hwo->volume.load(std::memory_order_relaxed);
  return MMSYSERR_NOERROR;
}

FakeWaveOut::FakeWaveOut(bool consume_on_write, uint32_t devices)
    : state_(std::make_unique<State>()) {
  state_->consume_on_write = consume_on_write;
  state_->devices = devices;
  std::lock_guard<std::mutex> lock(g_fake_mutex);
  g_fake = state_.get();
}

FakeWaveOut::~FakeWaveOut() {
  std::lock_guard<std::mutex> lock(g_fake_mutex);
  if (g_fake == state_.get()) g_fake = nullptr;
}

void FakeWaveOut::FailNextOpen(MMRESULT result) {
  std::lock_guard<std::mutex> lock(state_->m);
  state_->fail_next = result;
}

size_t FakeWaveOut::Consume(size_t bytes) {
  std::lock_guard<std::mutex> lock(state_->m);
  return state_->device ? Pull(state_->device, nullptr, bytes) : 0;
}

FakeWaveOut::Record FakeWaveOut::Snapshot() const {
  std::lock_guard<std::mutex> lock(state_->m);
  Record r = state_->record;
  if (state_->device) {
    std::lock_guard<std::mutex> device_lock(state_->device->m);
    r.queued = state_->device->queue.size();
    r.paused = state_->device->paused;
  }
  return r;
}

}  // namespace platform
