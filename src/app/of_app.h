// ofApp: the application object, and the decisions of the program entry.
//
// The entry (main.cpp) first hands its command line to a running copy when
// there is one, then refuses displays of fewer than 256 colours, then builds
// ofApp: the framework application named "ZOLV Orfeola", the random seed, the
// resource library and the settings. InitMainWindow builds MainWndw and shows
// it as the start-up mode asks; the message loop runs until it closes.
//
// User-interface thread only.
#ifndef APP_OF_APP_H
#define APP_OF_APP_H

#include <QApplication>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app_info.h"

class MainWndw;
class ResourceLibrary;
class ofSettings;

// Settings of the window system's Qt plug-in that the program needs, made
// before the application object exists: on X11 the window's small, frequent
// repaints (the ticker's 50 ms steps) are sent as plain images, without the
// shared-memory path's completion round trip per repaint. A value the user
// set is kept.
void PrepareDisplayEnvironment();

// How the main window is first shown.
enum class ShowCommand { Normal, Minimize, Hide };
// Start-up play mode shows the window minimised when "Minimize To Tray" is
// off and a start-up songs list is set, and hides it otherwise.
ShowCommand InitialShowCommand(bool startupPlay, bool minimizeToTray, bool hasStartupList);

// The colour check: true (refused) when bitsPerPixel is below 8, after warn
// was given "ZOLV Orfeola v2.00 requires 256 colors or more!".
bool RefuseLowColourDisplay(int bitsPerPixel, const std::function<void(const QString&)>& warn);

// The play verbs of the command line. They reach the running copy (or the
// copy they start) with the meanings of the desktop's media controls.
enum class PlayVerb {
  PlayPause,  // --play-pause: pauses a playing song, resumes or starts one
  Next,       // --next
  Previous,   // --previous
  Stop,       // --stop
  Play,       // --play: starts or resumes; a playing song goes on
  Pause,      // --pause: pauses; never resumes
};
// The verb an argument names, if any.
std::optional<PlayVerb> PlayVerbOf(const QString& argument);
// A command line (CommandLineText) split into its files, as a command line
// text of their own, and its play verbs in order.
struct CommandLineParts {
  QString files;
  std::vector<PlayVerb> verbs;
};
CommandLineParts SplitPlayVerbs(const QString& commandLine);

// After "No" in the "Unhandled Exception" box the program ends through the
// main window's close check, so that a modified songs list is saved or the
// user stays: true when the program may end (the window closed, or there is
// none).
bool CloseForUnhandledError(QWidget* mainWindow);

class ofApp : public QApplication {
 public:
  static constexpr int kRecentFiles = 9;

  ofApp(int& argc, char** argv);
  // Destroys the main window, then frees the resource library, then the
  // settings.
  ~ofApp() override;

  // Seeds the random generator from the time, loads the resource library from
  // programDir (or the install location) and builds the settings. Raises
  // AppError when the resource library cannot be loaded.
  void SetUp(const QString& programDir);

  // Builds the main window for commandLine and shows it as the start-up mode
  // asks. On an error the text is shown in a message box and false returned.
  bool InitMainWindow(const QString& commandLine);

  MainWndw* MainWindow() const { return mainWindow_.get(); }
  ResourceLibrary* Module() const { return module_.get(); }
  ofSettings* Settings() const { return settings_.get(); }

  // The top-level error handler: an error that a command let through is
  // shown with the question "OK to resume?"; No ends the program.
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void ReportUnhandled(const QString& text);

  std::unique_ptr<ofSettings> settings_;
  std::unique_ptr<ResourceLibrary> module_;
  std::unique_ptr<MainWndw> mainWindow_;
};

#endif  // APP_OF_APP_H
