#include "app_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "command.h"
#include "registry.h"
#include "resources.h"

ResourceLibrary& BuiltResources() {
  static ResourceLibrary library(QStringLiteral(ORFEOLA_BIN_DIR "/zolvof.rcc"));
  return library;
}

void ResetSettingsFolder() {
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  ASSERT_FALSE(config.isEmpty()) << "the tests run with their own XDG_CONFIG_HOME";
  QDir(config).removeRecursively();
  QDir().mkpath(config);
  platform::SetRegistryFilePath("");  // forget what an earlier test read
}

void CloseNextModal(QString* title) {
  // The dialog may need a few turns of its event loop to become modal.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, title] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      if (title != nullptr) *title = modal->windowTitle();
      modal->close();
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
}

namespace {

std::vector<std::string>& UnhandledErrors() {
  static std::vector<std::string> errors;
  return errors;
}

// Catches what a handler throws, as the program's application object does,
// and keeps the text for the test.
class TestApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      UnhandledErrors().push_back(error.what());
    }
    return true;
  }
};

}  // namespace

std::vector<std::string> TakeUnhandledErrors() {
  return std::exchange(UnhandledErrors(), {});
}

// The leak checker's suppressions (as in lsan.supp): what GStreamer, its
// plug-ins and the session libraries keep for the process's life.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libfontconfig.so\n"
         "leak:libxcb\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgstreamer-1.0.so\n"
         "leak:/gstreamer-1.0/\n"
         "leak:libfluidsynth.so\n"
         "leak:libopenmpt.so\n";
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Each test process keeps its settings and its runtime files in a folder
  // of its own, so that tests running side by side do not meet.
  QTemporaryDir home;
  const QString config = home.filePath("config"), runtime = home.filePath("runtime");
  QDir().mkpath(config);
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
  qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
  // The widgets are tested offscreen, also when the tests are only listed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TestApplication app(argc, argv);
  // Tests close windows; the application must not end with them.
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}

bool CommandRecorder::eventFilter(QObject* watched, QEvent* event) {
  if (const auto command = AsCommand(event)) ids.push_back(command->id);
  return QObject::eventFilter(watched, event);
}
