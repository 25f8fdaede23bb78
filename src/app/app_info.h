// The program's name, version and desktop id, and the command line as one
// text of whole paths: what the dialogs and commands need of the program
// without the application object.
//
// Plain values and pure functions: any thread.
#ifndef APP_APP_INFO_H
#define APP_APP_INFO_H

#include <QString>
#include <QStringList>

inline constexpr char kAppName[] = "ZOLV Orfeola";
// The project's version and reverse-DNS application id, set by the build.
inline constexpr char kAppVersion[] = ORFEOLA_VERSION;
// The name of the desktop entry (<id>.desktop) and of the icon theme's icon;
// Wayland compositors find the program's icon by it, and the desktop media
// controls name the entry by it.
inline constexpr char kAppDesktopName[] = ORFEOLA_APP_ID;

// The command line as one text: the arguments after the program name, each
// one whole path, separated by NUL (which no path holds).
QString CommandLineText(const QStringList& arguments);
// The paths of such a text; empty pieces are dropped.
QStringList CommandLinePaths(const QString& commandLine);
// True when the first eight characters of the command line, in upper case,
// are "/STARTUP".
bool IsStartupPlayMode(const QString& commandLine);

// The text a second copy hands over: the command line, with each relative
// path made absolute against workingDir (the running copy has its own); the
// play verbs stay as they are.
QString HandOverText(const QString& commandLine, const QString& workingDir);

#endif  // APP_APP_INFO_H
