// Measures the processor use of OrfeolaPlayer with the real decoder library:
// while an MP3 of 128 kbit/s plays (paced by the sound device) and while it is
// paused, for the whole process and for the user-interface thread alone. The
// cost of decoding the same stream (into a WAV file, as fast as it goes) is
// measured in the same run, so that "beyond the decoding" can be read off.
//
//   player_cpu [seconds per phase, default 10]
//
// Needs lame and sox on the path. Runs headless (SDL dummy audio driver, Qt
// offscreen); the dummy driver consumes sound at the real rate.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app_error.h"
#include "orfeola_player.h"
#include "window_messages.h"

namespace {

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void RunEventLoop(double seconds) {
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
}

struct Figures {
  double process;  // % of one core
  double ui;       // % of one core, user-interface thread only
};

Figures Measure(double seconds) {
  const double process = CpuSeconds(RUSAGE_SELF), ui = CpuSeconds(RUSAGE_THREAD);
  QElapsedTimer clock;
  clock.start();
  RunEventLoop(seconds);
  const double wall = clock.elapsed() / 1000.0;
  return {100 * (CpuSeconds(RUSAGE_SELF) - process) / wall,
          100 * (CpuSeconds(RUSAGE_THREAD) - ui) / wall};
}

// A window that ends an event loop when the song has ended.
class EndWatcher : public QWidget {
 public:
  bool ended = false;

 protected:
  bool event(QEvent* event) override {
    const auto* message = platform::AsWindowMessage(event);
    if (message == nullptr) return QWidget::event(event);
    if (message->message() == platform::WM_SONGENDED) ended = true;
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  QApplication app(argc, argv);
  const double phase = argc > 1 ? std::atof(argv[1]) : 10.0;
  const double length = 3 * phase + 10;

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orfeola-player-cpu";
  std::filesystem::create_directories(dir);
  const std::string wav = (dir / "music.wav").string(), mp3 = (dir / "music.mp3").string();
  const std::string make = "sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth " +
                           std::to_string(length) +
                           " pinknoise sine 220 sine 330 vol 0.4 >/dev/null 2>&1 && lame --silent "
                           "--cbr -b 128 '" +
                           wav + "' '" + mp3 + "'";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "player_cpu: sox and lame are needed to make the test stream\n");
    return 1;
  }
  const std::string library =
      (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) /
       "libsonidec.so")
          .string();
  try {
    EndWatcher parent;
    OrfeolaPlayer player(&parent, library.c_str());
    const SongsListItem song("Music", mp3, 0);

    // The decoding alone: the same stream into a WAV file, unpaced.
    const std::string out = (dir / "decoded.wav").string();
    const double before = CpuSeconds(RUSAGE_SELF);
    QElapsedTimer clock;
    clock.start();
    player.Play(song, out.c_str());
    while (!parent.ended) RunEventLoop(0.005);
    const double decode = CpuSeconds(RUSAGE_SELF) - before;
    const double decode_share = 100 * decode / (player.Length / 1000.0);
    std::printf(
        "decoding alone: %.2f s of processor for %.1f s of sound (%.1fx real time): "
        "%.2f%% of one core when paced\n",
        decode, player.Length / 1000.0, player.Length / 1000.0 / (clock.elapsed() / 1000.0),
        decode_share);

    const Figures idle = Measure(phase);
    player.Play(song);
    RunEventLoop(1.0);  // let the sound device fill up
    const Figures playing = Measure(phase);
    player.Pause();
    RunEventLoop(1.0);
    const Figures paused = Measure(phase);
    player.Stop();

    std::printf("idle player:    process %.2f%%, user-interface thread %.2f%%\n", idle.process,
                idle.ui);
    std::printf(
        "playing:        process %.2f%%, user-interface thread %.2f%%, beyond decoding "
        "%.2f%% (target: whole process < 0.7%%)\n",
        playing.process, playing.ui, playing.process - decode_share);
    std::printf(
        "paused:         process %.2f%%, user-interface thread %.2f%% (target: whole process < "
        "0.3%%)\n",
        paused.process, paused.ui);
  } catch (const AppError& error) {
    std::fprintf(stderr, "player_cpu: %s\n", error.Message());
    return 1;
  }
  return 0;
}
