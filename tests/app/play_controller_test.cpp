// The play sequencing driven through its interfaces: a scripted player, a
// plain list, a recording view and seeded or scripted random numbers.
#include "play_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <random>
#include <set>

#include <sys/stat.h>

#include "app_fixture.h"
#include "command_ids.h"
#include "play_fakes.h"

namespace {

const QString kApp = "ZOLV Orfeola";
const QString kNoSong = "No song is currently playing!";

class PlayControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* title : {"A", "B", "C"}) songs.Add(title);
  }
  PlayController& Controller(std::function<unsigned()> random = {}) {
    if (!controller)
      controller = std::make_unique<PlayController>(player, songs, view, dialogs, kApp,
                                                    random ? std::move(random) : std::mt19937(7));
    return *controller;
  }
  // The song ends and the window reports it.
  void EndSong() {
    player.End();
    controller->SongEnded();
  }
  std::string LastPlayed() const { return player.played.empty() ? "" : player.played.back().Title; }

  FakeSongPlayer player;
  FakeSongs songs;
  FakeView view;
  FakeDialogs dialogs;
  std::unique_ptr<PlayController> controller;
};

TEST_F(PlayControllerTest, SequentialNextAndPreviousWrapAtBothEnds) {
  struct Case {
    int start, command;
    const char* expected;
  };
  for (const Case& c : {Case{2, cmd::NextSong, "A"}, Case{0, cmd::PreviousSong, "C"},
                        Case{0, cmd::NextSong, "B"}, Case{2, cmd::PreviousSong, "B"}}) {
    PlayController& pc = Controller();
    pc.CurrentIndex = c.start;
    pc.Command(cmd::Play);
    pc.Command(c.command);
    EXPECT_EQ(LastPlayed(), c.expected) << c.start << " " << c.command;
    EXPECT_EQ(player.log[player.log.size() - 2], "stop");  // the song playing stops first
    player.Stop();
  }
}

TEST_F(PlayControllerTest, SequentialEndOfListStopsWithRepeatOffAndWrapsWithRepeatOn) {
  for (const bool named : {false, true}) {
    PlayController& pc = Controller();
    pc.SongsListFileName = named ? "/lists/Evening Songs.ofl" : "";
    pc.Command(cmd::Play);
    EndSong();
    EndSong();
    EXPECT_EQ(view.ticker, "C");
    EXPECT_EQ(view.caption, "C - " + kApp);
    EndSong();
    EXPECT_FALSE(player.active);
    EXPECT_EQ(pc.CurrentIndex, 0);
    EXPECT_EQ(view.caption, named ? "Evening Songs - " + kApp : kApp);
    EXPECT_EQ(view.ticker, named ? "Evening Songs" : kApp);
    EXPECT_EQ(view.state, 1);
    player.played.clear();
  }
  view.repeat = true;
  controller->Command(cmd::Play);
  EndSong();
  EndSong();
  EndSong();
  EXPECT_TRUE(player.active);
  std::vector<std::string> titles;
  for (const auto& item : player.played) titles.push_back(item.Title);
  EXPECT_EQ(titles, (std::vector<std::string>{"A", "B", "C", "A"}));
}

TEST_F(PlayControllerTest, RandomPickPlaysEveryRowOnceThenStops) {
  songs.Add("D");
  view.order = PlayController::PlayRandomPick;
  for (unsigned seed : {1u, 2u, 3u, 99u}) {
    player.played.clear();
    PlayController pc(player, songs, view, dialogs, kApp, std::mt19937(seed));
    pc.Command(cmd::Play);
    for (int i = 0; i < 6 && player.active; ++i) {
      player.End();
      pc.SongEnded();
    }
    std::set<std::string> distinct;
    for (const auto& item : player.played) distinct.insert(item.Title);
    EXPECT_EQ(player.played.size(), 4u) << seed;
    EXPECT_EQ(distinct.size(), 4u) << seed;
    EXPECT_FALSE(player.active);
  }
}

TEST_F(PlayControllerTest, RandomPickOnOneRowWithRepeatPlaysItAgainAndAgain) {
  songs.rows.resize(1);
  view.order = PlayController::PlayRandomPick;
  view.repeat = true;
  PlayController& pc = Controller(ScriptedRandom({5, 3, 8, 1, 0, 2}));
  pc.Command(cmd::Play);
  for (int i = 0; i < 5; ++i) EndSong();
  EXPECT_EQ(player.played.size(), 6u);
  EXPECT_EQ(pc.CurrentIndex, 0);
  // The removal emptied the pick list; the row it removed is chosen again,
  // nothing is read past the end.
  EXPECT_TRUE(pc.PickList.empty());
}

TEST_F(PlayControllerTest, RandomOrdersChooseByRemainder) {
  // Random: r mod count each time, whatever the direction.
  view.order = PlayController::PlayRandom;
  PlayController& pc = Controller(ScriptedRandom({7, 5, 9}));
  for (const int expected : {1, 2, 0}) {
    pc.ChooseNextSong(+1);
    EXPECT_EQ(pc.CurrentIndex, expected);
  }
  // Random pick: the current row leaves the pick list, then element r mod n.
  view.order = PlayController::PlayRandomPick;
  PlayController pick(player, songs, view, dialogs, kApp, ScriptedRandom({4, 1, 3}));
  pick.ChooseNextSong(0);  // refill 0 1 2; 4 mod 3 = 1
  EXPECT_EQ(pick.CurrentIndex, 1);
  pick.ChooseNextSong(+1);  // 0 2 remain; 1 mod 2 = 1 -> row 2
  EXPECT_EQ(pick.CurrentIndex, 2);
  EXPECT_EQ(pick.PickList, (std::vector<RndPickListElement>{{0}, {2}}));
  pick.ChooseNextSong(+1);  // n < 2 after this removal would come: 2 leaves, row 0 alone
  EXPECT_EQ(pick.CurrentIndex, 0);
  // No rows: index 0.
  songs.rows.clear();
  pick.ChooseNextSong(0);
  EXPECT_EQ(pick.CurrentIndex, 0);
}

TEST_F(PlayControllerTest, PlayResumesAPausedSongAndRefusesAPlayingOne) {
  PlayController& pc = Controller();
  pc.Command(cmd::Play);
  pc.Command(cmd::Play);
  EXPECT_EQ(view.LastBanner(),
            "The current song is still playing!\nPress stop to stop playing current song, or "
            "double click another song in the Songs List to play it.");
  EXPECT_EQ(view.banners.back().highlight, false);
  EXPECT_EQ(view.banners.back().ms, 2500);
  pc.Command(cmd::Pause);
  EXPECT_EQ(view.state, 2);
  pc.Command(cmd::Play);
  EXPECT_EQ(player.log, (std::vector<std::string>{"play A", "pause", "resume"}));
  EXPECT_EQ(view.state, 0);
}

TEST_F(PlayControllerTest, CommandsThatNeedASongSayNoneIsPlaying) {
  PlayController& pc = Controller();
  for (int id :
       {cmd::Stop, cmd::Pause, cmd::NextSong, cmd::PreviousSong, cmd::FastForward, cmd::Rewind}) {
    view.banners.clear();
    pc.Command(id);
    EXPECT_EQ(view.LastBanner(), kNoSong) << id;
  }
  EXPECT_TRUE(player.log.empty());
  songs.rows.clear();
  pc.Command(cmd::Play);
  EXPECT_EQ(view.LastBanner(),
            "The Songs List is empty!\nPlease add some songs to the list and try again.");
}

TEST_F(PlayControllerTest, CommandEnablingFollowsThePlayState) {
  PlayController& pc = Controller();
  const std::vector<int> ids = {cmd::Play, cmd::Stop, cmd::Pause, cmd::NextSong, cmd::PreviousSong};
  const auto enabled = [&] {
    std::vector<bool> out;
    for (int id : ids) out.push_back(pc.IsEnabled(id));
    return out;
  };
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, false, false}));
  pc.Command(cmd::Play);
  EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true, true, true}));
  pc.Command(cmd::Pause);
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true, true}));
  pc.Command(cmd::Stop);
  songs.rows.clear();
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false, false}));
}

TEST_F(PlayControllerTest, SeekingClampsShowsTheTargetAndSeeksOnceOnRelease) {
  struct Case {
    bool pausedBefore;
    int command, presses, startMs;
    int32_t target;
    int state;
  };
  for (const Case& c :
       {Case{false, cmd::FastForward, 5, 57500, 60000, 4},
        Case{true, cmd::FastForward, 2, 1000, 3000, 4}, Case{false, cmd::Rewind, 3, 1500, 0, 3},
        Case{true, cmd::Rewind, 1, 30000, 29000, 3}}) {
    PlayController pc(player, songs, view, dialogs, kApp);
    pc.Command(cmd::Play);
    player.position = c.startMs;
    pc.PositionTick();
    if (c.pausedBefore) pc.Command(cmd::Pause);
    player.log.clear();
    for (int i = 0; i < c.presses; ++i) pc.Command(c.command);
    EXPECT_TRUE(pc.Seeking);
    EXPECT_EQ(view.state, c.state);
    EXPECT_EQ(view.time, c.target);
    pc.PositionTick();  // the timer leaves the target alone while seeking
    EXPECT_EQ(view.time, c.target);
    pc.Command(cmd::EndSeek);
    pc.Command(cmd::EndSeek);  // a second release does nothing
    std::vector<std::string> expected;
    if (!c.pausedBefore) expected.push_back("pause");
    expected.push_back("seek " + std::to_string(c.target));
    if (c.pausedBefore) expected.push_back("pause");
    EXPECT_EQ(player.log, expected) << c.command << " " << c.pausedBefore;
    EXPECT_EQ(player.paused, c.pausedBefore);
    EXPECT_FALSE(pc.Seeking);
    EXPECT_EQ(view.state, c.pausedBefore ? 2 : 0);
    player.Stop();
  }
}

TEST_F(PlayControllerTest, ASongThatCannotSeekSaysSo) {
  PlayController& pc = Controller();
  pc.Command(cmd::Play);
  player.seekable = false;
  pc.Command(cmd::FastForward);
  EXPECT_EQ(view.LastBanner(), "Current song is not seekable!");
  EXPECT_FALSE(pc.Seeking);
  EXPECT_FALSE(player.paused);
}

TEST_F(PlayControllerTest, AFailingSongComposesItsMessageAndStopsThere) {
  player.failing = {"B"};
  PlayController& pc = Controller();
  pc.CurrentIndex = 1;
  try {
    pc.Command(cmd::Play);
    ADD_FAILURE() << "no error";
  } catch (const AppError& error) {
    EXPECT_STREQ(error.Message(), "Error in playing the song, B.\nThe song, B does not exist!");
  }
  EXPECT_FALSE(player.active);
  EXPECT_EQ(pc.CurrentIndex, 1);
  EXPECT_EQ(view.caption, kApp);  // nothing plays

  // Reached on its own at a song end, the failure is shown and playing
  // stops there: no run through a list of broken files.
  player.failing = {"B", "C"};
  view.repeat = true;
  pc.CurrentIndex = 0;
  pc.Command(cmd::Play);
  player.log.clear();
  EndSong();
  EXPECT_EQ(player.log, std::vector<std::string>{"play B"});
  EXPECT_EQ(view.LastBanner(), "Error in playing the song, B.\nThe song, B does not exist!");
  EXPECT_TRUE(view.banners.back().highlight);
  EXPECT_EQ(dialogs.beeps, 1);
  EXPECT_EQ(pc.CurrentIndex, 1);
}

TEST_F(PlayControllerTest, AnEmptyTitleIsAnUnnamedSong) {
  songs.rows[0]->Title.clear();
  PlayController& pc = Controller();
  pc.Command(cmd::Play);
  EXPECT_EQ(view.ticker, "unnamed song");
  EXPECT_EQ(view.caption, "unnamed song - " + kApp);
}

TEST_F(PlayControllerTest, DeferredErrorsUseTheBannerWhenWatchedAndABoxOtherwise) {
  PlayController& pc = Controller();
  pc.ShowError("Output device failure");
  EXPECT_EQ(view.LastBanner(), "Output device failure");
  EXPECT_TRUE(view.banners.back().highlight);
  EXPECT_TRUE(view.banners.back().autoTiming);
  EXPECT_EQ(dialogs.beeps, 1);
  EXPECT_EQ(view.broughtToFront, 1);
  for (const auto& [visible, minimized] : {std::pair{false, false}, {true, true}}) {
    view.visible = visible;
    view.minimized = minimized;
    pc.ShowError("Stream error");
  }
  EXPECT_EQ(dialogs.messages, (std::vector<std::string>{"Stream error", "Stream error"}));
  EXPECT_EQ(view.trayTip, kApp);  // the title was updated while hidden
}

TEST_F(PlayControllerTest, PlayOrderAndRepeatAreStoredAtOnce) {
  PlayController& pc = Controller();
  // The media controls show both: each click is signalled.
  QSignalSpy spy(&pc, &PlayController::StateChanged);
  view.repeat = true;
  pc.Command(cmd::RepeatList);
  EXPECT_EQ(view.storedRepeat, 1);
  for (int id : {cmd::PlayRandomPick, cmd::PlayRandom, cmd::PlaySequential}) {
    pc.Command(id);
    EXPECT_EQ(view.storedOrder, id - cmd::PlaySequential);
  }
  EXPECT_EQ(spy.count(), 4);
}

TEST_F(PlayControllerTest, PlaySelectedSongRefillsThenPlaysTheFirstSelectedRow) {
  view.order = PlayController::PlayRandomPick;
  PlayController& pc = Controller(ScriptedRandom({2}));
  pc.PickList = {{1}};
  pc.Command(cmd::PlaySelectedSong);  // no selection
  EXPECT_EQ(pc.CurrentIndex, 0);
  EXPECT_EQ(pc.PickList.size(), 3u);
  EXPECT_TRUE(player.log.empty());
  songs.selected = 2;
  pc.Command(cmd::PlaySelectedSong);
  EXPECT_EQ(LastPlayed(), "C");
  EXPECT_EQ(pc.CurrentIndex, 2);
}

TEST_F(PlayControllerTest, StateChangesAreSignalled) {
  PlayController& pc = Controller();
  QSignalSpy spy(&pc, &PlayController::StateChanged);
  pc.Command(cmd::Play);
  pc.PositionTick();
  EXPECT_EQ(spy.count(), 1);
  pc.Command(cmd::Pause);
  pc.Command(cmd::Stop);
  EXPECT_EQ(spy.count(), 3);
}

// --- the sound behaviours where the plain rules would fail --------------

class ConversionTest : public PlayControllerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    song = dir.filePath("Tune.mp3");
    QFile f(song);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1000, 'm'));
    f.close();
    songs.Add("Tune", song.toStdString())->RepeatCount = 3;
    songs.Add("Next");
    songs.selected = 0;
    view.repeat = true;
  }
  QStringList Files() const {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
  }

  QTemporaryDir dir;
  QString song;
};

TEST_F(ConversionTest, TheDialogProposesTheSongNameAndThenKeepsTheLastOne) {
  PlayController& pc = Controller();
  pc.Command(cmd::OutputWaveFile);  // cancelled
  EXPECT_EQ(dialogs.asked, std::vector<QString>{dir.filePath("Tune.wav")});
  EXPECT_EQ(dialogs.lastRequest.title, "Output MPEG Audio file to PCM Wave file");
  EXPECT_EQ(dialogs.lastRequest.filter, "PCM Wave Files|*.wav");
  EXPECT_EQ(dialogs.lastRequest.defaultExtension, "wav");
  EXPECT_TRUE(dialogs.lastRequest.overwritePrompt);
  EXPECT_TRUE(player.log.empty());
  dialogs.answer = dir.filePath("out.wav");
  pc.Command(cmd::OutputWaveFile);
  pc.Command(cmd::Stop);
  dialogs.answer.reset();
  pc.Command(cmd::OutputWaveFile);
  EXPECT_EQ(dialogs.asked.back(), dir.filePath("out.wav"));
  dialogs.errorCode = 12290;
  try {
    pc.Command(cmd::OutputWaveFile);
    ADD_FAILURE() << "no error";
  } catch (const AppError& error) {
    EXPECT_STREQ(error.Message(), "Error 12290 occurred!");
  }
}

TEST_F(ConversionTest, ConvertingOntoTheSongItselfIsRefused) {
  dialogs.answer = song;
  const QString link = dir.filePath("link.mp3");
  ASSERT_TRUE(QFile::link(song, link));
  for (const QString& target : {song, link}) {
    dialogs.answer = target;
    PlayController pc(player, songs, view, dialogs, kApp);
    EXPECT_THROW(pc.Command(cmd::OutputWaveFile), AppError);
  }
  EXPECT_TRUE(player.log.empty());
  QFile f(song);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray(1000, 'm'));
  EXPECT_EQ(Files(), (QStringList{"link.mp3", "Tune.mp3"}));
}

TEST_F(ConversionTest, ACompletedConversionReplacesTheTargetAndEndsTheSequence) {
  const QString target = dir.filePath("out.wav");
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  dialogs.answer = target;
  PlayController& pc = Controller();
  pc.Command(cmd::OutputWaveFile);
  ASSERT_EQ(player.log, std::vector<std::string>{"play Tune > wave"});
  EXPECT_EQ(player.played.back().RepeatCount, 0);  // no replay into the file or aloud
  const QString written = QString::fromStdString(player.wave);
  EXPECT_EQ(QFileInfo(written).absolutePath(), dir.path());  // beside the target
  EXPECT_NE(written, target);
  EXPECT_EQ(QFileInfo(target).size(), 3);  // untouched while the decoder writes
  EXPECT_TRUE(pc.Converting());
  player.seekable = true;
  pc.Command(cmd::FastForward);  // a jump would break the file
  EXPECT_EQ(view.LastBanner(), "Current song is not seekable!");

  EndSong();
  EXPECT_EQ(player.log.size(), 1u);  // no next song, repeat on or not
  EXPECT_FALSE(pc.Converting());
  EXPECT_EQ(QFileInfo(target).size(), 100);
  EXPECT_EQ(Files(), (QStringList{"out.wav", "Tune.mp3"}));
  struct stat mode {};
  ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &mode), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(mode.st_mode & 0777, 0666 & ~mask);  // a new file's permissions, not a temporary's
  EXPECT_TRUE(view.LastBanner().contains("converted successfully")) << view.LastBanner();
}

TEST_F(ConversionTest, AnErrorOrAStopDeletesThePartialFile) {
  const QString target = dir.filePath("out.wav");
  dialogs.answer = target;
  for (const bool stop : {false, true}) {
    view.banners.clear();
    PlayController pc(player, songs, view, dialogs, kApp);
    pc.Command(cmd::OutputWaveFile);
    if (stop) {
      pc.Command(cmd::Stop);
    } else {
      player.End();  // the decoder failed at the end test; the player sends the error
      pc.ShowError("Output device failure");
    }
    EXPECT_FALSE(player.active);
    EXPECT_EQ(Files(), QStringList{"Tune.mp3"}) << stop;
    ASSERT_FALSE(view.banners.empty());
    EXPECT_TRUE(view.LastBanner().startsWith("Error in converting the song file, Tune.\n"))
        << view.LastBanner();
    if (!stop) {
      EXPECT_EQ(view.LastBanner().section('\n', 1), "Output device failure");
    }
    EXPECT_EQ(player.log.back(), stop ? "stop" : "play Tune > wave");  // nothing more plays
  }
  // A song that is not MPEG audio cannot be converted.
  songs.rows[0]->FileName = dir.filePath("Tune.mid").toStdString();
  PlayController pc(player, songs, view, dialogs, kApp);
  EXPECT_THROW(pc.Command(cmd::OutputWaveFile), AppError);
}

TEST_F(PlayControllerTest, TheIndexFollowsThePlayedEntryThroughReordersAndRemovals) {
  view.order = PlayController::PlayRandomPick;
  PlayController& pc = Controller(ScriptedRandom({1}));
  pc.Command(cmd::Play);
  ASSERT_EQ(LastPlayed(), "B");
  ASSERT_EQ(pc.PickList.size(), 3u);
  std::rotate(songs.rows.begin(), songs.rows.begin() + 1, songs.rows.end());  // B C A
  pc.SongsReordered();
  EXPECT_EQ(pc.CurrentIndex, 0);
  EXPECT_TRUE(pc.PickList.empty());
  EXPECT_EQ(view.ticker, "B");

  std::swap(songs.rows[0], songs.rows[1]);  // C B A
  songs.rows.erase(songs.rows.begin());     // B A
  pc.SongsRemoved();
  EXPECT_EQ(pc.CurrentIndex, 0);
  std::rotate(songs.rows.begin(), songs.rows.begin() + 1, songs.rows.end());  // A B
  pc.SongsReordered();
  EXPECT_EQ(pc.CurrentIndex, 1);
  songs.rows.erase(songs.rows.begin() + 1);  // A: the playing entry is gone
  pc.SongsRemoved();
  EXPECT_EQ(pc.CurrentIndex, 0);
  EXPECT_EQ(view.ticker, "B");  // the title of the song that still plays, not A's

  pc.CurrentIndex = 5;  // a stale index never reads past the count
  pc.UpdateSongTitle(true, true);
  pc.ListReplaced();
  EXPECT_EQ(pc.CurrentIndex, 0);
}

TEST_F(PlayControllerTest, AStaleSongEndIsIgnoredAndStopEndsSeeking) {
  PlayController& pc = Controller();
  pc.Command(cmd::Play);
  player.End();
  pc.Command(cmd::Play);  // the user starts a song before the end report arrives
  player.log.clear();
  pc.SongEnded();
  EXPECT_TRUE(player.log.empty());
  EXPECT_TRUE(player.active);

  pc.Command(cmd::FastForward);
  pc.Command(cmd::Stop);
  EXPECT_FALSE(pc.Seeking);
  pc.Command(cmd::Play);
  player.position = 4200;
  pc.PositionTick();
  EXPECT_EQ(view.state, 0);
  EXPECT_EQ(view.time, 4200);
}

TEST_F(PlayControllerTest, AFailingPositionReadIsReportedOnceAndStopsTheSong) {
  PlayController& pc = Controller();
  pc.Command(cmd::Play);
  player.positionError = "Incorrect mode";
  for (int i = 0; i < 5; ++i) pc.PositionTick();
  EXPECT_EQ(player.positionReads, 1);
  EXPECT_FALSE(player.active);
  ASSERT_EQ(view.banners.size(), 1u);
  EXPECT_EQ(view.LastBanner(), "Incorrect mode");
  EXPECT_EQ(dialogs.beeps, 1);
  EXPECT_EQ(view.state, 1);
}

TEST_F(PlayControllerTest, TheTimerReadsThePlayerOnlyWhileASongIsActive) {
  PlayController& pc = Controller();
  pc.PositionTick();
  EXPECT_EQ(player.positionReads, 0);
  EXPECT_EQ(view.state, 1);
  pc.Command(cmd::Play);
  player.position = 61000;
  pc.PositionTick();
  EXPECT_EQ(view.time, 61000);
  pc.Command(cmd::Pause);
  player.position = 62000;
  pc.PositionTick();
  EXPECT_EQ(view.state, 2);
  EXPECT_EQ(view.time, 61000);  // a paused display keeps its time
}

}  // namespace

// --- the next song made ready while the current one plays ---------------------

// One controller over its own fakes.
struct PlayRig {
  PlayRig(int order, bool repeat, std::function<unsigned()> random, int rows = 4) {
    for (int row = 0; row < rows; ++row) songs.Add(std::string(1, static_cast<char>('A' + row)));
    view.order = order;
    view.repeat = repeat;
    controller =
        std::make_unique<PlayController>(player, songs, view, dialogs, kApp, std::move(random));
  }
  // The player moves on to the song made ready, and the window says so.
  bool MoveOn() {
    if (!player.MoveOn()) return false;
    controller->NextSongStarted();
    return true;
  }
  void End() {
    player.End();
    controller->SongEnded();
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const auto& item : player.played) titles.push_back(item.Title);
    return titles;
  }
  std::string Prepared() const { return player.next != nullptr ? player.nextItem.Title : "-"; }

  FakeSongPlayer player;
  FakeSongs songs;
  FakeView view;
  FakeDialogs dialogs;
  std::unique_ptr<PlayController> controller;
};

TEST(PlayLookAhead, TheSongMadeReadyIsTheOneTheEndRulesWouldPlay) {
  // Moving on to the song made ready gives, step by step, the songs, rows and
  // pick lists that ending each song and choosing afresh gives, in every
  // order, with the list repeated or not, and with a row repeated by its count.
  for (int order : {PlayController::PlaySequential, PlayController::PlayRandom,
                    PlayController::PlayRandomPick}) {
    for (bool repeat : {false, true}) {
      for (unsigned seed : {3u, 11u}) {
        SCOPED_TRACE(testing::Message()
                     << "order " << order << " repeat " << repeat << " seed " << seed);
        PlayRig ahead(order, repeat, std::mt19937(seed));
        PlayRig afresh(order, repeat, std::mt19937(seed));
        ahead.songs.rows[1]->RepeatCount = 2;
        afresh.songs.rows[1]->RepeatCount = 2;
        ahead.controller->Command(cmd::Play);
        afresh.controller->Command(cmd::Play);
        for (int step = 0; step < 10 && afresh.player.active; ++step) {
          SCOPED_TRACE(step);
          if (!ahead.MoveOn()) ahead.End();
          afresh.End();
          ASSERT_EQ(ahead.Titles(), afresh.Titles());
          ASSERT_EQ(ahead.player.active, afresh.player.active);
          ASSERT_EQ(ahead.controller->CurrentIndex, afresh.controller->CurrentIndex);
          ASSERT_EQ(ahead.controller->PickList, afresh.controller->PickList);
          if (ahead.player.active) {
            ASSERT_EQ(ahead.view.ticker, afresh.view.ticker);
          }
        }
        // Without the list repeated, sequential and random-pick orders end
        // after the fourth song; nothing was made ready after the last.
        if (!repeat && order != PlayController::PlayRandom) {
          EXPECT_EQ(ahead.Titles().size(), 4u);
          EXPECT_FALSE(ahead.player.active);
          EXPECT_EQ(ahead.player.prepared.back(), "-");
        }
      }
    }
  }
}

TEST(PlayLookAhead, ListEditsAfterTheNextSongWasMadeReadyMakeTheRightOneReady) {
  struct Case {
    const char* edit;
    int order;
    bool repeat;
    int start;                             // the row playing
    std::function<void(PlayRig&)> change;  // the edit, with its report to the controller
    const char* prepared;                  // what is made ready after it
    int rowAfter;                          // CurrentIndex once that song is heard
  };
  const Case cases[] = {
      {"nothing", PlayController::PlaySequential, false, 0, [](PlayRig&) {}, "B", 1},
      {"a row moved after the playing one", PlayController::PlaySequential, false, 0,
       [](PlayRig& rig) {
         std::swap(rig.songs.rows[1], rig.songs.rows[3]);  // A D C B
         rig.controller->SongsReordered();
       },
       "D", 1},
      {"the playing row moved", PlayController::PlaySequential, false, 0,
       [](PlayRig& rig) {
         std::rotate(rig.songs.rows.begin(), rig.songs.rows.begin() + 1,
                     rig.songs.rows.end());  // B C D A
         rig.controller->SongsReordered();
       },
       "-", 0},
      {"the next row removed", PlayController::PlaySequential, false, 0,
       [](PlayRig& rig) {
         rig.songs.rows.erase(rig.songs.rows.begin() + 1);  // A C D
         rig.controller->SongsRemoved();
       },
       "C", 1},
      {"a row added after the playing one", PlayController::PlaySequential, false, 0,
       [](PlayRig& rig) {
         rig.songs.rows.insert(rig.songs.rows.begin() + 1,
                               std::make_unique<SongsListItem>("E", "/music/E.mp3"));
         rig.controller->SongsReordered();
       },
       "E", 1},
      {"a row added after the last one", PlayController::PlaySequential, false, 3,
       [](PlayRig& rig) {
         rig.songs.Add("E");
         rig.controller->SongsReordered();
       },
       "E", 4},
      {"repeat switched on at the last row", PlayController::PlaySequential, false, 3,
       [](PlayRig& rig) {
         rig.view.repeat = true;
         rig.controller->Command(cmd::RepeatList);
       },
       "A", 0},
      {"repeat switched off at the last row", PlayController::PlaySequential, true, 3,
       [](PlayRig& rig) {
         rig.view.repeat = false;
         rig.controller->Command(cmd::RepeatList);
       },
       "-", 0},
      {"order changed to random", PlayController::PlaySequential, false, 0,
       [](PlayRig& rig) {
         rig.view.order = PlayController::PlayRandom;
         rig.controller->Command(cmd::PlayRandom);
       },
       "D", 3},  // the first draw, 7 mod 4
      {"order changed to random pick", PlayController::PlaySequential, false, 0,
       [](PlayRig& rig) {
         rig.view.order = PlayController::PlayRandomPick;
         rig.controller->Command(cmd::PlayRandomPick);
       },
       "C", 2},  // A leaves the pick list, B C D remain; 7 mod 3 = 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    PlayRig rig(c.order, c.repeat, ScriptedRandom({7, 6, 5}));
    rig.controller->CurrentIndex = c.start;
    rig.controller->Command(cmd::Play);
    const std::string playing = rig.player.played.back().Title;
    c.change(rig);
    EXPECT_EQ(rig.Prepared(), c.prepared);
    // Making ready is not hearing: the displays still show the song playing.
    EXPECT_EQ(rig.view.ticker, QString::fromStdString(playing));
    if (std::string(c.prepared) == "-") {
      rig.End();
      EXPECT_FALSE(rig.player.active);
      EXPECT_EQ(rig.controller->CurrentIndex, c.rowAfter);
      continue;
    }
    ASSERT_TRUE(rig.MoveOn());
    EXPECT_EQ(rig.view.ticker, c.prepared);
    EXPECT_EQ(rig.view.caption, QString(c.prepared) + " - " + kApp);
    EXPECT_EQ(rig.view.time, 0);
    EXPECT_EQ(rig.controller->CurrentIndex, c.rowAfter);
  }
}

TEST(PlayLookAhead, ASongTooFarOnItsWayToBeTakenBackIsFollowed) {
  // The list changed in the last moments of a song: the player could not take
  // back the song it had made ready, and that song is heard. The play state
  // follows the entry heard, and the song after it is made ready from there.
  PlayRig rig(PlayController::PlaySequential, false, {});
  rig.controller->Command(cmd::Play);
  ASSERT_EQ(rig.Prepared(), "B");
  rig.player.holdPrepared = true;
  std::swap(rig.songs.rows[1], rig.songs.rows[2]);  // A C B D
  rig.controller->SongsReordered();
  ASSERT_EQ(rig.Prepared(), "B");
  rig.player.holdPrepared = false;
  ASSERT_TRUE(rig.MoveOn());
  EXPECT_EQ(rig.view.ticker, "B");
  EXPECT_EQ(rig.controller->CurrentIndex, 2);
  EXPECT_EQ(rig.Prepared(), "D");

  // Heard after its entry left the list: its title as made ready stays shown.
  rig.player.holdPrepared = true;
  rig.songs.rows.erase(rig.songs.rows.begin() + 3);  // A C B
  rig.controller->SongsRemoved();
  rig.player.holdPrepared = false;
  ASSERT_TRUE(rig.MoveOn());
  EXPECT_EQ(rig.view.ticker, "D");
}

TEST(PlayLookAhead, AfterStopNothingIsMadeReady) {
  PlayRig rig(PlayController::PlaySequential, true, {});
  rig.controller->Command(cmd::Play);
  ASSERT_EQ(rig.Prepared(), "B");
  rig.controller->Command(cmd::Stop);
  EXPECT_EQ(rig.Prepared(), "-");
  // Play order clicks while stopped tell the player that nothing follows.
  rig.controller->Command(cmd::PlayRandom);
  EXPECT_EQ(rig.player.prepared.back(), "-");
}
