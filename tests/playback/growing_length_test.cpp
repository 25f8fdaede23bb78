// The song player follows an MPEG song's length while it plays: the library's
// estimate for a stream it cannot measure at Open grows and is exact at the end.
#include <gtest/gtest.h>

#include <fstream>

#include "mci_fake.h"
#include "orfeola_player.h"
#include "test_support.h"
#include "window_messages.h"

using namespace platform;

namespace {

TEST(GrowingLength, LengthClampAndEndFollowTheLibrary) {
  test::FakeLibrary fake{FAKE_SONIDEC};
  FakeMciDriver mci;
  test::MessageLog parent;
  const std::string song = test::FixtureDir() + "/growing.mp3";
  std::ofstream(song) << "x";
  auto player = std::make_unique<OrfeolaPlayer>(&parent, FAKE_SONIDEC);

  fake.SetLength(3000);
  player->Play(SongsListItem("Song", song, 0));
  ASSERT_EQ(player->Length, 3000);

  // The estimate grows: reading the position takes the new length, and a seek
  // past the old one is no longer cut back to it.
  fake.SetLength(5000);
  fake.SetPosition(2900);
  EXPECT_EQ(player->GetPosition(), 2900);
  EXPECT_EQ(player->Length, 5000);
  fake.ClearLog();
  player->Seek(4500);
  EXPECT_EQ(std::string(fake.Log()), "Seek(4500);");
  player->Seek(99999);
  EXPECT_EQ(std::string(fake.Log()), "Seek(4500);Seek(5000);");

  // At the end the length is exact, also when it comes out shorter than the
  // estimate, and a finished song is at its end.
  fake.SetLength(4800);
  fake.Finish();
  ASSERT_TRUE(test::WaitUntil([&] { return parent.Count(WM_SONGENDED) == 1; }, 2000));
  EXPECT_EQ(player->Length, 4800);
}

}  // namespace
