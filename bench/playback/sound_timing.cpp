// The decoder library on the sound server, timed from the outside: play
// command to first sound, pause command to silence, and the processor use of
// this process and of the server while playing and while paused. What was
// heard is read from a recording of the server's null sink (raw 44.1 kHz
// stereo 16-bit, growing while we run), made by the caller with parec.
//
//   sound_timing FILE.mp3 RECORDING|- SERVER_PID [seconds per phase, default 10]
//
// Prints one line per figure; with - for the recording, only the processor
// use (a recorder with a short latency makes the server work much harder). The recording's length
// when a command is given marks the command's moment in it; parec's own delay (a few ms) is the
// same for every player measured this way.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "library_binding.h"

namespace {

constexpr double kFramesPerMs = 44.1;

long RecordedFrames(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size / 4) : 0;
}

double OwnCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Processor time of every thread of a process, in seconds.
double ProcessCpuSeconds(long pid) {
  double sum = 0;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long ns = 0;
    if (in >> ns) sum += ns / 1e9;
  }
  return sum;
}

struct Cpu {
  double own, server;  // % of one core
};

Cpu Measure(long server, double seconds) {
  double own = OwnCpuSeconds(), srv = ProcessCpuSeconds(server);
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {100 * (OwnCpuSeconds() - own) / wall, 100 * (ProcessCpuSeconds(server) - srv) / wall};
}

std::vector<int16_t> Recording(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> pcm(bytes.size() / 2);
  if (!pcm.empty()) std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

bool Loud(const std::vector<int16_t>& pcm, long frame) {
  return std::abs(pcm[2 * frame]) > 64 || std::abs(pcm[2 * frame + 1]) > 64;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: sound_timing FILE.mp3 RECORDING SERVER_PID [seconds]\n");
    return 2;
  }
  const std::string file = argv[1], recording = argv[2];
  const long server = std::atol(argv[3]);
  const double seconds = argc > 4 ? std::atof(argv[4]) : 10.0;
  std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().string();
  sonidec_binding::Library lib;
  if (!sonidec_binding::Load(self + "/libsonidec.so", lib)) return 1;
  lib.init();
  if (!lib.Open(file.c_str(), false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0)) {
    std::fprintf(stderr, "sound_timing: cannot open %s\n", file.c_str());
    return 1;
  }
  lib.SetSndDevice(-1);
  lib.SetOutputDevice(SONIDEC_OUTPUT_DEVICE, nullptr);
  uint8_t finished = 0;
  const long play_at = RecordedFrames(recording);
  if (lib.Play(0, 0, &finished) != 0) {
    std::fprintf(stderr, "sound_timing: cannot play %s\n", file.c_str());
    return 1;
  }
  Cpu playing = Measure(server, seconds);
  const long pause_at = RecordedFrames(recording);
  lib.Pause(false);
  Cpu paused = Measure(server, seconds);
  lib.Pause(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  lib.Stop();
  lib.Close();
  lib.deinit();

  std::printf("playing  player %.2f%%  server %.2f%%\n", playing.own, playing.server);
  std::printf("paused   player %.2f%%  server %.2f%%\n", paused.own, paused.server);
  if (recording == "-") return 0;
  std::vector<int16_t> pcm = Recording(recording);
  const long frames = static_cast<long>(pcm.size() / 2);
  long first = play_at;
  while (first < frames && !Loud(pcm, first)) ++first;
  // Silence: the first 20 ms without sound after the pause command.
  long quiet = pause_at, run = 0;
  for (; quiet < frames && run < 20 * kFramesPerMs; ++quiet) run = Loud(pcm, quiet) ? 0 : run + 1;
  quiet -= run;
  std::printf("play to first sound  %.1f ms\n", (first - play_at) / kFramesPerMs);
  std::printf("pause to silence     %.1f ms\n", (quiet - pause_at) / kFramesPerMs);
  return 0;
}
