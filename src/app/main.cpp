// The program entry of the player.
#include <QDir>
#include <QScreen>
#include <cstdio>

#include "instance.h"
#include "main_wndw.h"
#include "msgbox.h"
#include "of_app.h"

int main(int argc, char** argv) {
  PrepareDisplayEnvironment();
  ofApp app(argc, argv);
  const QString commandLine = CommandLineText(app.arguments());

  platform::SingleInstance instance;
  switch (instance.ClaimOrHandOver(HandOverText(commandLine, QDir::currentPath()))) {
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
    platform::ShowMessageBox(text.toStdString(), platform::MsgBoxButtons::Ok,
                             platform::MsgBoxIcon::Warning);
  };
  if (RefuseLowColourDisplay(screen != nullptr ? screen->depth() : 24, warn)) return 0;

  try {
    app.SetUp(QCoreApplication::applicationDirPath());
  } catch (const std::exception& error) {
    platform::ShowMessageBox(error.what(), platform::MsgBoxButtons::Ok,
                             platform::MsgBoxIcon::Error);
    return 1;
  }
  if (!app.InitMainWindow(commandLine)) return 1;
  instance.SetHandler([&app](const QString& text) {
    if (MainWndw* window = app.MainWindow()) window->OpenFileRequest(text, false);
  });
  return app.exec();
}
