// The MCI tests run headless: Qt on the offscreen platform, GStreamer on
// paced fake sinks, each process in its own folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "test_files.h"

int main(int argc, char** argv) {
  test_files::UsePrivateEnvironment();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("ORFEOLA_AUDIO_SINK", "fakesink sync=true", 0);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
