// Plays songs one after another through the song player, as the main window
// drives it: the first is played, each next one is made ready with
// PrepareNext, and the player goes on by itself. Prints what happened, each
// line with the monotonic clock in microseconds, for the recording's checks:
//   play <t> <title> | changed <t> <title> | ended <t> | pause <t> | resume <t>
//   position <t> <ms>
//
//   gapless_probe [--pause-at <ms> --pause-for <ms>] [--positions] <song>...
//
// Exits 0 when the last song ended, 1 on an error.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_error.h"
#include "messages.h"
#include "orfeola_player.h"
#include "window_messages.h"

namespace {

long long Now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class Probe : public QWidget {
 public:
  explicit Probe(std::vector<SongsListItem> songs) : songs_(std::move(songs)) {}
  OrfeolaPlayer* player = nullptr;

  void PrepareAfter(size_t index) {
    player->PrepareNext(index + 1 < songs_.size() ? &songs_[index + 1] : nullptr);
  }
  void Start() {
    std::printf("play %lld %s\n", Now(), songs_[0].Title.c_str());
    player->Play(songs_[0]);
    PrepareAfter(0);
  }

 protected:
  bool event(QEvent* event) override {
    const platform::WindowMessageEvent* message = platform::AsWindowMessage(event);
    if (message == nullptr) return QWidget::event(event);
    if (message->message() == platform::WM_SONGCHANGED) {
      const auto* heard = static_cast<const SongsListItem*>(player->StartedKey());
      const size_t index = static_cast<size_t>(heard - songs_.data());
      std::printf("changed %lld %s\n", Now(), heard->Title.c_str());
      PrepareAfter(index);
    } else if (message->message() == platform::WM_SONGENDED) {
      std::printf("ended %lld\n", Now());
      QApplication::exit(0);
    } else if (message->message() == platform::WM_SHOWERROR) {
      std::printf("error %lld %s\n", Now(), reinterpret_cast<const char*>(message->wParam()));
      QApplication::exit(1);
    }
    std::fflush(stdout);
    return true;
  }

 private:
  std::vector<SongsListItem> songs_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int pauseAt = -1, pauseFor = 1000;
  bool positions = false;
  std::vector<SongsListItem> songs;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pause-at") == 0 && i + 1 < argc)
      pauseAt = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--pause-for") == 0 && i + 1 < argc)
      pauseFor = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--positions") == 0)
      positions = true;
    else
      songs.emplace_back(BaseName(argv[i]), argv[i], 0);
  }
  if (songs.empty()) return 2;
  Probe probe(songs);
  try {
    OrfeolaPlayer player(&probe, ORFEOLA_SONIDEC);
    probe.player = &player;
    probe.Start();
    QTimer positionTimer;
    if (positions) {
      QObject::connect(&positionTimer, &QTimer::timeout, [&] {
        if (player.Playing())
          std::printf("position %lld %d\n", Now(), static_cast<int>(player.GetPosition()));
      });
      positionTimer.start(50);
    }
    if (pauseAt >= 0) {
      QTimer::singleShot(pauseAt, [&] {
        std::printf("pause %lld\n", Now());
        player.Pause();
        QTimer::singleShot(pauseFor, [&] {
          std::printf("resume %lld\n", Now());
          player.Resume();
        });
      });
    }
    const int result = app.exec();
    std::fflush(stdout);
    return result;
  } catch (const AppError& error) {
    std::printf("error %lld %s\n", Now(), error.Message());
    return 1;
  }
}
