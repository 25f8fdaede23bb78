#include "waveout_fake.h"

#include <condition_variable>
#include <mutex>

#include "waveout_device.h"

namespace platform {

namespace {
class FakeDevice;
}

// Lock order: the fake's mutex before the device's, never after.
struct FakeWaveOut::State final : WaveOutDriver {
  bool consume_on_write = false;
  uint32_t devices = 1;
  mutable std::mutex m;
  mutable std::condition_variable changed;  // after every change of the record
  MMRESULT fail_next = MMSYSERR_NOERROR;
  FakeDevice* device = nullptr;  // the open device, if any
  Record record;

  uint32_t NumDevs() override { return devices; }
  MMRESULT Open(uint32_t device_id, const WAVEFORMATEX& format, WaveOutProc proc,
                uintptr_t instance, bool query, WaveOutDevice** out) override;
  // Plays up to bytes of the open device, under m.
  size_t ConsumeLocked(size_t bytes);
};

namespace {

class FakeDevice final : public WaveOutDevice {
 public:
  FakeDevice(FakeWaveOut::State& fake, const WAVEFORMATEX& f, WaveOutProc callback,
             uintptr_t instance)
      : WaveOutDevice(f, callback, instance), fake_(fake) {}

  void Queued(const WAVEHDR& block) override {
    std::lock_guard<std::mutex> lock(fake_.m);
    auto* data = reinterpret_cast<const uint8_t*>(block.lpData);
    fake_.record.blocks.emplace_back(data, data + block.dwBufferLength);
    if (fake_.consume_on_write) fake_.ConsumeLocked(SIZE_MAX);
    fake_.changed.notify_all();
  }

  void Reset() override {
    std::lock_guard<std::mutex> lock(fake_.m);
    {
      std::lock_guard<std::mutex> device_lock(m);
      DiscardLocked();
    }
    fake_.record.resets++;
    fake_.changed.notify_all();
  }

  void SetPaused(bool on) override {
    std::lock_guard<std::mutex> lock(fake_.m);
    (on ? fake_.record.pauses : fake_.record.restarts)++;
    if (fake_.consume_on_write && !on) fake_.ConsumeLocked(SIZE_MAX);
    fake_.changed.notify_all();
  }

  uint64_t HeardBytes() override {
    std::lock_guard<std::mutex> lock(m);
    return consumed;
  }

  void Close() override {
    std::lock_guard<std::mutex> lock(fake_.m);
    fake_.device = nullptr;
    fake_.record.closes++;
    fake_.record.refused_closes += refused();
    fake_.record.open = false;
    fake_.changed.notify_all();
    delete this;
  }

  void CloseRefused() override {
    // Called under the device's mutex: the fake's would be taken after it.
    refused_.fetch_add(1);
  }
  uint32_t refused() const { return refused_.load(); }

 private:
  FakeWaveOut::State& fake_;
  std::atomic<uint32_t> refused_{0};
};

}  // namespace

MMRESULT FakeWaveOut::State::Open(uint32_t device_id, const WAVEFORMATEX& format, WaveOutProc proc,
                                  uintptr_t instance, bool query, WaveOutDevice** out) {
  std::lock_guard<std::mutex> lock(m);
  if (query) return MMSYSERR_NOERROR;
  if (fail_next != MMSYSERR_NOERROR) {
    MMRESULT r = fail_next;
    fail_next = MMSYSERR_NOERROR;
    return r;
  }
  if (device) return MMSYSERR_ALLOCATED;
  auto* d = new (std::nothrow) FakeDevice(*this, format, proc, instance);
  if (!d) return MMSYSERR_NOMEM;
  device = d;
  record.opens++;
  record.last_device = device_id;
  record.format = format;
  record.open = true;
  changed.notify_all();
  *out = d;
  return MMSYSERR_NOERROR;
}

size_t FakeWaveOut::State::ConsumeLocked(size_t bytes) {
  if (!device) return 0;
  size_t taken;
  {
    std::lock_guard<std::mutex> device_lock(device->m);
    taken = device->TakeLocked(nullptr, bytes);
  }
  changed.notify_all();
  return taken;
}

FakeWaveOut::FakeWaveOut(bool consume_on_write, uint32_t devices)
    : state_(std::make_unique<State>()) {
  state_->consume_on_write = consume_on_write;
  state_->devices = devices;
  SetWaveOutStandIn(state_.get());
}

FakeWaveOut::~FakeWaveOut() {
  SetWaveOutStandIn(nullptr);
}

void FakeWaveOut::FailNextOpen(MMRESULT result) {
  std::lock_guard<std::mutex> lock(state_->m);
  state_->fail_next = result;
}

size_t FakeWaveOut::Consume(size_t bytes) {
  std::lock_guard<std::mutex> lock(state_->m);
  return state_->ConsumeLocked(bytes);
}

FakeWaveOut::Record FakeWaveOut::Snapshot() const {
  std::lock_guard<std::mutex> lock(state_->m);
  Record r = state_->record;
  if (FakeDevice* d = state_->device) {
    r.refused_closes += d->refused();
    std::lock_guard<std::mutex> device_lock(d->m);
    r.queued = d->queue.size();
    r.paused = d->paused;
  }
  return r;
}

bool FakeWaveOut::WaitUntil(const std::function<bool(const Record&)>& done,
                            std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done(Snapshot())) return true;
    std::unique_lock<std::mutex> lock(state_->m);
    // Pauses and restarts of the device's own flag change before the hook
    // runs, so a short look again covers a change between the two locks.
    if (state_->changed.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                                std::chrono::milliseconds(20))) ==
            std::cv_status::timeout &&
        std::chrono::steady_clock::now() >= deadline) {
      lock.unlock();
      return done(Snapshot());
    }
  }
}

}  // namespace platform
