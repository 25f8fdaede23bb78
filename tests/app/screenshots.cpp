// Renders the screenshots of docs/ offscreen:
//
//   orfeola_screenshots <folder>
//
// writes collapsed.png, expanded.png, button-hot.png and button-pressed.png
// (the whole window with the Play button lit and held down), about.png and
// song-properties.png.
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "about_dialog.h"
#include "banner_message_window.h"
#include "buttons.h"
#include "list_window.h"
#include "main_wndw.h"
#include "resources.h"
#include "settings.h"
#include "song_properties_dialog.h"
#include "ticker_tape_window.h"
#include "timer_window.h"

namespace {

void Settle(MainWndw& window) {
  // Let the ticker's entrance run to its end; the title then stands at x 0.
  for (int i = 0; i < 100 && window.Ticker()->Entering; ++i) {
    window.Ticker()->Rendered();
    window.Ticker()->Tick();
  }
  QCoreApplication::processEvents();
}

bool Save(QWidget& widget, const QDir& out, const char* name) {
  const bool ok = widget.grab().save(out.filePath(name));
  if (!ok) std::fprintf(stderr, "cannot write %s\n", name);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::puts("usage: orfeola_screenshots <folder>\nRenders the screenshots of docs/ into folder.");
    return 0;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication app(argc, argv);
  if (argc != 2 || argv[1][0] == '-') {  // an option is never taken for a folder
    std::fprintf(stderr, "usage: orfeola_screenshots <folder>\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(out.path());

  ResourceLibrary library(QCoreApplication::applicationDirPath() + "/../bin/zolvof.rcc");
  ofSettings settings(9);
  MainWndw window(nullptr, "ZOLV Orfeola", library, settings, false, QString());
  window.show();
  window.Ticker()->SetRandomSource([] { return 0; });
  window.Ticker()->SetText("Moonlight Sonata");
  window.TimeDisplay()->SetStateAndTime(TimerWindow::Playing, 83000);
  window.Banner()->ShowMessage("Songs successfully added!", false, true, 2500);
  Settle(window);
  bool ok = Save(window, out, "collapsed.png");

  auto* play = static_cast<FloatButton*>(window.Control(1001));
  QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), play->mapToGlobal(QPointF(20, 20)));
  QCoreApplication::sendEvent(play, &enter);
  ok = Save(window, out, "button-hot.png") && ok;
  play->setDown(true);
  ok = Save(window, out, "button-pressed.png") && ok;
  play->setDown(false);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(play, &leave);

  auto* list = static_cast<ofListWindow*>(window.SongsList());
  const char* songs[][2] = {
      {"Moonlight Sonata", "/music/moonlight.mp3"},
      {"Morning Mood", "/music/morning.wav"},
      {"Toccata and Fugue", "/music/toccata.mid"},
      {"Space Debris", "/music/debris.mod"},
      {"Track 3", "/cd/Track03.cda"},
      {"Concert Film", "/video/concert.avi"},
      {"Notes", "/music/notes.txt"},
  };
  for (const auto& song : songs)
    window.Songs().AddSong(std::make_unique<SongsListItem>(song[0], song[1]));
  list->SetSongSelected(0, true);
  window.ExpandOrCollapse();
  Settle(window);
  ok = Save(window, out, "expanded.png") && ok;

  ofAboutDialog about(&window);
  about.show();
  ok = Save(about, out, "about.png") && ok;

  SongsListItem song("Moonlight Sonata", "/music/Beethoven/moonlight.mp3", 2);
  SongPropertiesDialog properties(&window, library, song, window.WindowDialogs());
  properties.show();
  QCoreApplication::processEvents();
  ok = Save(properties, out, "song-properties.png") && ok;
  return ok ? 0 : 1;
}
