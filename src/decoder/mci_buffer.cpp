#include "mci_buffer.h"

#include <memory>
#include <new>

#include "errors.h"
#include "threads.h"
#include "waveout.h"

namespace sonidec {

namespace {

constexpr uint32_t kFramesPerBlock = 32;
constexpr uint32_t kPollMs = 20;
constexpr uint32_t kHeaderSize = sizeof(platform::WAVEHDR);

struct Block {
  platform::WAVEHDR header;  // dwUser: 1 once handed to the device
  std::unique_ptr<int16_t[]> data;
};

}  // namespace

struct MciBufferState {
  platform::WAVEFORMATEX format{};
  platform::HWAVEOUT device = nullptr;
  std::unique_ptr<Block> ring[3];
  uint32_t frame_counter = 0;  // frames since the last full block
  uint32_t blocks_filled = 0;  // 0, 1 or 2 since start or clear
  uint32_t block_bytes = 0;
  bool stop = false;
  const std::atomic<bool>* stop_request = nullptr;  // the caller's, if watched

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
  // Waits (polling) until the device has finished a queued block. A stop
  // request discards everything queued instead: the stop is coming anyway.
  void Reclaim(Block& b) {
    if (b.header.dwUser) {
      while (platform::waveOutUnprepareHeader(device, &b.header, kHeaderSize) ==
             platform::WAVERR_STILLPLAYING) {
        if (stop_request && stop_request->load()) {
          platform::waveOutReset(device);
          stop = true;
          continue;
        }
        platform::Sleep(kPollMs);
      }
    }
    b.header.dwUser = 0;
  }
};

MCIbuffer::MCIbuffer(unsigned channels, uint32_t frequency, uint32_t samples_per_frame,
                     int32_t device)
    : Obuffer(channels), state_(std::make_unique<MciBufferState>()) {
  MciBufferState& s = *state_;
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
  if (platform::waveOutOpen(&s.device, static_cast<uint32_t>(device), &s.format, 0, 0,
                            platform::WAVE_ALLOWSYNC) != platform::MMSYSERR_NOERROR) {
    throw TMPEGError(kOutputDeviceFailure);
  }

  // Whole frames of the stream's own length, so that every layer and sampling
  // frequency fills a block with exactly 32 frames.
  s.block_bytes = channels * 2 * samples_per_frame * kFramesPerBlock;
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
}

MCIbuffer::~MCIbuffer() {
  MciBufferState& s = *state_;
  if (!s.stop) {
    if (s.blocks_filled == 1 && !s.ring[0]->header.dwUser) s.Queue(*s.ring[0]);
    if (s.frame_counter != 0) {
      // The part-filled block is played with its full length, silent at the end.
      Block& last = *s.ring[2];
      for (uint32_t i = filled(); i < s.block_bytes / 2; ++i) last.data[i] = 0;
      s.Queue(last);
      s.Rotate();
    }
  } else {
    platform::waveOutReset(s.device);
  }
  // After a reset nothing is queued any more, so this waits only on a normal end.
  for (int i = 2; i >= 0; --i) s.Reclaim(*s.ring[i]);
  while (platform::waveOutClose(s.device) == platform::WAVERR_STILLPLAYING) {
    platform::Sleep(kPollMs);
  }
}

void MCIbuffer::write_buffer(int32_t /*unused*/) {
  MciBufferState& s = *state_;
  if (++s.frame_counter % kFramesPerBlock != 0) return;
  s.frame_counter = 0;
  bool queued = true;
  if (s.blocks_filled < 2) {
    if (++s.blocks_filled == 1) {
      s.Rotate();
    } else {
      // The first two full blocks go to the device together.
      queued = s.Queue(*s.ring[0]);
      s.Rotate();
      queued = s.Queue(*s.ring[0]) && queued;
    }
  } else {
    queued = s.Queue(*s.ring[2]);
    s.Rotate();
    // The oldest block is reused once the device has finished it.
    s.Reclaim(*s.ring[2]);
  }
  set_target(s.ring[2]->data.get(), s.block_bytes / 2);
  if (!queued) throw TMPEGError(kOutputDeviceFailure);
}

void MCIbuffer::clear_buffer() {
  MciBufferState& s = *state_;
  platform::waveOutReset(s.device);
  for (auto& b : s.ring) {
    s.Reclaim(*b);
    for (uint32_t i = 0; i < s.block_bytes / 2; ++i) b->data[i] = 0;
  }
  s.frame_counter = 0;
  s.blocks_filled = 0;
  set_target(s.ring[2]->data.get(), s.block_bytes / 2);
}

void MCIbuffer::set_stop_flag() {
  state_->stop = true;
}

void MCIbuffer::watch_stop_request(const std::atomic<bool>* stop_request) {
  state_->stop_request = stop_request;
}

}  // namespace sonidec
