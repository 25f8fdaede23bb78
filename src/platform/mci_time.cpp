#include "mci_time.h"

#include <algorithm>

#include "mci.h"

namespace platform::mcitime {

uint32_t MsfOf(int64_t ns) {
  // A frame boundary in whole ns is rounded down by up to 1 ns (a CD's table of
  // contents gives them so): such a value is still that frame.
  const int64_t frames = (ns * 75 + 75) / kNsPerSecond;
  return MCI_MAKE_MSF(static_cast<uint32_t>(frames / 75 / 60),
                      static_cast<uint32_t>(frames / 75 % 60), static_cast<uint32_t>(frames % 75));
}

namespace {
// The start of frame number frames, rounded up to whole ns, so that MsfOf
// gives back the frame that was asked for.
int64_t FramesToNs(int64_t frames) {
  return (frames * kNsPerSecond + 74) / 75;
}
}  // namespace

bool ToNs(uint32_t format, uint32_t value, const Tracks& tracks, int64_t* ns) {
  switch (format) {
    case MCI_FORMAT_MSF: {
      const int64_t frames =
          (MCI_MSF_MINUTE(value) * 60 + MCI_MSF_SECOND(value)) * 75 + MCI_MSF_FRAME(value);
      *ns = FramesToNs(frames);
      return true;
    }
    case MCI_FORMAT_TMSF: {
      const uint32_t track = MCI_TMSF_TRACK(value);
      if (track < 1 || track > tracks.size()) return false;
      const int64_t frames =
          (MCI_TMSF_MINUTE(value) * 60 + MCI_TMSF_SECOND(value)) * 75 + MCI_TMSF_FRAME(value);
      *ns = tracks[track - 1].start + FramesToNs(frames);
      return true;
    }
    default:
      *ns = static_cast<int64_t>(value) * kNsPerMs;
      return true;
  }
}

uint32_t TrackAt(int64_t ns, const Tracks& tracks) {
  uint32_t number = 1;
  for (size_t i = 0; i < tracks.size(); ++i)
    if (tracks[i].start <= ns) number = static_cast<uint32_t>(i + 1);
  return number;
}

uint32_t FromNs(uint32_t format, int64_t ns, const Tracks& tracks) {
  switch (format) {
    case MCI_FORMAT_MSF:
      return MsfOf(ns);
    case MCI_FORMAT_TMSF: {
      const uint32_t track = TrackAt(ns, tracks);
      const int64_t offset = tracks.empty() ? ns : ns - tracks[track - 1].start;
      const uint32_t msf = MsfOf(std::max<int64_t>(offset, 0));
      return MCI_MAKE_TMSF(track, MCI_MSF_MINUTE(msf), MCI_MSF_SECOND(msf), MCI_MSF_FRAME(msf));
    }
    default:
      return static_cast<uint32_t>(ns / kNsPerMs);
  }
}

uint32_t LengthIn(uint32_t format, int64_t ns) {
  return format == MCI_FORMAT_MILLISECONDS ? static_cast<uint32_t>(ns / kNsPerMs) : MsfOf(ns);
}

}  // namespace platform::mcitime
