#include "waveout.h"

#include <cstdlib>
#include <cstring>

#include "waveout_device.h"

namespace platform {

size_t WaveOutDevice::TakeLocked(uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n && !queue.empty() && !paused) {
    WAVEHDR* h = queue.front();
    size_t take = std::min<size_t>(h->dwBufferLength - position, n - done);
    if (out && take) std::memcpy(out + done, h->lpData + position, take);
    position += take;
    done += take;
    if (position == h->dwBufferLength) {
      queue.pop_front();
      position = 0;
      h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
      if (proc) proc(this, WOM_DONE, proc_instance, reinterpret_cast<uintptr_t>(h), 0);
    }
  }
  consumed += done;
  return done;
}

void WaveOutDevice::DiscardLocked() {
  std::deque<WAVEHDR*> discarded;
  discarded.swap(queue);
  for (WAVEHDR* h : discarded) {
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    if (proc) proc(this, WOM_DONE, proc_instance, reinterpret_cast<uintptr_t>(h), 0);
  }
  position = 0;
  consumed = 0;
}

namespace {

std::mutex g_stand_in_mutex;
WaveOutDriver* g_stand_in = nullptr;  // guarded by g_stand_in_mutex

// A driver named in SDL_AUDIODRIVER (the tests' dummy and disk drivers, or a
// user's choice) is asked for by name, so SDL plays; otherwise the sound
// server comes first.
WaveOutDriver& CurrentDriver() {
  {
    std::lock_guard<std::mutex> lock(g_stand_in_mutex);
    if (g_stand_in) return *g_stand_in;
  }
  const char* sdl = std::getenv("SDL_AUDIODRIVER");
  if (sdl == nullptr || *sdl == '\0') {
    if (WaveOutDriver* pulse = PulseDriver()) return *pulse;
  }
  return SdlDriver();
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

MMRESULT SetPaused(HWAVEOUT hwo, bool paused) {
  if (!hwo) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> lock(hwo->m);
    hwo->paused = paused;
  }
  hwo->SetPaused(paused);
  return MMSYSERR_NOERROR;
}

}  // namespace

void SetWaveOutStandIn(WaveOutDriver* driver) {
  std::lock_guard<std::mutex> lock(g_stand_in_mutex);
  g_stand_in = driver;
}

uint32_t waveOutGetNumDevs() {
  return CurrentDriver().NumDevs();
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

  WaveOutDriver& driver = CurrentDriver();
  uint32_t devices = driver.NumDevs();
  if (devices == 0) return MMSYSERR_NODRIVER;
  if (device_id != WAVE_MAPPER && device_id >= devices) return MMSYSERR_BADDEVICEID;
  WaveOutDevice* d = nullptr;
  MMRESULT r = driver.Open(device_id, *format, reinterpret_cast<WaveOutProc>(callback), instance,
                           (flags & WAVE_FORMAT_QUERY) != 0, &d);
  if (r == MMSYSERR_NOERROR && phwo) *phwo = d;
  return r;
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
  if (hwo->Broken()) return MMSYSERR_NODRIVER;
  {
    std::lock_guard<std::mutex> lock(hwo->m);
    uint32_t f = pwh->dwFlags;
    if (!(f & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (f & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    pwh->dwFlags = (f & ~WHDR_DONE) | WHDR_INQUEUE;
    hwo->queue.push_back(pwh);
  }
  hwo->Queued(*pwh);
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
  hwo->Reset();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPause(HWAVEOUT hwo) {
  return SetPaused(hwo, true);
}

MMRESULT waveOutRestart(HWAVEOUT hwo) {
  return SetPaused(hwo, false);
}

MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* pmmt, uint32_t cbmmt) {
  if (!hwo) return MMSYSERR_INVALHANDLE;
  if (!pmmt || cbmmt != sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  uint64_t bytes = hwo->HeardBytes();
  bytes -= bytes % hwo->format.nBlockAlign;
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
  {
    std::lock_guard<std::mutex> lock(hwo->m);
    if (!hwo->queue.empty()) {
      hwo->CloseRefused();
      return WAVERR_STILLPLAYING;
    }
  }
  hwo->Close();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT hwo, uint32_t volume) {
  if (!hwo) return MMSYSERR_INVALHANDLE;
  hwo->volume.store(volume, std::memory_order_relaxed);
  hwo->VolumeChanged();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT hwo, uint32_t* volume) {
  if (!hwo) return MMSYSERR_INVALHANDLE;
  if (!volume) return MMSYSERR_INVALPARAM;
  *volume = hwo->volume.load(std::memory_order_relaxed);
  return MMSYSERR_NOERROR;
}

}  // namespace platform
