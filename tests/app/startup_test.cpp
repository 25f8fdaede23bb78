#include <gtest/gtest.h>

#include <QDir>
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
#include "msgbox.h"
#include "of_app.h"
#include "play_controller.h"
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

// The play verbs travel with the files, unchanged, and are split off where
// the command line is acted on.
TEST(Startup, PlayVerbsAreHandedOverAsTheyAreAndSplitFromTheFiles) {
  const QChar nul(0);
  const QString line = CommandLineText({"orfeola", "a.mp3", "--next", "--play", "b.mp3", "--pause",
                                        "--play-pause", "--previous", "--stop", "--playx"});
  const QString handed = HandOverText(line, "/home/u");
  const CommandLineParts parts = SplitPlayVerbs(handed);
  EXPECT_EQ(parts.files,
            QString("/home/u/a.mp3") + nul + "/home/u/b.mp3" + nul + "/home/u/--playx");
  EXPECT_EQ(parts.verbs,
            (std::vector<PlayVerb>{PlayVerb::Next, PlayVerb::Play, PlayVerb::Pause,
                                   PlayVerb::PlayPause, PlayVerb::Previous, PlayVerb::Stop}));
  EXPECT_TRUE(SplitPlayVerbs(CommandLineText({"orfeola", "--stop"})).files.isEmpty());
  // "/STARTUP" is a mode of the whole line.
  const CommandLineParts startup =
      SplitPlayVerbs(CommandLineText({"orfeola", "/STARTUP", "--play"}));
  EXPECT_EQ(startup.files, QString("/STARTUP") + nul + "--play");
  EXPECT_TRUE(startup.verbs.empty());
}

// "." and ".." go where they name the same file, so one list has one entry
// among the recent files; through a link ".." may lead elsewhere and stays.
TEST(Startup, HandedOverPathsLoseDotsOnlyWhereTheyNameTheSameFile) {
  QTemporaryDir root;
  ASSERT_TRUE(QDir(root.path()).mkpath("media/deep"));
  QFile(root.filePath("media/a.m3u")).open(QIODevice::WriteOnly);
  const QString media = root.filePath("media");
  EXPECT_EQ(HandOverText("../media/./a.m3u", media), media + "/a.m3u");
  // link points to media/deep: by the name link/.. is the root folder, on the
  // file system it is media, where b.m3u is.
  ASSERT_TRUE(QFile::link(root.filePath("media/deep"), root.filePath("link")));
  QFile(root.filePath("media/b.m3u")).open(QIODevice::WriteOnly);
  EXPECT_EQ(HandOverText("link/../b.m3u", root.path()), root.path() + "/link/../b.m3u");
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
  QTemporaryDir dir;
  const QString path = dir.filePath("morning.ofl");
  const SongsListItem song("Dawn", "/music/dawn.mp3", 0);
  const SongsListItem* songs[] = {&song};
  WriteVersion200List(PathBytes(path), songs);
  settings->SetStartupPlayFile(PathBytes(path));
  MainWndw window(nullptr, "ZOLV Orfeola", BuiltResources(), *settings, true, "/startup");
  // The list is loaded by the set-up itself, before Play.
  EXPECT_EQ(window.SongsListWindow()->SongCount(), 1);
  EXPECT_EQ(window.Play().SongsListFileName, path);
  EXPECT_EQ(window.windowTitle(), "morning - ZOLV Orfeola");
  CommandRecorder commands(&window);
  QCoreApplication::sendPostedEvents();
  std::erase_if(commands.ids, [](int id) { return id >= cmd::PlaySequential; });  // set-up's order
  EXPECT_EQ(commands.ids, std::vector<int>{cmd::Play});
  TakeUnhandledErrors();  // the song itself is not there to play
}

TEST_F(StartupWindowTest, AStartupListThatCannotBeReadIsShownAndPlayStillComes) {
  settings->SetStartupPlayFile("/no/such/morning.ofl");
  std::vector<std::string> shown;
  const auto previous = platform::SetMessageBoxHandler([&](const platform::MsgBoxRequest& r) {
    shown.push_back(r.text);
    return platform::MsgBoxAnswer::Ok;
  });
  // Hidden, as start-up play mode leaves it: the error comes in a message box.
  MainWndw window(nullptr, "ZOLV Orfeola", BuiltResources(), *settings, true, "/STARTUP");
  CommandRecorder commands(&window);
  EXPECT_TRUE(shown.empty());  // not inside the set-up
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  platform::SetMessageBoxHandler(previous);
  std::erase_if(commands.ids, [](int id) { return id >= cmd::PlaySequential; });
  EXPECT_EQ(commands.ids, std::vector<int>{cmd::Play});
  EXPECT_TRUE(TakeUnhandledErrors().empty());  // not the "Unhandled Exception" box
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "Unable to open morning!");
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
  EXPECT_EQ(window.SongsListWindow()->Songs().GetSong(0)->Title, "my song");
  EXPECT_EQ(window.windowTitle(), "ZOLV Orfeola");
}

TEST_F(StartupWindowTest, EmptyCommandLineOpensNothing) {
  MainWndw window(nullptr, "ZOLV Orfeola", BuiltResources(), *settings, false, "");
  EXPECT_EQ(RunPostedWork(), -1);
  EXPECT_EQ(window.SongsListWindow()->SongCount(), 0);
  EXPECT_TRUE(TakeUnhandledErrors().empty());
}

}  // namespace
