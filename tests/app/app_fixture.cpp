#include "app_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>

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

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The widgets are tested offscreen, also when the tests are only listed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Tests close windows; the application must not end with them.
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
