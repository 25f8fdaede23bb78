#include "wavefile_obuffer.h"

#include <bit>
#include <cstring>
#include <vector>

#include "errors.h"
#include "mmio.h"

namespace sonidec {

namespace {

constexpr uint32_t kFormatRecordSize = 18;
constexpr int32_t kWriteBuffer = 32768;  // bytes
// The RIFF size field must also cover "WAVE", the "fmt " chunk and the "data"
// header: 4 + 8 + 18 + 8 bytes, plus a possible pad byte.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 4 - 8 - kFormatRecordSize - 8 - 1;

void PutLe16(char* out, uint32_t v) {
  out[0] = static_cast<char>(v);
  out[1] = static_cast<char>(v >> 8);
}
void PutLe32(char* out, uint32_t v) {
  PutLe16(out, v);
  PutLe16(out + 2, v >> 16);
}

}  // namespace

struct WavefileState {
  std::vector<int16_t> frame;  // one frame of interleaved samples
  platform::HMMIO file = nullptr;
  platform::MMIOINFO info{};
  platform::MMCKINFO riff{};
  platform::MMCKINFO sub{};  // "fmt ", then "data"
  uint64_t data_bytes = 0;
  bool finished = false;
};

Wavefile_Obuffer::Wavefile_Obuffer(unsigned channels, uint32_t frequency,
                                   uint32_t samples_per_frame, const char* file_name)
    : Obuffer(channels), state_(std::make_unique<WavefileState>()) {
  WavefileState& s = *state_;
  if ((channels != 1 && channels != 2) || samples_per_frame == 0 || samples_per_frame > 1152 ||
      !file_name) {
    throw TMPEGError(kOutputDeviceFailure);
  }
  s.frame.assign(channels * samples_per_frame, 0);

  // A larger buffer than the default: the file grows by a few megabytes a second of
  // decoding, and each write of the buffer is a system call.
  platform::MMIOINFO open_info{};
  open_info.cchBuffer = kWriteBuffer;
  s.file =
      platform::mmioOpenA(file_name, &open_info,
                          platform::MMIO_CREATE | platform::MMIO_WRITE | platform::MMIO_ALLOCBUF);
  if (!s.file) throw TMPEGError(kOutputDeviceFailure);

  char format[kFormatRecordSize];
  PutLe16(format, 1);  // PCM
  PutLe16(format + 2, channels);
  PutLe32(format + 4, frequency);
  PutLe32(format + 8, frequency * channels * 2);
  PutLe16(format + 12, channels * 2);
  PutLe16(format + 14, 16);
  PutLe16(format + 16, 0);

  s.riff.fccType = platform::mmioFOURCC('W', 'A', 'V', 'E');
  s.sub.ckid = platform::mmioFOURCC('f', 'm', 't', ' ');
  s.sub.cksize = kFormatRecordSize;
  bool ok = platform::mmioCreateChunk(s.file, &s.riff, platform::MMIO_CREATERIFF) == 0 &&
            platform::mmioCreateChunk(s.file, &s.sub, 0) == 0 &&
            platform::mmioWrite(s.file, format, kFormatRecordSize) == kFormatRecordSize &&
            platform::mmioAscend(s.file, &s.sub, 0) == 0;
  if (ok) {
    s.sub = platform::MMCKINFO{};
    s.sub.ckid = platform::mmioFOURCC('d', 'a', 't', 'a');
    ok = platform::mmioCreateChunk(s.file, &s.sub, 0) == 0 &&
         platform::mmioGetInfo(s.file, &s.info, 0) == 0;
  }
  if (!ok) {
    platform::mmioClose(s.file, 0);
    s.file = nullptr;
    throw TMPEGError(kOutputDeviceFailure);
  }
  set_target(s.frame.data(), static_cast<uint32_t>(s.frame.size()));
}

Wavefile_Obuffer::~Wavefile_Obuffer() {
  try {
    finish();
  } catch (const TMPEGError&) {
    // Reported by finish() to whoever called it; a destructor cannot.
  }
}

void Wavefile_Obuffer::write_buffer(int32_t /*unused*/) {
  write_samples(static_cast<uint32_t>(state_->frame.size()));
}

void Wavefile_Obuffer::write_partial(uint32_t samples) {
  write_samples(samples * channels_);
}

void Wavefile_Obuffer::write_samples(uint32_t samples) {
  WavefileState& s = *state_;
  if (s.finished) throw TMPEGError(kOutputDeviceFailure);
  // Samples the decoder did not deliver for this frame are silence (what the frame
  // before left there is cleared).
  for (unsigned ch = 0; ch < channels_; ++ch)
    for (uint32_t i = offset_[ch]; i < capacity_; i += channels_) s.frame[i] = 0;
  if constexpr (std::endian::native == std::endian::big) {
    for (int16_t& v : s.frame) {
      v = static_cast<int16_t>(static_cast<uint16_t>(v) >> 8 | static_cast<uint16_t>(v) << 8);
    }
  }
  const char* from = reinterpret_cast<const char*>(s.frame.data());
  size_t left = size_t{samples} * sizeof(int16_t);
  // A WAV file cannot describe more; stopping here keeps the file valid.
  if (s.data_bytes + left > kMaxDataBytes) throw TMPEGError(kOutputDeviceFailure);
  while (left > 0) {
    if (s.info.pchNext == s.info.pchEndWrite) {
      s.info.dwFlags |= platform::MMIO_DIRTY;
      if (platform::mmioAdvance(s.file, &s.info, platform::MMIO_WRITE) != 0) {
        throw TMPEGError(kOutputDeviceFailure);
      }
    }
    size_t room = static_cast<size_t>(s.info.pchEndWrite - s.info.pchNext);
    size_t take = left < room ? left : room;
    std::memcpy(s.info.pchNext, from, take);
    s.info.pchNext += take;
    from += take;
    left -= take;
  }
  s.data_bytes += size_t{samples} * sizeof(int16_t);
  // No clear here: the next frame overwrites what it delivers, and the loop at the top
  // silences the rest before it is written.
  reset_offsets();
}

void Wavefile_Obuffer::finish() {
  WavefileState& s = *state_;
  if (s.finished) return;
  s.finished = true;
  s.info.dwFlags |= platform::MMIO_DIRTY;
  // Every step is tried, and the file is closed, even after a failure.
  bool ok = platform::mmioSetInfo(s.file, &s.info, 0) == 0;
  ok = platform::mmioAscend(s.file, &s.sub, 0) == 0 && ok;
  ok = platform::mmioAscend(s.file, &s.riff, 0) == 0 && ok;
  ok = platform::mmioClose(s.file, 0) == 0 && ok;
  s.file = nullptr;
  if (!ok) throw TMPEGError(kOutputDeviceFailure);
}

}  // namespace sonidec
