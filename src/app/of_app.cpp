#include "of_app.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdlib>
#include <ctime>

#include "app_error.h"
#include "main_wndw.h"
#include "msgbox.h"
#include "resources.h"
#include "settings.h"

void PrepareDisplayEnvironment() {
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

bool IsStartupPlayMode(const QString& commandLine) {
  return commandLine.left(8).toUpper() == QLatin1String("/STARTUP");
}

ShowCommand InitialShowCommand(bool startupPlay, bool minimizeToTray, bool hasStartupList) {
  if (!startupPlay) return ShowCommand::Normal;
  return !minimizeToTray && hasStartupList ? ShowCommand::Minimize : ShowCommand::Hide;
}

bool RefuseLowColourDisplay(int bitsPerPixel, const std::function<void(const QString&)>& warn) {
  if (bitsPerPixel >= 8) return false;
  warn("ZOLV Orfeola v2.00 requires 256 colors or more!");
  return true;
}

QString CommandLineText(const QStringList& arguments) {
  return arguments.mid(1).join(QChar(0));
}

QStringList CommandLinePaths(const QString& commandLine) {
  return commandLine.split(QChar(0), Qt::SkipEmptyParts);
}

namespace {

// path made absolute against workingDir, with "." and ".." taken out where
// that names the same file (through a symbolic link ".." may lead elsewhere),
// so that one file gets one entry among the recent files.
QString AbsolutePath(const QString& path, const QString& workingDir) {
  const QString absolute = QDir(workingDir).absoluteFilePath(path);
  const QString clean = QDir::cleanPath(absolute);
  const QString target = QFileInfo(absolute).canonicalFilePath();
  if (clean == absolute || (!target.isEmpty() && QFileInfo(clean).canonicalFilePath() == target))
    return clean;
  return absolute;
}

}  // namespace

QString HandOverText(const QString& commandLine, const QString& workingDir) {
  if (commandLine.isEmpty() || IsStartupPlayMode(commandLine)) return commandLine;
  QStringList paths = CommandLinePaths(commandLine);
  for (QString& path : paths)
    if (!QFileInfo(path).isAbsolute() && !PlayVerbOf(path)) path = AbsolutePath(path, workingDir);
  return paths.join(QChar(0));
}

std::optional<PlayVerb> PlayVerbOf(const QString& argument) {
  static const struct {
    const char* name;
    PlayVerb verb;
  } kVerbs[] = {
      {"--play-pause", PlayVerb::PlayPause},
      {"--next", PlayVerb::Next},
      {"--previous", PlayVerb::Previous},
      {"--stop", PlayVerb::Stop},
      {"--play", PlayVerb::Play},
      {"--pause", PlayVerb::Pause},
  };
  for (const auto& v : kVerbs)
    if (argument == QLatin1String(v.name)) return v.verb;
  return std::nullopt;
}

CommandLineParts SplitPlayVerbs(const QString& commandLine) {
  // "/STARTUP" is a mode of the whole line, never split.
  if (IsStartupPlayMode(commandLine)) return {commandLine, {}};
  CommandLineParts parts;
  QStringList files;
  for (const QString& piece : CommandLinePaths(commandLine)) {
    if (const auto verb = PlayVerbOf(piece))
      parts.verbs.push_back(*verb);
    else
      files << piece;
  }
  parts.files = files.join(QChar(0));
  return parts;
}

ofApp::ofApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(kAppName);
  setApplicationDisplayName(kAppName);
  setOrganizationName("Vardenoske");
}

ofApp::~ofApp() {
  mainWindow_.reset();
  module_.reset();
  settings_.reset();
}

void ofApp::SetUp(const QString& programDir) {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  module_ = ResourceLibrary::Load(programDir);
  settings_ = std::make_unique<ofSettings>(kRecentFiles);
}

bool ofApp::InitMainWindow(const QString& commandLine) {
  const bool startupPlay = IsStartupPlayMode(commandLine);
  const ShowCommand show = InitialShowCommand(startupPlay, settings_->MinimizeToTray,
                                              settings_->GetStartupPlayFile().has_value());
  try {
    mainWindow_ = std::make_unique<MainWndw>(nullptr, kAppName, *module_, *settings_, startupPlay,
                                             commandLine);
  } catch (const std::exception& error) {
    platform::ShowMessageBox(error.what(), platform::MsgBoxButtons::Ok,
                             platform::MsgBoxIcon::Error);
    return false;
  }
  switch (show) {
    case ShowCommand::Normal:
      mainWindow_->show();
      break;
    case ShowCommand::Minimize:
      mainWindow_->showMinimized();
      break;
    case ShowCommand::Hide:
      break;
  }
  return true;
}

bool CloseForUnhandledError(QWidget* mainWindow) {
  return mainWindow == nullptr || mainWindow->close();
}

void ofApp::ReportUnhandled(const QString& text) {
  const auto answer =
      QMessageBox::question(nullptr, "Unhandled Exception", text + "\n\nOK to resume?",
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  if (answer == QMessageBox::Yes) return;
  if (CloseForUnhandledError(mainWindow_.get())) exit(1);
}

bool ofApp::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ReportUnhandled(QString::fromLocal8Bit(error.what()));
  }
  return true;
}
