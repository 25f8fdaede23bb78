// The wave device over SDL2: where no sound server answers, or where
// SDL_AUDIODRIVER asks for one of SDL's drivers. SDL's audio thread pulls
// periods of about 100 ms from the queue and plays silence between blocks.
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

#include "waveout_device.h"

namespace platform {

namespace {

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

void ApplyVolume(uint32_t volume, const WAVEFORMATEX& format, uint8_t* out, size_t n) {
  if (volume == 0xFFFFFFFFu) return;
  uint32_t gain[2] = {volume & 0xFFFF, volume >> 16};
  unsigned channels = format.nChannels;
  if (format.wBitsPerSample == 16) {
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

// Frames per audio callback: about 100 ms (the largest power of two that
// fits), so that the sound system is woken about ten times a second while a
// pause or a reset is still heard within one period.
uint16_t PeriodFrames(uint32_t samples_per_second) {
  uint32_t frames = 256;
  while (frames * 2 <= samples_per_second / 10) frames *= 2;
  return static_cast<uint16_t>(std::min<uint32_t>(frames, 32768));
}

class SdlDevice;
void CloseSdlDevice(SdlDevice* d);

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

  void Close(SdlDevice* d) {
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
      SdlDevice* d = pending_.front();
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
  std::deque<SdlDevice*> pending_;  // devices to close, oldest first
  bool closing_ = false;            // a device is being closed
  bool quit_ = false;
  std::thread thread_;
};
DeviceCloser g_closer;

class SdlDevice final : public WaveOutDevice {
 public:
  using WaveOutDevice::WaveOutDevice;

  SDL_AudioDeviceID sdl = 0;
  uint32_t period_ms = 0;  // duration of one audio callback
  // Guarded by m:
  std::condition_variable cv;   // signalled after every pull
  uint64_t pulls = 0;           // callbacks so far
  uint64_t last_data_pull = 0;  // the last callback that carried block data, 0 after a reset
  uint64_t pull_start = 0;      // consumed before the latest callback
  std::chrono::steady_clock::time_point pull_time{};  // when the latest callback ran

  // One audio callback: n bytes of the queue, silence where it has none.
  void Pull(uint8_t* out, size_t n) {
    std::lock_guard<std::mutex> lock(m);
    pull_start = consumed;
    size_t done = TakeLocked(out, n);
    std::memset(out + done, format.wBitsPerSample == 8 ? 0x80 : 0, n - done);
    ApplyVolume(volume.load(std::memory_order_relaxed), format, out, n);
    ++pulls;
    if (done) last_data_pull = pulls;
    pull_time = std::chrono::steady_clock::now();
    cv.notify_all();
  }

  void Reset() override {
    std::lock_guard<std::mutex> lock(m);
    DiscardLocked();
    // What the sound system still holds belongs to the discarded blocks.
    last_data_pull = 0;
    pull_start = 0;
    pull_time = std::chrono::steady_clock::now();
  }

  void SetPaused(bool on) override {
    // Not under the device's mutex: SDL waits for the callback, which takes it.
    g_sdl.PauseAudioDevice(sdl, on ? 1 : 0);
  }

  // The sound system starts on a callback's samples about when it asks for
  // the next ones, and plays them at the format's rate: so the latest
  // callback's share is counted as the time since it ran allows.
  uint64_t HeardBytes() override {
    std::lock_guard<std::mutex> lock(m);
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - pull_time);
    uint64_t played =
        pull_start + static_cast<uint64_t>(elapsed.count()) * format.nAvgBytesPerSec / 1000000u;
    return std::min(played, consumed);
  }

  void Close() override { g_closer.Close(this); }
};

void SDLCALL AudioCallback(void* userdata, Uint8* stream, int len) {
  static_cast<SdlDevice*>(userdata)->Pull(stream, static_cast<size_t>(len));
}

// Lets the device play out what it has consumed, then closes it.
void CloseSdlDevice(SdlDevice* d) {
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

// SDL does not let two threads open devices at once.
std::mutex g_open_mutex;

class Sdl final : public WaveOutDriver {
 public:
  uint32_t NumDevs() override {
    if (!StartSoundSystem()) return 0;
    // Drivers that cannot list their devices (-1) still have the default one.
    int n = g_sdl.GetNumAudioDevices(0);
    return n < 0 ? 1 : static_cast<uint32_t>(n);
  }

  MMRESULT Open(uint32_t device_id, const WAVEFORMATEX& format, WaveOutProc proc,
                uintptr_t instance, bool query, WaveOutDevice** out) override {
    if (query) return MMSYSERR_NOERROR;
    const char* name = nullptr;  // the default device
    if (device_id != WAVE_MAPPER && device_id > 0) {
      name = g_sdl.GetAudioDeviceName(static_cast<int>(device_id), 0);
      if (!name) return MMSYSERR_BADDEVICEID;
    }
    auto* d = new (std::nothrow) SdlDevice(format, proc, instance);
    if (!d) return MMSYSERR_NOMEM;

    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.nSamplesPerSec);
    want.format = format.wBitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
    want.channels = static_cast<Uint8>(format.nChannels);
    want.samples = PeriodFrames(format.nSamplesPerSec);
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
    d->period_ms = 1 + static_cast<uint32_t>(have.samples * 1000ull / format.nSamplesPerSec);
    g_sdl.PauseAudioDevice(d->sdl, 0);
    *out = d;
    return MMSYSERR_NOERROR;
  }
};

}  // namespace

WaveOutDriver& SdlDriver() {
  static Sdl driver;
  return driver;
}

}  // namespace platform
