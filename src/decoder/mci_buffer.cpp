#include "mci_buffer.h"

#include <chrono>
#include <memory>
#include <new>

#include "errors.h"
#include "threads.h"
#include "waveout.h"

namespace sonidec {

namespace {

constexpr uint32_t kFramesPerBlock = 32;
constexpr uint32_t kPollMs = 20;
// Every wait is woken when it has something to look at; this only bounds a
// wait whose wake-up went missing.
constexpr uint32_t kLongestWaitMs = 1000;
constexpr uint32_t kHeaderSize = sizeof(platform::WAVEHDR);

struct Block {
  platform::WAVEHDR header;  // dwUser: 1 once handed to the device
  std::unique_ptr<int16_t[]> data;
};

}  // namespace

void DeviceLink::Pause() {
  {
    std::lock_guard<std::mutex> lock(m_);
    paused_ = true;
    if (device_) platform::waveOutPause(device_);
  }
  Notify();
}

void DeviceLink::Resume() {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (device_ && paused_) platform::waveOutRestart(device_);
    paused_ = false;
  }
  Notify();
}

void DeviceLink::Wake() {
  Notify();
}

void DeviceLink::Notify() {
  {
    std::lock_guard<std::mutex> lock(wait_m_);
    ++events_;
  }
  changed_.notify_all();
}

uint64_t DeviceLink::Events() const {
  std::lock_guard<std::mutex> lock(wait_m_);
  return events_;
}

template <typename Done>
void DeviceLink::WaitForChange(uint64_t seen, Done done, uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(wait_m_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                    [&] { return events_ != seen || done(); });
}

void DeviceLink::DeviceCallback(platform::HWAVEOUT, uint32_t message, uintptr_t instance, uintptr_t,
                                uintptr_t) {
  if (message == platform::WOM_DONE) reinterpret_cast<DeviceLink*>(instance)->Notify();
}

uint32_t DeviceLink::QueuedMs() const {
  std::lock_guard<std::mutex> lock(m_);
  if (!device_ || frequency_ == 0) return 0;
  platform::MMTIME heard;
  heard.wType = platform::TIME_SAMPLES;
  if (platform::waveOutGetPosition(device_, &heard, sizeof heard) != platform::MMSYSERR_NOERROR) {
    return 0;
  }
  // Both count modulo 2^32; what is queued is far less than that. Beyond what
  // was written the device plays only the silent rest of the last block.
  uint32_t queued = static_cast<uint32_t>(written_.load()) - heard.u.sample;
  if (queued > 0x7FFFFFFFu) queued = 0;
  return static_cast<uint32_t>(uint64_t{queued} * 1000 / frequency_);
}

uint64_t DeviceLink::Heard() const {
  std::lock_guard<std::mutex> lock(m_);
  const uint64_t written = written_.load();
  if (!device_) return written;
  platform::MMTIME heard;
  heard.wType = platform::TIME_SAMPLES;
  if (platform::waveOutGetPosition(device_, &heard, sizeof heard) != platform::MMSYSERR_NOERROR) {
    return written;
  }
  // As in QueuedMs: both count modulo 2^32.
  uint32_t queued = static_cast<uint32_t>(written) - heard.u.sample;
  if (queued > 0x7FFFFFFFu) queued = 0;
  return written >= queued ? written - queued : 0;
}

void DeviceLink::CheckMark() {
  if (mark_ == kNoMark || Heard() < mark_) return;
  mark_ = kNoMark;
  if (mark_hook_) mark_hook_(mark_context_);
}

uint32_t DeviceLink::UntilMark(uint32_t timeout_ms) const {
  if (mark_ == kNoMark || Paused() || frequency_ == 0) return timeout_ms;
  const uint64_t heard = Heard();
  const uint64_t left = mark_ > heard ? mark_ - heard : 0;
  const uint64_t ms = left * 1000 / frequency_ + 1;
  return ms < timeout_ms ? static_cast<uint32_t>(ms) : timeout_ms;
}

void DeviceLink::SetVolume(uint32_t percent) {
  std::lock_guard<std::mutex> lock(m_);
  volume_ = percent > 100 ? 100 : percent;
  ApplyVolume();
}

void DeviceLink::ApplyVolume() {
  if (!device_) return;
  // Both channels alike: low word left, high word right.
  const uint32_t level = volume_ * 0xFFFFu / 100;
  platform::waveOutSetVolume(device_, level | (level << 16));
}

void DeviceLink::Attach(platform::HWAVEOUT device, uint32_t frequency) {
  std::lock_guard<std::mutex> lock(m_);
  device_ = device;
  frequency_ = frequency;
  paused_ = false;
  written_ = 0;
  ApplyVolume();
}

void DeviceLink::Detach(platform::HWAVEOUT device) {
  std::lock_guard<std::mutex> lock(m_);
  if (device_ != device) return;  // a newer output has attached its own
  device_ = nullptr;
  paused_ = false;
  written_ = 0;
}

void DeviceLink::Reset(platform::HWAVEOUT device) {
  std::lock_guard<std::mutex> lock(m_);
  platform::waveOutReset(device);
  if (device_ == device) written_ = 0;
}

struct MciBufferState {
  platform::WAVEFORMATEX format{};
  platform::HWAVEOUT device = nullptr;
  std::unique_ptr<Block> ring[3];
  uint32_t frame_counter = 0;  // frames since the last full block
  uint32_t blocks_filled = 0;  // 0, 1 or 2 since start or clear
  uint32_t block_bytes = 0;
  uint32_t samples_per_frame = 0;
  bool stop = false;
  bool partial = false;  // the current frame is the last, part-filled one
  const std::atomic<bool>* stop_request = nullptr;      // the caller's, if watched
  const std::atomic<uint64_t>* seek_request = nullptr;  // the caller's, if watched
  uint32_t seek_seen = 0;                               // its request number at the last clear
  DeviceLink own_link;                                  // used when the caller gives none
  DeviceLink* link = &own_link;

  void Rotate() {
    std::unique_ptr<Block> last = std::move(ring[2]);
    ring[2] = std::move(ring[1]);
    ring[1] = std::move(ring[0]);
    ring[0] = std::move(last);
  }
  // Hands a block to the device. A refused block would be lost without a
  // word, so it counts as an output failure.
  bool Queue(Block& b) {
    if (platform::waveOutPrepareHeader(device, &b.header, kHeaderSize) != 0 ||
        platform::waveOutWrite(device, &b.header, kHeaderSize) != 0) {
      return false;
    }
    b.header.dwUser = 1;
    return true;
  }
  bool StopRequested() const { return stop_request && stop_request->load(); }
  bool SeekRequested() const {
    return seek_request && static_cast<uint32_t>(seek_request->load() >> 32) != seek_seen;
  }
  void SeeSeekRequests() {
    if (seek_request) seek_seen = static_cast<uint32_t>(seek_request->load() >> 32);
  }

  // At the normal end: waits until every sample written has been heard (or a
  // stop request comes), then discards the silence after it.
  void PlayOut() {
    for (;;) {
      const uint64_t seen = link->Events();
      link->CheckMark();
      if (StopRequested() || link->Heard() >= link->WrittenSamples()) break;
      // The position moves on without an event: wait for about the time left.
      const uint64_t left = link->WrittenSamples() - link->Heard();
      const uint32_t frequency = format.nSamplesPerSec != 0 ? format.nSamplesPerSec : 1;
      uint64_t wait_ms = left * 1000 / frequency + 1;
      if (link->Paused() || wait_ms > kLongestWaitMs) wait_ms = kLongestWaitMs;
      link->WaitForChange(
          seen, [&] { return StopRequested(); }, link->UntilMark(static_cast<uint32_t>(wait_ms)));
    }
    link->CheckMark();
    // What is still queued is the silence after the last sample.
    bool queued = false;
    for (auto& b : ring) queued = queued || (b->header.dwFlags.load() & platform::WHDR_INQUEUE);
    if (queued) {
      link->Reset(device);
      stop = true;
    }
  }

  // Waits until the device has finished a queued block. A stop request
  // discards everything queued instead: the stop is coming anyway; so does a
  // pending reposition while decoding (at the end there is none to do).
  enum class Waiting { decoding, at_end };
  void Reclaim(Block& b, Waiting waiting) {
    if (b.header.dwUser) {
      for (;;) {
        uint64_t seen = link->Events();
        if (platform::waveOutUnprepareHeader(device, &b.header, kHeaderSize) !=
            platform::WAVERR_STILLPLAYING) {
          break;
        }
        if (StopRequested()) {
          link->Reset(device);
          stop = true;
          continue;
        }
        bool may_reposition = waiting == Waiting::decoding;
        if (may_reposition && SeekRequested()) {
          link->Reset(device);
          continue;
        }
        link->CheckMark();
        link->WaitForChange(
            seen, [&] { return StopRequested() || (may_reposition && SeekRequested()); },
            link->UntilMark(kLongestWaitMs));
      }
    }
    b.header.dwUser = 0;
  }
};

MCIbuffer::MCIbuffer(unsigned channels, uint32_t frequency, uint32_t samples_per_frame,
                     int32_t device, DeviceLink* link)
    : Obuffer(channels), state_(std::make_unique<MciBufferState>()) {
  MciBufferState& s = *state_;
  if (link) s.link = link;
  if ((channels != 1 && channels != 2) || samples_per_frame == 0 || samples_per_frame > 1152) {
    throw TMPEGError(kOutputDeviceFailure);
  }
  s.format.wFormatTag = platform::WAVE_FORMAT_PCM;
  s.format.nChannels = static_cast<uint16_t>(channels);
  s.format.nSamplesPerSec = frequency;
  s.format.nAvgBytesPerSec = frequency * channels * 2;
  s.format.nBlockAlign = static_cast<uint16_t>(channels * 2);
  s.format.wBitsPerSample = 16;
  s.format.cbSize = 0;

  if (device > static_cast<int32_t>(platform::waveOutGetNumDevs()) - 1) {
    throw TMPEGError(kOutputDeviceFailure);
  }
  if (platform::waveOutOpen(&s.device, static_cast<uint32_t>(device), &s.format,
                            reinterpret_cast<uintptr_t>(&DeviceLink::DeviceCallback),
                            reinterpret_cast<uintptr_t>(s.link),
                            platform::WAVE_ALLOWSYNC | platform::CALLBACK_FUNCTION) !=
      platform::MMSYSERR_NOERROR) {
    throw TMPEGError(kOutputDeviceFailure);
  }

  // Whole frames of the stream's own length, so that every layer and sampling
  // frequency fills a block with exactly 32 frames.
  s.block_bytes = channels * 2 * samples_per_frame * kFramesPerBlock;
  s.samples_per_frame = samples_per_frame;
  for (auto& slot : s.ring) {
    slot.reset(new (std::nothrow) Block);
    if (slot) slot->data.reset(new (std::nothrow) int16_t[s.block_bytes / 2]());
    if (!slot || !slot->data) {
      platform::waveOutClose(s.device);
      throw TMPEGError(kOutputDeviceFailure);
    }
    slot->header.lpData = reinterpret_cast<char*>(slot->data.get());
    slot->header.dwBufferLength = s.block_bytes;
  }
  set_target(s.ring[2]->data.get(), s.block_bytes / 2);
  s.link->Attach(s.device, frequency);
}

MCIbuffer::~MCIbuffer() {
  MciBufferState& s = *state_;
  if (!s.stop) {
    if (s.blocks_filled == 1 && !s.ring[0]->header.dwUser) s.Queue(*s.ring[0]);
    if (s.frame_counter != 0 || s.partial) {
      // The part-filled block is played with its full length, silent at the end.
      Block& last = *s.ring[2];
      for (uint32_t i = filled(); i < s.block_bytes / 2; ++i) last.data[i] = 0;
      s.Queue(last);
      s.Rotate();
    }
  } else {
    s.link->Reset(s.device);
  }
  if (!s.stop) s.PlayOut();
  // After a reset nothing is queued any more.
  for (int i = 2; i >= 0; --i) s.Reclaim(*s.ring[i], MciBufferState::Waiting::at_end);
  s.link->Detach(s.device);
  while (platform::waveOutClose(s.device) == platform::WAVERR_STILLPLAYING) {
    platform::Sleep(kPollMs);
  }
}

void MCIbuffer::write_buffer(int32_t /*unused*/) {
  MciBufferState& s = *state_;
  s.link->Written(s.samples_per_frame);
  if (++s.frame_counter % kFramesPerBlock != 0) return;
  s.frame_counter = 0;
  bool queued = true;
  if (s.blocks_filled < 2) {
    if (++s.blocks_filled == 1) {
      s.Rotate();
    } else {
      // The first two full blocks go to the device together (the first may have
      // gone already, at the end of a range).
      if (!s.ring[0]->header.dwUser) queued = s.Queue(*s.ring[0]);
      s.Rotate();
      queued = s.Queue(*s.ring[0]) && queued;
    }
  } else {
    queued = s.Queue(*s.ring[2]);
    s.Rotate();
    // The oldest block is reused once the device has finished it.
    s.Reclaim(*s.ring[2], MciBufferState::Waiting::decoding);
  }
  set_target(s.ring[2]->data.get(), s.block_bytes / 2);
  if (!queued) throw TMPEGError(kOutputDeviceFailure);
}

void MCIbuffer::write_partial(uint32_t samples) {
  MciBufferState& s = *state_;
  s.link->Written(samples);
  s.partial = true;
}

uint64_t MCIbuffer::samples_given() const {
  return state_->link->WrittenSamples();
}

void MCIbuffer::set_join_mark(uint64_t at, void (*hook)(void*), void* context) {
  state_->link->SetMark(at, hook, context);
}

void MCIbuffer::clear_join_mark() {
  state_->link->ClearMark();
}

void MCIbuffer::check_join_mark() {
  state_->link->CheckMark();
}

void MCIbuffer::give_held_blocks() {
  MciBufferState& s = *state_;
  if (s.blocks_filled == 1 && !s.ring[0]->header.dwUser && !s.Queue(*s.ring[0])) {
    throw TMPEGError(kOutputDeviceFailure);
  }
}

uint32_t MCIbuffer::unheard_ms() const {
  const MciBufferState& s = *state_;
  const uint64_t kept = uint64_t{s.frame_counter} * s.samples_per_frame;  // not given yet
  const uint64_t written = s.link->WrittenSamples();
  const uint64_t given = written > kept ? written - kept : 0;
  const uint64_t heard = s.link->Heard();
  const uint32_t rate = s.format.nSamplesPerSec != 0 ? s.format.nSamplesPerSec : 1;
  return given > heard ? static_cast<uint32_t>((given - heard) * 1000 / rate) : 0;
}

void MCIbuffer::wait_for_change(uint32_t timeout_ms) {
  MciBufferState& s = *state_;
  s.link->WaitForChange(
      s.link->Events(), [&] { return s.StopRequested() || s.SeekRequested(); },
      s.link->UntilMark(timeout_ms < kLongestWaitMs ? timeout_ms : kLongestWaitMs));
}

void MCIbuffer::clear_buffer() {
  MciBufferState& s = *state_;
  s.SeeSeekRequests();
  s.link->Reset(s.device);
  for (auto& b : s.ring) {
    s.Reclaim(*b, MciBufferState::Waiting::decoding);
    for (uint32_t i = 0; i < s.block_bytes / 2; ++i) b->data[i] = 0;
  }
  s.frame_counter = 0;
  s.blocks_filled = 0;
  set_target(s.ring[2]->data.get(), s.block_bytes / 2);
}

void MCIbuffer::set_stop_flag() {
  state_->stop = true;
}

void MCIbuffer::wait_while_paused() {
  MciBufferState& s = *state_;
  if (!s.link->Paused()) {
    // Paused by the mode but not yet by the link (the caller flips the mode
    // first), or not linked to a caller at all.
    Obuffer::wait_while_paused();
    return;
  }
  s.link->CheckMark();
  s.link->WaitForChange(
      s.link->Events(), [&] { return !s.link->Paused() || s.StopRequested() || s.SeekRequested(); },
      kLongestWaitMs);
}

void MCIbuffer::watch_requests(const std::atomic<bool>* stop_request,
                               const std::atomic<uint64_t>* seek_request) {
  state_->stop_request = stop_request;
  state_->seek_request = seek_request;
  state_->SeeSeekRequests();
}

}  // namespace sonidec
