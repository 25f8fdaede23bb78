// The MCI time formats as plain arithmetic on nanoseconds from the start of a
// medium: milliseconds, MSF (minutes, seconds and frames of 1/75 s) and, for a
// CD, TMSF (a track number, then MSF from that track's start). No GStreamer,
// no state; callable from any thread.
#ifndef PLATFORM_MCI_TIME_H
#define PLATFORM_MCI_TIME_H

#include <cstdint>
#include <vector>

namespace platform::mcitime {

inline constexpr int64_t kNsPerSecond = 1000000000;
inline constexpr int64_t kNsPerMs = 1000000;
// One CD frame (1/75 s), the slack allowed for lengths given back rounded down to MSF.
inline constexpr int64_t kFrameNs = kNsPerSecond / 75;

// One track of a CD, in ns from the start of the disc.
struct Track {
  int64_t start = 0;
  int64_t length = 0;
};
using Tracks = std::vector<Track>;

// ns as MSF, the frames truncated (a value within 1 ns below a frame's start
// counts as that frame).
uint32_t MsfOf(int64_t ns);

// A value in format (MCI_FORMAT_*) as ns from the start of the medium. False
// when it names no place on it: a TMSF track that the disc does not have.
bool ToNs(uint32_t format, uint32_t value, const Tracks& tracks, int64_t* ns);

// A position in format. In TMSF it counts from the start of the track that
// holds it (track 1 when the disc has no tracks).
uint32_t FromNs(uint32_t format, int64_t ns, const Tracks& tracks);

// A length in format: milliseconds, else MSF (TMSF lengths are given as MSF).
uint32_t LengthIn(uint32_t format, int64_t ns);

// The number (from 1) of the track that holds ns; 1 when none starts before it.
uint32_t TrackAt(int64_t ns, const Tracks& tracks);

}  // namespace platform::mcitime

#endif  // PLATFORM_MCI_TIME_H
