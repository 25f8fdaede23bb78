// demolist: writes the demo songs of the build folder and the songs list
// that plays them: a wave file, a MIDI sequence and a tracker module made
// here from notes, and a version 2.00 songs list of those and the demo MPEG
// stream made by testenc.
//
//   demolist [--short] OUTDIR MPEG_STREAM
//   demolist --list LIST.ofl SONG...
//
// --short makes songs of a second or so (the first notes of the tune), for
// tests. --list only writes a songs list of the given files, each titled with
// its base name.
//
// Every byte comes from this program: the formats are written field by field.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "list_files.h"
#include "songs_list_item.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

using Bytes = std::vector<uint8_t>;

void Put16le(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32le(Bytes& out, uint32_t v) {
  Put16le(out, v & 0xffff);
  Put16le(out, v >> 16);
}
void Put16be(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void Put32be(Bytes& out, uint32_t v) {
  Put16be(out, v >> 16);
  Put16be(out, v & 0xffff);
}
void PutText(Bytes& out, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i)
    out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "demolist: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

// A tune as MIDI note numbers, one per beat.
const int kTune[] = {60, 64, 67, 72, 71, 67, 64, 62, 60, 65, 69, 72, 71, 67, 62, 60};
size_t g_notes = std::size(kTune);  // how many of them the songs play
int g_rounds = 2;                   // how often the MIDI and module songs play them

// A 16-bit stereo PCM wave file: the tune as plucked tones over a drone.
Bytes WaveFile() {
  constexpr uint32_t rate = 22050;
  constexpr double beat = 0.35;
  const size_t frames = static_cast<size_t>(rate * beat * static_cast<double>(g_notes));
  Bytes data;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const size_t note = static_cast<size_t>(t / beat);
    const double since = t - static_cast<double>(note) * beat;
    const double hz = 440.0 * std::pow(2.0, (kTune[note] - 69) / 12.0);
    const double tone = std::sin(2 * kPi * hz * t) * std::exp(-since * 6.0);
    const double drone = 0.15 * std::sin(2 * kPi * 130.81 * t);
    const double fade = std::min(1.0, (static_cast<double>(frames - i)) / (rate * 0.05));
    for (double pan : {0.7, 1.0}) {
      const double v = (0.5 * tone * pan + drone) * fade;
      Put16le(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767 * 0.8))));
    }
  }
  Bytes out;
  PutText(out, "RIFF", 4);
  Put32le(out, static_cast<uint32_t>(36 + data.size()));
  PutText(out, "WAVEfmt ", 8);
  Put32le(out, 16);
  Put16le(out, 1);  // PCM
  Put16le(out, 2);
  Put32le(out, rate);
  Put32le(out, rate * 4);
  Put16le(out, 4);
  Put16le(out, 16);
  PutText(out, "data", 4);
  Put32le(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

void PutVarLen(Bytes& out, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(v & 0x7f);
    v >>= 7;
  } while (v != 0);
  while (n-- > 0) out.push_back(static_cast<uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
}

// A format 0 standard MIDI file: the tune on a piano with a bass an octave
// and a fifth below, twice.
Bytes MidiFile() {
  constexpr uint32_t ticks = 240;  // per quarter note
  Bytes track;
  const auto event = [&](uint32_t delta, std::initializer_list<uint8_t> bytes) {
    PutVarLen(track, delta);
    track.insert(track.end(), bytes);
  };
  event(0, {0xff, 0x51, 0x03, 0x07, 0xa1, 0x20});  // 500000 us per quarter: 120 bpm
  event(0, {0xc0, 0});                             // channel 1: piano
  event(0, {0xc1, 32});                            // channel 2: acoustic bass
  for (int round = 0; round < g_rounds; ++round) {
    for (size_t i = 0; i < g_notes; ++i) {
      const auto note = static_cast<uint8_t>(kTune[i]);
      const auto bass = static_cast<uint8_t>(kTune[i & ~size_t{3}] - 24);
      event(0, {0x90, note, 96});
      if (i % 4 == 0) event(0, {0x91, bass, 80});
      event(ticks, {0x80, note, 0});
      if (i % 4 == 3 || i + 1 == g_notes) event(0, {0x81, bass, 0});
    }
  }
  event(0, {0xff, 0x2f, 0x00});  // end of track
  Bytes out;
  PutText(out, "MThd", 4);
  Put32be(out, 6);
  Put16be(out, 0);
  Put16be(out, 1);
  Put16be(out, ticks);
  PutText(out, "MTrk", 4);
  Put32be(out, static_cast<uint32_t>(track.size()));
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

// Amiga periods of octave 2 (C-2 .. B-2) and the first note of octave 3.
int Period(int midiNote) {
  static const int kOctave2[] = {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226};
  const int fromC2 = midiNote - 60;
  const int octave = fromC2 >= 0 ? fromC2 / 12 : -((11 - fromC2) / 12);
  const int step = fromC2 - octave * 12;
  return octave >= 0 ? kOctave2[step] >> octave : kOctave2[step] << -octave;
}

// A four-channel ProTracker ("M.K.") module: two looped samples (a soft
// square lead and a triangle bass), one pattern of the tune played twice.
Bytes ModuleFile() {
  Bytes out;
  PutText(out, "orfeola demo", 20);
  const auto square = [](int i) { return static_cast<int8_t>(i < 16 ? 40 : -40); };
  const auto triangle = [](int i) {
    return static_cast<int8_t>(i < 16 ? -64 + i * 8 : 192 - i * 8);
  };
  constexpr int kSampleBytes = 32;
  for (int s = 0; s < 31; ++s) {
    const bool used = s < 2;
    PutText(out, used ? (s == 0 ? "lead" : "bass") : "", 22);
    Put16be(out, used ? kSampleBytes / 2 : 0);  // length in words
    out.push_back(0);                           // finetune
    out.push_back(used ? 48 : 0);               // volume
    Put16be(out, 0);                            // loop start
    Put16be(out, used ? kSampleBytes / 2 : 1);  // loop length in words
  }
  out.push_back(2);                                // song length: two positions
  out.push_back(127);                              // restart byte
  for (int i = 0; i < 128; ++i) out.push_back(0);  // both positions play pattern 0
  PutText(out, "M.K.", 4);
  const auto cell = [&](int sample, int period) {
    out.push_back(static_cast<uint8_t>((sample & 0xf0) | ((period >> 8) & 0x0f)));
    out.push_back(static_cast<uint8_t>(period & 0xff));
    out.push_back(static_cast<uint8_t>((sample & 0x0f) << 4));
    out.push_back(0);
  };
  for (int row = 0; row < 64; ++row) {
    const int beat = row / 4;
    const bool onBeat = row % 4 == 0 && static_cast<size_t>(beat) < g_notes;
    // The short module breaks to its end after the notes (effect D: pattern break).
    const bool last = g_notes < std::size(kTune) && row == static_cast<int>(g_notes) * 4;
    cell(onBeat ? 1 : 0, onBeat ? Period(kTune[beat]) : 0);
    if (last) {
      out[out.size() - 2] |= 0x0d;
    }
    cell(onBeat && beat % 4 == 0 ? 2 : 0, onBeat && beat % 4 == 0 ? Period(kTune[beat] - 24) : 0);
    cell(0, 0);
    cell(0, 0);
  }
  for (int i = 0; i < kSampleBytes; ++i) out.push_back(static_cast<uint8_t>(square(i)));
  for (int i = 0; i < kSampleBytes; ++i) out.push_back(static_cast<uint8_t>(triangle(i)));
  return out;
}

}  // namespace

int WriteList(const std::string& path, const std::vector<SongsListItem>& songs) {
  std::vector<const SongsListItem*> view;
  for (const auto& e : songs) view.push_back(&e);
  try {
    WriteVersion200List(path, view);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "demolist: %s\n", error.what());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--list") {
    std::vector<SongsListItem> songs;
    for (int i = 3; i < argc; ++i) songs.push_back(SongsListItem::FromPath(argv[i]));
    return WriteList(argv[2], songs);
  }
  if (argc == 4 && std::string(argv[1]) == "--short") {
    g_notes = 3;
    g_rounds = 1;
    ++argv;
    --argc;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: demolist [--short] OUTDIR MPEG_STREAM\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string wave = dir + "/demo.wav", midi = dir + "/demo.mid", module = dir + "/demo.mod";
  if (!WriteFile(wave, WaveFile()) || !WriteFile(midi, MidiFile()) ||
      !WriteFile(module, ModuleFile()))
    return 1;
  return WriteList(dir + "/demo.ofl", {{"Sine chords (MPEG audio)", argv[2]},
                                       {"Plucked tune (wave audio)", wave},
                                       {"Piano and bass (MIDI)", midi},
                                       {"Square lead (tracker module)", module}});
}
