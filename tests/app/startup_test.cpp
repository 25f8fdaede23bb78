#include <gtest/gtest.h>

#include <QTimer>

#include "app_fixture.h"
#include "command_ids.h"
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

TEST(Startup, HandedOverPathsAreAbsolute) {
  EXPECT_EQ(CommandLineText({"orfeola", "my", "song.mp3"}), "my song.mp3");
  EXPECT_EQ(CommandLineText({"orfeola"}), "");
  EXPECT_EQ(HandOverText("songs/a.mp3", "/home/u"), "/home/u/songs/a.mp3");
  EXPECT_EQ(HandOverText("/music/a.mp3", "/home/u"), "/music/a.mp3");
  EXPECT_EQ(HandOverText("", "/home/u"), "");
  EXPECT_EQ(HandOverText("/startup", "/home/u"), "/startup");
}

namespace {

class StartupWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettingsFolder();
    settings = std::make_unique<ofSettings>(9);
  }
  // Runs the event loop until the program ends; -1 when it does not within five
  // seconds.
  int Run() {
    QTimer::singleShot(5000, [] { QCoreApplication::exit(-1); });
    return QCoreApplication::exec();
  }
  // Runs the event loop until the window's start-up work, posted when it was made,
  // has been handled (and whatever that work posted in turn); -1 when nothing ended
  // the program meanwhile.
  int RunPostedWork() {
    QMetaObject::invokeMethod(
        qApp,
        [] {
          QMetaObject::invokeMethod(
              qApp, [] { QCoreApplication::exit(-1); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return QCoreApplication::exec();
  }
  std::unique_ptr<ofSettings> settings;
};

TEST_F(StartupWindowTest, StartupWithoutAStartupListEndsWithStatusOne) {
  MainWndw window(nullptr, "ZOLV Orfeola", BuiltResources(), *settings, true, "/STARTUP");
  CommandRecorder commands(&window);
  EXPECT_EQ(Run(), 1);
  EXPECT_FALSE(window.isVisible());
  for (int id : commands.ids) EXPECT_GE(id, cmd::PlaySequential);  // only the set-up's play order
}

TEST_F(StartupWindowTest, StartupWithAStartupListPlaysIt) {
  settings->SetStartupPlayFile("/music/morning.ofl");
  MainWndw window(nullptr, "ZOLV Orfeola", BuiltResources(), *settings, true, "/startup");
  CommandRecorder commands(&window);
  QString opened;
  window.SetLoadSongsListHandler([&](const QString& path) {
    opened = path;
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  });
  window.SetOpenFileHandler([&](const QString&, bool) { ADD_FAILURE() << "opened as a song"; });
  EXPECT_EQ(Run(), 0);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(opened, "/music/morning.ofl");  // the list is loaded before Play
  std::erase_if(commands.ids, [](int id) { return id >= cmd::PlaySequential; });  // set-up's order
  EXPECT_EQ(commands.ids, std::vector<int>{cmd::Play});
}

TEST_F(StartupWindowTest, AnyOtherCommandLineIsAFileToOpen) {
  MainWndw window(nullptr, "ZOLV Orfeola", BuiltResources(), *settings, false, "my song.mp3");
  std::vector<std::pair<QString, bool>> requests;
  window.SetOpenFileHandler([&](const QString& text, bool local) {
    requests.emplace_back(text, local);
    QCoreApplication::exit(0);
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(requests, (std::vector<std::pair<QString, bool>>{{"my song.mp3", true}}));
  EXPECT_EQ(window.windowTitle(), "ZOLV Orfeola");
}

TEST_F(StartupWindowTest, EmptyCommandLineOpensNothing) {
  MainWndw window(nullptr, "ZOLV Orfeola", BuiltResources(), *settings, false, "");
  bool opened = false;
  window.SetOpenFileHandler([&](const QString&, bool) { opened = true; });
  EXPECT_EQ(RunPostedWork(), -1);
  EXPECT_FALSE(opened);
}

}  // namespace
