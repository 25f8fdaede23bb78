// The playback tests run headless: Qt on the offscreen platform, GStreamer on
// paced fake sinks, the decoder library on SDL's dummy audio driver.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "msgbox.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ORFEOLA_AUDIO_SINK", "fakesink sync=true", 0);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  // Nobody can answer a modal box here: an unexpected message fails the test
  // that raised it instead of hanging the run.
  platform::SetMessageBoxHandler([](const platform::MsgBoxRequest& request) {
    ADD_FAILURE() << "unexpected message box: " << request.text;
    return platform::MsgBoxAnswer::Cancel;
  });
  return RUN_ALL_TESTS();
}
