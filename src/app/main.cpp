// The program entry of the player.
#include <QDir>
#include <QEvent>
#include <QFontDatabase>
#include <QScreen>
#include <QTimer>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <fontconfig/fontconfig.h>

#include "crash_report.h"
#include "instance.h"
#include "list_commands.h"
#include "main_wndw.h"
#include "mpris.h"
#include "msgbox.h"
#include "of_app.h"
#include "play_controller.h"
#include "resources.h"
#include "session_bus.h"
#include "settings.h"
#include "songs_list_model.h"
#include "system_tray.h"

namespace {

constexpr char kUsage[] =
    "Usage: orfeola [VERB...] [FILE...]\n"
    "       orfeola /STARTUP\n"
    "ZOLV Orfeola, a songs list player for music and video files.\n"
    "\n"
    "  FILE          a song to add to the songs list, a folder whose songs are\n"
    "                added, or a songs list (.ofl, .lst) or M3U, PLS or XSPF\n"
    "                playlist to open\n"
    "  /STARTUP      play the songs list for start-up play, minimised or hidden\n"
    "                in the notification area\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Verbs, run after the files are added, as the desktop's media controls do:\n"
    "  --play-pause  pause the song that plays, else resume or start playing\n"
    "  --play        start playing, or resume a paused song\n"
    "  --pause       pause the song that plays\n"
    "  --stop        stop playing\n"
    "  --next        play the next song\n"
    "  --previous    play the previous song\n"
    "\n"
    "When a copy of the player already runs on this display, it takes the files\n"
    "and verbs over (files bring it to the front); this copy then ends.\n"
    "\n"
    "Keys in the window:\n"
    "  Z X C V B     previous song, play, pause, stop, next song\n"
    "  Left, Right   seek 5 s back, forward\n"
    "  Tab           move between the controls; Space or Return presses one\n"
    "  F1            the help text of the control under the mouse\n";

// Answers --help and --version, before anything needs a display. Returns
// true when the program is to end.
bool AnswerCommandLine(int argc, char** argv) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return true;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", kAppName, kAppVersion);
    return true;
  }
  return false;
}

// The token that lets a window come to the front on Wayland, given to this
// copy by whoever started it; a second copy hands it to the running one.
constexpr char kActivationToken[] = "XDG_ACTIVATION_TOKEN";

// Makes a token handed over by a second copy the one that the next
// activation of the window uses (Qt's Wayland client reads it from there).
void TakeActivationToken(const QString& token) {
  if (!token.isEmpty() && QGuiApplication::platformName().startsWith("wayland"))
    qputenv(kActivationToken, token.toUtf8());
}

// Work that can wait until the window is on the screen, done once its first
// paint is over and the window is free (a songs list given on the command
// line is in): the settings keys of a first start (written once, here, or
// when the settings go if the window never shows), the program icon (every
// size of it is decoded for the window system) and, with glibc, giving back
// the pages that setting up and first drawing the window freed (resources
// read, the songs list parsed, text laid out), which the allocator keeps
// until told. Each runs in its own turn of the event loop, outside the list's
// loading, so none holds a click for long.
class AfterFirstPaint : public QObject {
 public:
  AfterFirstPaint(MainWndw& window, ofSettings& settings)
      : QObject(&window), window_(window), settings_(settings) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, this, [this] {
        ListCommands& lists = window_.Lists();
        lists.WhenFree([&settings = settings_] { settings.Flush(); });
        lists.WhenFree([] { QApplication::setWindowIcon(ProgramIcon()); });
#if defined(__GLIBC__)
        lists.WhenFree([] { malloc_trim(0); });
#endif
        deleteLater();
      });
    }
    return false;
  }

 private:
  MainWndw& window_;
  ofSettings& settings_;
};

// Reads the font configuration on a thread of its own while the window
// system is set up: every file of it is parsed before the first text can be
// measured (about a third of the instructions from start to the mapped
// window), and nothing the window system's set-up does waits for it.
// fontconfig makes its configuration once for every thread; the window's
// fonts are asked for only after WaitForConfiguration(). Once told that the
// application object exists, the thread goes on to fill Qt's font database
// (the list of every face), which Qt does once, under its own lock, for
// whichever thread asks first.
//
// fontconfig reads the environment as it goes, so the thread runs only while
// nothing changes it: it starts after the program's own settings of it, and
// not at all when DESKTOP_STARTUP_ID is set, which Qt removes from the
// environment while it connects to the X server (the configuration is then
// read where Qt first needs it, as without this class).
class FontConfigReader {
 public:
  FontConfigReader() {
    if (!qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID")) thread_ = std::thread([this] { Run(); });
  }
  ~FontConfigReader() { Finish(); }
  FontConfigReader(const FontConfigReader&) = delete;
  FontConfigReader& operator=(const FontConfigReader&) = delete;

  // Lets the thread fill Qt's font database: only while the application
  // object exists, so Finish() must come before it goes.
  void FillFontDatabase() {
    const std::lock_guard lock(mutex_);
    next_ = Next::FillDatabase;
    changed_.notify_all();
  }

  // Returns once the font configuration has been read.
  void WaitForConfiguration() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return configured_ || !thread_.joinable(); });
  }

  // Ends the thread: one not yet told to fill the font database stops after
  // the configuration.
  void Finish() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      if (next_ == Next::Undecided) next_ = Next::Stop;
      changed_.notify_all();
    }
    thread_.join();
  }

 private:
  enum class Next { Undecided, FillDatabase, Stop };

  void Run() {
    FcInit();
    std::unique_lock lock(mutex_);
    configured_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return next_ != Next::Undecided; });
    if (next_ != Next::FillDatabase) return;
    lock.unlock();
    QFontDatabase::families();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool configured_ = false;      // FcInit has returned
  Next next_ = Next::Undecided;  // what the thread does after it
  std::thread thread_;           // last: started once the rest exists
};

// Runs the play verbs of a command line once the window is free, so after
// the files of the same line have been added; they run from the event loop,
// outside the list commands' work, as a media key's would.
void RunPlayVerbs(MainWndw& window, Mpris& mpris, const std::vector<PlayVerb>& verbs) {
  if (verbs.empty()) return;
  const auto run = [&mpris, verbs] {
    for (const PlayVerb verb : verbs) {
      switch (verb) {
        case PlayVerb::PlayPause:
          mpris.PlayPause();
          break;
        case PlayVerb::Next:
          mpris.Next();
          break;
        case PlayVerb::Previous:
          mpris.Previous();
          break;
        case PlayVerb::Stop:
          mpris.Stop();
          break;
        case PlayVerb::Play:
          mpris.Play();
          break;
        case PlayVerb::Pause:
          mpris.Pause();
          break;
      }
    }
  };
  window.Lists().WhenFree(
      [&window, run] { QMetaObject::invokeMethod(&window, run, Qt::QueuedConnection); });
}

// A command line handed over by a second copy: its files are opened (which
// brings the window to the front), then its verbs run.
void TakeHandedOver(MainWndw& window, Mpris& mpris, const QString& text) {
  const CommandLineParts parts = SplitPlayVerbs(text);
  if (!parts.files.isEmpty() || parts.verbs.empty()) window.OpenFileRequest(parts.files, false);
  RunPlayVerbs(window, mpris, parts.verbs);
}

#if defined(__GLIBC__)
// Each song the media framework plays runs on streaming threads of its own,
// and the allocator gives new threads arenas of their own: a MIDI song's
// soundfont (many megabytes, loaded and freed with each song) then stays
// behind as free memory in one arena after another, and the program grows
// with every MIDI or tracker-module song started. With two arenas the freed
// memory is reused by the next song, and with a fixed threshold large blocks
// are mapped on their own and given back when freed (a threshold that
// follows the largest freed block would take them from the arenas again).
// Settings the user made for the allocator are kept.
void KeepPlaybackMemoryBounded() {
  if (std::getenv("GLIBC_TUNABLES") != nullptr || std::getenv("MALLOC_ARENA_MAX") != nullptr)
    return;
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
}
#else
void KeepPlaybackMemoryBounded() {}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (AnswerCommandLine(argc, argv)) return 0;
  KeepPlaybackMemoryBounded();
  InstallCrashReport();
  PrepareDisplayEnvironment();
  FontConfigReader fontConfig;
  // The ticker draws into an X window of its own; the other controls stay
  // inside the main window's (without this, Qt gives each of them an X window
  // too, and creates and maps every one before the main window can map).
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  ofApp app(argc, argv);
  // The font configuration's thread ends before the application object goes.
  struct FinishFonts {
    FontConfigReader& reader;
    ~FinishFonts() { reader.Finish(); }
  } finishFonts{fontConfig};
  QGuiApplication::setDesktopFileName(kAppDesktopName);
  const QString commandLine = CommandLineText(app.arguments());

  platform::SingleInstance instance;
  switch (instance.ClaimOrHandOver(HandOverText(commandLine, QDir::currentPath()), 30000,
                                   qEnvironmentVariable(kActivationToken))) {
    case platform::SingleInstance::Claim::HandedOver:
      return 0;
    case platform::SingleInstance::Claim::NoAnswer:
      std::fprintf(stderr, "orfeola: the running copy did not answer\n");
      return 0;
    case platform::SingleInstance::Claim::Failed:
      std::fprintf(stderr, "orfeola: cannot watch for a second copy; going on without\n");
      break;
    case platform::SingleInstance::Claim::Running:
      break;
  }

  const QScreen* screen = QGuiApplication::primaryScreen();
  const auto warn = [](const QString& text) {
    QApplication::setWindowIcon(ProgramIcon());
    platform::ShowMessageBox(text.toStdString(), platform::MsgBoxButtons::Ok,
                             platform::MsgBoxIcon::Warning);
  };
  if (RefuseLowColourDisplay(screen != nullptr ? screen->depth() : 24, warn)) return 0;

  fontConfig.FillFontDatabase();
  try {
    app.SetUp(QCoreApplication::applicationDirPath());
  } catch (const std::exception& error) {
    QApplication::setWindowIcon(ProgramIcon());
    platform::ShowMessageBox(error.what(), platform::MsgBoxButtons::Ok,
                             platform::MsgBoxIcon::Error);
    return 1;
  }
  // Paths are kept (in the list and the recent files) as absolute paths, so
  // they name the same file whatever folder a later copy starts in.
  const CommandLineParts own = SplitPlayVerbs(HandOverText(commandLine, QDir::currentPath()));
  fontConfig.WaitForConfiguration();
  if (!app.InitMainWindow(own.files)) return 1;
  MainWndw& window = *app.MainWindow();

  // The media keys and the desktop's media panel, where there is a session
  // bus. They and the icon's menu hear of every change of the play state and
  // of the list (which decides whether Play can start).
  WindowMediaControls controls(window);
  Mpris mpris(controls, SessionBusIfConfigured());
  mpris.AddMediaKeys(&window);
  instance.SetHandler([&window, &mpris](const QString& text, const QString& activationToken) {
    TakeActivationToken(activationToken);
    TakeHandedOver(window, mpris, text);
  });
  // After the window's own command line has been taken (posted by its set-up).
  QMetaObject::invokeMethod(
      &window, [&window, &mpris, verbs = own.verbs] { RunPlayVerbs(window, mpris, verbs); },
      Qt::QueuedConnection);
  const auto listChanged = [&window, &mpris] {
    window.Tray().PlayStateChanged();
    mpris.Refresh();
  };
  QObject::connect(&window.Play(), &PlayController::StateChanged, &mpris, &Mpris::Refresh);
  window.volumeChanged = [&mpris] { mpris.Refresh(); };
  QObject::connect(&window.Songs(), &SongsListModel::ListChanged, &mpris, listChanged);
  new AfterFirstPaint(window, *app.Settings());
  return app.exec();
}
