// The song player's MCI engine over the GStreamer driver: its queries of an
// open device, and an MCI failure raised as an application error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app_error.h"
#include "mci.h"
#include "test_support.h"
#include "zolvmmplayer.h"

using namespace platform;

namespace {

TEST(ZolvMMPlayerOnGstreamer, QueriesOfAnOpenDevice) {
  const std::string file = test::Fixture("tone.wav");
  ASSERT_FALSE(file.empty());
  ZOLVMMPlayer player(nullptr, nullptr, true);
  ASSERT_EQ(player.Open(file.c_str(), nullptr), 0u);
  char text[256] = {};
  ASSERT_EQ(player.GetInstallName(text), 0u);
  EXPECT_STREQ(text, "waveaudio");
  EXPECT_EQ(player.GetDevCaps(MCI_GETDEVCAPS_CAN_PLAY), 1u);
  EXPECT_EQ(player.GetDevCaps(MCI_GETDEVCAPS_CAN_RECORD), 0u);
  EXPECT_EQ(player.GetDevCaps(MCI_GETDEVCAPS_HAS_VIDEO), 0u);
  EXPECT_EQ(player.Status(MCI_STATUS_NUMBER_OF_TRACKS), 1u);
  player.Close();
}

TEST(ZolvMMPlayerOnGstreamer, NoCdDriveIsAClearError) {
  setenv("ORFEOLA_CD_DEVICE", "/nonexistent/cdrom", 1);
  ZOLVMMPlayer player(nullptr, nullptr, true);
  try {
    player.Open(nullptr, "cdaudio");
    FAIL() << "the CD device opened";
  } catch (const AppError& error) {
    EXPECT_NE(std::string(error.Message()).find("No CD drive"), std::string::npos);
  }
  EXPECT_FALSE(player.IsOpen);
  unsetenv("ORFEOLA_CD_DEVICE");
}

}  // namespace
