#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app_fixture.h"
#include "banner_message_window.h"
#include "command_ids.h"
#include "list_commands.h"
#include "list_files.h"
#include "list_window.h"
#include "main_wndw.h"
#include "of_app.h"
#include "settings.h"

TEST(Startup, RecognisesStartupPlayByItsFirstEightCharacters) {
  const struct {
    const char* line;
    bool startup;
  } cases[] = {
      {"/STARTUP", true},      {"/startup", true},  {"/StartUp and more", true},
      {"/STARTUPX.ofl", true}, {"/START", false},   {"", false},
      {" /STARTUP", false},    {"song.mp3", false}, {"/music/startup.ofl", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsStartupPlayMode(c.line), c.startup) << c.line;
}

TEST(Startup, InitialShowCommandFollowsTrayAndStartupList) {
  const struct {
    bool startup, tray, list;
    ShowCommand show;
  } cases[] = {
      {false, false, false, ShowCommand::Normal}, {false, true, true, ShowCommand::Normal},
      {true, false, true, ShowCommand::Minimize}, {true, true, true, ShowCommand::Hide},
      {true, false, false, ShowCommand::Hide},    {true, true, false, ShowCommand::Hide},
  };
  for (const auto& c : cases)
    EXPECT_EQ(InitialShowCommand(c.startup, c.tray, c.list), c.show)
        << c.startup << c.tray << c.list;
}

TEST(Startup, RefusesDisplaysOfFewerThan256Colours) {
  for (int depth : {1, 4, 7}) {
    QString shown;
    EXPECT_TRUE(RefuseLowColourDisplay(depth, [&](const QString& text) { shown = text; }));
    EXPECT_EQ(shown, "ZOLV Orfeola v2.00 requires 256 colors or more!");
  }
  for (int depth : {8, 16, 24, 32})
    EXPECT_FALSE(RefuseLowColourDisplay(depth, [](const QString&) { FAIL() << "warned"; }));
}

TEST(Startup, EachArgumentIsOneWholePathAndHandedOverPathsAreAbsolute) {
  const QChar nul(0);
  EXPECT_EQ(CommandLineText({"orfeola", "my song.mp3"}), "my song.mp3");
  EXPECT_EQ(CommandLineText({"orfeola", "my", "song.mp3"}), QString("my") + nul + "song.mp3");
  EXPECT_EQ(CommandLinePaths(QString("my") + nul + "song.mp3"), (QStringList{"my", "song.mp3"}));
  EXPECT_EQ(CommandLineText({"orfeola"}), "");
  EXPECT_EQ(HandOverText("songs/a.mp3", "/home/u"), "/home/u/songs/a.mp3");
  EXPECT_EQ(HandOverText(QString("a.mp3") + nul + "/m/b.mp3", "/home/u"),
            QString("/home/u/a.mp3") + nul + "/m/b.mp3");
  EXPECT_EQ(HandOverText("/music/a.mp3", "/home/u"), "/music/a.mp3");
  EXPECT_EQ(HandOverText("", "/home/u"), "");
  EXPECT_EQ(HandOverText("/startup", "/home/u"), "/startup");
  // A long name is never cut.
  const QString longName = "/m/" + QString(400, QChar(0xF1)) + ".mp3";
  EXPECT_EQ(HandOverText(CommandLineText({"orfeola", longName}), "/"), longName);
}

namespace {

class StartupWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettingsFolder();
    settings = std::make_unique<ofSettings>(9);
  }
  // Runs the event loop until the program ends or a second passes.
  int Run() {
    QTimer::singleShot(1000, [] { QCoreApplication::exit(-1); });
    return QCoreApplication::exec();
  }
  std::unique_ptr<ofSettings> settings;
};

TEST_F(StartupWindowTest, StartupWithoutAStartupListEndsWithStatusOne) {
  MainWndw window(nullptr, "ZOLV Orfeola", BuiltResources(), *settings, true, "/STARTUP");
  std::vector<int> commands;
  window.SetCommandHandler([&](int id) {
    if (id < cmd::PlaySequential) commands.push_back(id);  // not the play order of set-up
  });
  EXPECT_EQ(Run(), 1);
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(commands.empty());
}

TEST_F(StartupWindowTest, StartupWithAStartupListPlaysIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath("morning.ofl");
  const SongsListItem song("Dawn", "/music/dawn.mp3", 0);
  const SongsListItem* songs[] = {&song};
  WriteVersion200List(PathBytes(path), songs);
  settings->SetStartupPlayFile(PathBytes(path));
  MainWndw window(nullptr, "ZOLV Orfeola", BuiltResources(), *settings, true, "/startup");
  // The list is loaded by the set-up itself, before Play.
  EXPECT_EQ(window.SongsListWindow()->SongCount(), 1);
  EXPECT_EQ(window.SongsListFileName, path);
  EXPECT_EQ(window.windowTitle(), "morning - ZOLV Orfeola");
  std::vector<int> commands;
  window.SetCommandHandler([&](int id) {
    if (id >= cmd::PlaySequential) return;  // the play order of set-up
    commands.push_back(id);
    QCoreApplication::exit(0);
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(commands, std::vector<int>{cmd::Play});
}

TEST_F(StartupWindowTest, AStartupListThatCannotBeReadIsShownAndPlayStillComes) {
  settings->SetStartupPlayFile("/no/such/morning.ofl");
  MainWndw window(nullptr, "ZOLV Orfeola", BuiltResources(), *settings, true, "/STARTUP");
  window.show();
  std::vector<int> commands;
  window.SetCommandHandler([&](int id) {
    if (id >= cmd::PlaySequential) return;
    commands.push_back(id);
    QCoreApplication::exit(0);
  });
  EXPECT_EQ(Run(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(commands, std::vector<int>{cmd::Play});
  EXPECT_TRUE(TakeUnhandledErrors().empty());  // shown by the window, not the error box
  EXPECT_EQ(window.Banner()->CurrentLineText(), "Unable to open morning!");
  EXPECT_TRUE(window.Banner()->Highlight);
  EXPECT_EQ(window.windowTitle(), "ZOLV Orfeola");
}

TEST_F(StartupWindowTest, AnyOtherCommandLineIsAFileToOpen) {
  QTemporaryDir dir;
  const QString path = dir.filePath("my song.mp3");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  MainWndw window(nullptr, "ZOLV Orfeola", BuiltResources(), *settings, false,
                  CommandLineText({"orfeola", path}));
  EXPECT_EQ(window.SongsListWindow()->SongCount(), 0);  // opened from the event loop
  for (int i = 0; i < 100 && window.SongsListWindow()->SongCount() == 0; ++i) QTest::qWait(10);
  ASSERT_EQ(window.SongsListWindow()->SongCount(), 1);
  EXPECT_EQ(window.SongsListWindow()->GetSong(0)->Title, "my song");
  EXPECT_EQ(window.windowTitle(), "ZOLV Orfeola");
}

TEST_F(StartupWindowTest, EmptyCommandLineOpensNothing) {
  MainWndw window(nullptr, "ZOLV Orfeola", BuiltResources(), *settings, false, "");
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(window.SongsListWindow()->SongCount(), 0);
  EXPECT_TRUE(TakeUnhandledErrors().empty());
}

}  // namespace
