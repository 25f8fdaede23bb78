// The songs list commands, on a real songs list window, with a fake host
// for the play state and scripted dialogs.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app_error.h"
#include "app_fixture.h"
#include "command_ids.h"
#include "list_commands.h"
#include "list_files.h"
#include "list_window.h"
#include "msgbox.h"
#include "of_app.h"
#include "scripted_dialogs.h"
#include "settings.h"

using platform::MsgBoxAnswer;
using platform::MsgBoxButtons;

namespace {

class FakeHost : public ListCommands::Host {
 public:
  bool SongActive() const override { return active; }
  void StopSong() override {
    ++stops;
    active = false;
    converting = false;
  }
  bool Converting() const override { return converting; }
  QString SongsListFileName() const override { return fileName; }
  void SetSongsListFileName(const QString& path) override { fileName = path; }
  void UpdateSongTitle(bool, bool) override { ++titleUpdates; }
  void SongsReordered() override { ++reordered; }
  void SongsRemoved() override { ++removed; }
  void ListReplaced() override { ++replaced; }
  void ShowBanner(const QString& text) override { banners.push_back(text.toStdString()); }
  void BringToFront() override { ++fronts; }
  bool EditSongProperties(SongsListItem& song) override { return editor ? editor(song) : false; }
  bool WindowBlocked() const override { return blocked; }
  void KeepPainting() override {
    ++paints;
    if (onPaint) std::exchange(onPaint, {})();
  }

  bool active = false;
  bool blocked = false;
  int stops = 0, titleUpdates = 0, reordered = 0, removed = 0, replaced = 0, fronts = 0, paints = 0;
  bool converting = false;
  QString fileName;
  std::vector<std::string> banners;
  std::function<bool(SongsListItem&)> editor;
  std::function<void()> onPaint;  // runs at the first paint
};

class ListCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettingsFolder();
    settings = std::make_unique<ofSettings>(9);
    ASSERT_TRUE(dir.isValid());
    // The list window asks its own question (an unsupported list) through
    // the message-box handler; the tests answer it like the others.
    previous = platform::SetMessageBoxHandler([this](const platform::MsgBoxRequest& request) {
      return dialogs.Message(request.text, request.buttons, request.icon);
    });
  }
  void TearDown() override { platform::SetMessageBoxHandler(previous); }

  // A song file (any readable file that is no list) in the test folder.
  QString Song(const QString& name) {
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a list, just some bytes of a song\n");
    return path;
  }
  // A text file with lines (an M3U when name ends in .m3u).
  QString TextFile(const QString& name, const QStringList& lines) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    for (const QString& line : lines) file.write((line + "\n").toUtf8());
    return path;
  }
  // A version 2.00 list of songs named by titles.
  QString OwnList(const QString& name, const QStringList& titles) {
    std::vector<SongsListItem> items;
    for (const QString& title : titles)
      items.emplace_back(title.toStdString(), PathBytes(dir.filePath(title + ".mp3")), 0);
    std::vector<const SongsListItem*> pointers;
    for (const auto& item : items) pointers.push_back(&item);
    const QString path = dir.filePath(name);
    WriteVersion200List(PathBytes(path), pointers);
    return path;
  }
  void Fill(const QStringList& titles) {
    for (const QString& title : titles)
      list.Songs().AddSong(std::make_unique<SongsListItem>(
          SongsListItem::FromPath(PathBytes(dir.filePath(title + ".mp3")))));
    list.Songs().Modified = false;
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const SongsListItem* song : list.Songs().Songs()) titles.push_back(song->Title);
    return titles;
  }
  void FocusAndSelect(int row) {
    list.SetSongSelected(row, true);
    list.SetFocusedIndex(row);
  }
  void Flush() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  bool BannerShown(const std::string& text) const {
    return std::find(host.banners.begin(), host.banners.end(), text) != host.banners.end();
  }

  QTemporaryDir dir;
  SongsListModel model;
  ofListWindow list{model, QPixmap()};
  std::unique_ptr<ofSettings> settings;
  ScriptedDialogs dialogs;
  FakeHost host;
  platform::MsgBoxHandler previous;
  std::unique_ptr<ListCommands> commands_;
  ListCommands& Commands() {
    if (!commands_) commands_ = std::make_unique<ListCommands>(list, *settings, dialogs, host);
    return *commands_;
  }
};

using Strings = std::vector<std::string>;

// --- adding ---------------------------------------------------------------

TEST_F(ListCommandsTest, AddedSongsGoInFrontOfTheFocusedSelectedRowInOrder) {
  const struct {
    const char* name;
    QStringList files;
    int focused;  // -1: no insertion point
    Strings expected;
  } cases[] = {
      {"three before row 1", {"x.mp3", "y.wav", "z.mid"}, 1, {"a", "x", "y", "z", "b", "c"}},
      {"one before row 1", {"x.mp3"}, 1, {"a", "x", "b", "c"}},
      {"appended without insertion point", {"x.mp3", "y.mp3"}, -1, {"a", "b", "c", "x", "y"}},
      {"a CD track gets its track title", {"Track07.cda"}, -1, {"a", "b", "c", "CD Audio Track 7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    list.Songs().ClearSongs();
    Fill({"a", "b", "c"});
    if (c.focused >= 0) FocusAndSelect(c.focused);
    QStringList paths;
    for (const QString& f : c.files) paths << Song(f);
    dialogs.ScriptFiles(paths);
    host.banners.clear();
    Commands().Command(cmd::AddSongs);
    EXPECT_EQ(Titles(), c.expected);
    EXPECT_EQ(host.banners,
              (Strings{"Adding Songs to List, please standby ...", "Songs successfully added!"}));
    EXPECT_TRUE(list.Songs().Modified);
  }
  ASSERT_FALSE(dialogs.fileRequests.empty());
  EXPECT_EQ(dialogs.fileRequests.back().title, "Add Songs to List");
  EXPECT_TRUE(dialogs.fileRequests.back().multiple);
  EXPECT_EQ(dialogs.fileRequests.back().fileName, "");  // emptied before each use
}

TEST_F(ListCommandsTest, AddStopsAPlayingSongAndMergesAListAmongTheFiles) {
  Fill({"a", "b"});
  FocusAndSelect(1);
  const QString m3u = TextFile("mix.m3u", {dir.filePath("m1.mp3"), dir.filePath("m2.mp3")});
  dialogs.ScriptFiles({Song("x.mp3"), m3u, Song("y.mp3")});
  host.active = true;
  Commands().Command(cmd::AddSongs);
  EXPECT_EQ(host.stops, 1);
  // The list's entries go in front of the focused row, and so does the song
  // after it.
  EXPECT_EQ(Titles(), (Strings{"a", "x", "m1", "m2", "y", "b"}));
}

// A conversion works on its own copy of the entry: songs added, dropped or
// handed over meanwhile leave it running; a removal still stops it.
TEST_F(ListCommandsTest, AddingSongsLeavesAConversionRunning) {
  Fill({"a", "b"});
  host.active = host.converting = true;
  dialogs.ScriptFiles({Song("x.mp3")});
  Commands().Command(cmd::AddSongs);
  Commands().OpenFileRequest(Song("y.mp3"), false);
  Flush();
  EXPECT_EQ(host.stops, 0);
  EXPECT_EQ(list.SongCount(), 4);
  list.SelectAllSongs(true);
  dialogs.ScriptAnswer(MsgBoxAnswer::Yes);
  Commands().Command(cmd::RemoveSongs);
  EXPECT_EQ(host.stops, 1);
}

TEST_F(ListCommandsTest, CancelledAddDoesNothingAndAFailedDialogSaysSo) {
  Fill({"a"});
  dialogs.ScriptFiles({});
  Commands().Command(cmd::AddSongs);
  EXPECT_EQ(Titles(), Strings{"a"});
  EXPECT_TRUE(host.banners.empty());
  dialogs.ScriptFiles({}, 12);
  try {
    Commands().Command(cmd::AddSongs);
    ADD_FAILURE() << "no error";
  } catch (const AppError& error) {
    EXPECT_STREQ(error.what(), "Error 12 occurred!");
  }
  EXPECT_FALSE(Commands().Busy());
}

TEST_F(ListCommandsTest, TheAddDialogOffersTheCompressedFormatsOnALineOfTheirOwn) {
  const QString streams = "*.flac;*.ogg;*.oga;*.opus;*.aac;*.m4a;*.wma;*.wv;*.mka;*.weba";
  const QStringList pieces = ListCommands::AddSongsRequest().filter.split('|');
  const qsizetype line = pieces.indexOf("Compressed Audio");
  ASSERT_GE(line, 0) << ListCommands::AddSongsRequest().filter;
  EXPECT_EQ(pieces.value(line + 1), streams);
  EXPECT_EQ(pieces.value(line - 2), "Digital Video");
  EXPECT_TRUE(pieces.value(1).contains("*.mpe;" + streams + ";*.ofl")) << pieces.value(1);
  EXPECT_EQ(pieces.size() % 2, 0);
}

TEST_F(ListCommandsTest, FilesThatCannotBeOpenedAreCountedNotHidden) {
  dialogs.ScriptFiles({Song("x.mp3"), dir.filePath("gone.mp3"), dir.filePath("gone.flac")});
  Commands().Command(cmd::AddSongs);
  EXPECT_EQ(Titles(), Strings{"x"});
  EXPECT_EQ(host.banners.back(),
            "Songs added, but 2 of 3 files could not be opened and were skipped!");
}

TEST_F(ListCommandsTest, NoAddLetsTheListGrowPastItsLimit) {
  std::vector<SongsListItem> items(SongsListModel::kMaxSongs - 1,
                                   SongsListItem("t", PathBytes(dir.filePath("t.mp3")), 0));
  for (const auto& item : items) list.Songs().AddSong(std::make_unique<SongsListItem>(item));
  FocusAndSelect(0);
  dialogs.ScriptFiles({Song("x.mp3"), Song("y.mp3")});
  try {
    Commands().Command(cmd::AddSongs);
    ADD_FAILURE() << "no error";
  } catch (const AppError& error) {
    EXPECT_STREQ(error.what(), "List items had reached maximum limits!");
  }
  EXPECT_EQ(list.SongCount(), SongsListModel::kMaxSongs);
  EXPECT_EQ(list.Songs().GetSong(0)->Title, "x");
  // A list merged at the limit stops there too.
  list.Songs().DeleteSong(0);
  const QString m3u = TextFile("two.m3u", {dir.filePath("m1.mp3"), dir.filePath("m2.mp3")});
  FocusAndSelect(0);
  dialogs.ScriptFiles({m3u});
  EXPECT_THROW(Commands().Command(cmd::AddSongs), AppError);
  EXPECT_EQ(list.SongCount(), SongsListModel::kMaxSongs);
  EXPECT_EQ(list.Songs().GetSong(0)->Title, "m1");
  // A dropped song at the limit is refused the same way.
  Commands().FilesDropped({Song("z.mp3"), Song("w.mp3")});
  Flush();
  EXPECT_EQ(TakeUnhandledErrors(), Strings{"List items had reached maximum limits!"});
  EXPECT_EQ(list.SongCount(), SongsListModel::kMaxSongs);
}

// --- dropped files and the open-file request -----------------------------------

TEST_F(ListCommandsTest, DroppedFilesAreHandledAfterTheDropAndByTheirKind) {
  const QString m3u = TextFile("drop.m3u", {dir.filePath("m1.mp3"), dir.filePath("m2.mp3")});
  Fill({"a", "b"});
  list.Songs().Modified = true;
  // One list replaces the list after the modified prompt.
  dialogs.ScriptAnswer(MsgBoxAnswer::No);
  Commands().FilesDropped({m3u});
  EXPECT_EQ(Titles(), (Strings{"a", "b"}));  // nothing happens inside the drop
  EXPECT_TRUE(dialogs.messages.empty());
  Flush();
  EXPECT_EQ(Titles(), (Strings{"m1", "m2"}));
  EXPECT_EQ(dialogs.messages.at(0).buttons, MsgBoxButtons::YesNoCancel);
  EXPECT_EQ(host.fileName, m3u);
  // The list with a song merges at the insertion point.
  FocusAndSelect(1);
  Commands().FilesDropped({m3u, Song("x.mp3")});
  Flush();
  EXPECT_EQ(Titles(), (Strings{"m1", "m1", "m2", "x", "m2"}));
  EXPECT_EQ(dialogs.messages.size(), 1u);  // a merge asks nothing
}

TEST_F(ListCommandsTest, FoldersAddTheirSongsRecursivelyInPathOrder) {
  for (const char* name : {"Albums/z.wav", "Albums/b/2.flac", "Albums/a/1.mp3", "Albums/0.ogg",
                           "Albums/a/cover.jpg", "Albums/c.txt", "Albums/Track03.cda"})
    Song(name);
  TextFile("Albums/a/list.m3u", {dir.filePath("elsewhere.mp3")});  // lists are not songs
  // A link back up is walked once.
  ASSERT_TRUE(QFile::link(dir.filePath("Albums"), dir.filePath("Albums/b/loop")));
  Commands().ProgressIntervalMs = 0;
  Commands().FilesDropped({dir.filePath("Albums")});
  Flush();
  EXPECT_TRUE(TakeUnhandledErrors().empty());
  const Strings albums{"0", "1", "2", "CD Audio Track 3", "z"};
  EXPECT_EQ(Titles(), albums);
  EXPECT_EQ(list.Songs().GetSong(1)->FileName, PathBytes(dir.filePath("Albums/a/1.mp3")));
  // The count grows in the banner without a total, which a walk cannot know.
  EXPECT_TRUE(BannerShown("Adding Songs to List, please standby ... 2"));
  EXPECT_EQ(host.banners.back(), "Songs successfully added!");

  // A folder named on the command line (or handed over) is added the same
  // way, in front of the focused and selected row.
  FocusAndSelect(0);
  Commands().OpenFileRequest(dir.filePath("Albums/a"), false);
  Flush();
  EXPECT_EQ(Titles(), (Strings{"1", "0", "1", "2", "CD Audio Track 3", "z"}));

  // A folder without songs says so in the banner, and adds nothing.
  QDir().mkpath(dir.filePath("Empty/deeper"));
  Song("Empty/deeper/readme.txt");
  Commands().FilesDropped({dir.filePath("Empty")});
  Flush();
  EXPECT_TRUE(TakeUnhandledErrors().empty());
  EXPECT_EQ(list.SongCount(), 6);
  EXPECT_EQ(host.banners.back(), "No songs found in the folder Empty!");

  // At the list's limit the walk stops with the limit's message.
  list.SelectAllSongs(false);
  while (list.SongCount() < SongsListModel::kMaxSongs - 2)
    list.Songs().AddSong(
        std::make_unique<SongsListItem>(list.Songs().GetSong(0)->Title, "t.mp3", 0));
  Commands().FilesDropped({dir.filePath("Albums")});
  Flush();
  EXPECT_EQ(TakeUnhandledErrors(), Strings{"List items had reached maximum limits!"});
  EXPECT_EQ(list.SongCount(), SongsListModel::kMaxSongs);
  EXPECT_EQ(list.Songs().GetSong(SongsListModel::kMaxSongs - 2)->Title, "0");
  EXPECT_EQ(list.Songs().GetSong(SongsListModel::kMaxSongs - 1)->Title, "1");
}

TEST_F(ListCommandsTest, HandedOverPathsAreTakenWhole) {
  const QString mylist = OwnList("mylist.ofl", {"one", "two"});
  const QString plain = Song("notes");  // a song without extension
  // The name without extension opens mylist.ofl beside it, after the request
  // has returned.
  Commands().OpenFileRequest(dir.filePath("mylist"), true);
  EXPECT_EQ(host.fronts, 1);
  EXPECT_EQ(list.SongCount(), 0);
  Flush();
  EXPECT_EQ(Titles(), (Strings{"one", "two"}));
  EXPECT_EQ(host.fileName, mylist);
  // A file without extension that exists is that file, added and not played.
  host.active = true;
  Commands().OpenFileRequest(plain, true);
  Flush();
  EXPECT_EQ(Titles(), (Strings{"one", "two", "notes"}));
  EXPECT_EQ(host.stops, 1);
  // Each piece of a request is one path, spaces and all; "/STARTUP" only
  // brings the window to the front.
  const QString spaced = Song("with space.mp3");
  Commands().OpenFileRequest(CommandLineText({"orfeola", spaced, "/STARTUP"}), true);
  Flush();
  EXPECT_EQ(Titles().back(), "with space");
  EXPECT_EQ(list.SongCount(), 4);
  EXPECT_EQ(host.fronts, 3);
  // A missing file: the error reaches the top-level handler from the event
  // loop, not the caller.
  Commands().OpenFileRequest(dir.filePath("missing.mp3"), true);
  EXPECT_TRUE(TakeUnhandledErrors().empty());
  Flush();
  EXPECT_EQ(TakeUnhandledErrors(), Strings{"Unable to find specified file!"});
  // A hand-over that asks a question (the list is modified) returns first.
  list.Songs().Modified = true;
  Commands().OpenFileRequest(mylist, true);
  EXPECT_TRUE(dialogs.messages.empty());
  dialogs.ScriptAnswer(MsgBoxAnswer::No);
  Flush();
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(Titles(), (Strings{"one", "two"}));
  EXPECT_FALSE(Commands().Busy());
}

TEST_F(ListCommandsTest, WorkThatArrivesWhileTheWindowIsBusyWaitsItsTurn) {
  Fill({"a"});
  const QString song = Song("late.mp3");
  // A hand-over during the properties dialog waits until it is closed, and
  // the dialog's edit goes to the row it was opened for.
  list.SetSongSelected(0, true);
  host.editor = [&](SongsListItem& copy) {
    Commands().OpenFileRequest(song, true);
    Commands().Command(cmd::RemoveSongs);
    Flush();
    EXPECT_EQ(list.SongCount(), 1);
    copy.SetTitle("edited");
    return true;
  };
  Commands().Command(cmd::SongProperties);
  EXPECT_EQ(Titles(), Strings{"edited"});
  dialogs.ScriptAnswer(MsgBoxAnswer::No);  // the Remove question, when its turn comes
  Flush();
  EXPECT_EQ(Titles(), (Strings{"edited", "late"}));
  EXPECT_EQ(dialogs.messages.size(), 1u);
  // A dialog of someone else's holds the work too, until it closes.
  host.blocked = true;
  Commands().OpenFileRequest(Song("later.mp3"), true);
  Flush();
  EXPECT_EQ(list.SongCount(), 2);
  host.blocked = false;
  for (int i = 0; i < 200 && list.SongCount() < 3; ++i) QTest::qWait(25);
  EXPECT_EQ(list.SongCount(), 3);
}

TEST_F(ListCommandsTest, WorkThatWaitedForACommandFindsTheCommandsDoneWhenItRuns) {
  // The window queues a close or a play command while a list command runs;
  // when its turn comes no command runs any more, so it goes on instead of
  // waiting again and again. The window also answers before each piece.
  Commands().ProgressIntervalMs = 0;
  dialogs.ScriptFiles({Song("one.mp3"), Song("two.mp3")});
  std::vector<bool> runningWhenItRan;
  host.onPaint = [&] {
    EXPECT_TRUE(Commands().Running());
    Commands().WhenFree([&] { runningWhenItRan.push_back(Commands().Running()); });
  };
  Commands().Command(cmd::AddSongs);
  EXPECT_TRUE(runningWhenItRan.empty());
  const int paints = host.paints;
  Flush();
  EXPECT_EQ(runningWhenItRan, std::vector<bool>{false});
  EXPECT_EQ(host.paints, paints + 1);
  EXPECT_FALSE(Commands().Busy());
}

TEST_F(ListCommandsTest, LongWorkShowsProgressAndCommandsWaitUntilItIsDone) {
  Commands().ProgressIntervalMs = 0;
  QStringList paths;
  for (int i = 0; i < 20; ++i) paths << Song(QStringLiteral("s%1.mp3").arg(i));
  dialogs.ScriptFiles(paths);
  // A command that arrives while the window paints during the add.
  host.onPaint = [&] { Commands().Command(cmd::NewList); };
  Commands().Command(cmd::AddSongs);
  EXPECT_EQ(list.SongCount(), 20);  // New did not run inside the add
  EXPECT_EQ(host.paints, 20);
  EXPECT_TRUE(BannerShown("Adding Songs to List, please standby ... 1 of 20"));
  EXPECT_TRUE(BannerShown("Adding Songs to List, please standby ... 20 of 20"));
  EXPECT_EQ(host.banners.back(), "Songs successfully added!");
  dialogs.ScriptAnswer(MsgBoxAnswer::No);  // New asks about the modified list
  Flush();
  EXPECT_EQ(list.SongCount(), 0);
  // A load shows the entries it has read so far.
  const QString own = OwnList("long.ofl", {"a", "b", "c"});
  host.banners.clear();
  ASSERT_TRUE(Commands().LoadSongsListFile(own));
  EXPECT_TRUE(BannerShown("Loading Songs List, please standby ... 3"));
}

// --- removing, moving, sorting ------------------------------------------------

TEST_F(ListCommandsTest, RemoveAsksWithNoAsDefaultAndClearsAFullSelectionInOneStep) {
  Fill({"a", "b", "c", "d"});
  list.SetSongSelected(1, true);
  list.SetSongSelected(3, true);
  dialogs.ScriptAnswer(MsgBoxAnswer::No);
  Commands().Command(cmd::RemoveSongs);
  EXPECT_EQ(list.SongCount(), 4);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Remove selected songs from the list?");
  EXPECT_EQ(dialogs.messages[0].defaultButton, MsgBoxAnswer::No);
  dialogs.ScriptAnswer(MsgBoxAnswer::Yes);
  host.active = true;
  Commands().Command(cmd::RemoveSongs);
  EXPECT_EQ(Titles(), (Strings{"a", "c"}));
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(host.removed, 1);
  EXPECT_EQ(host.banners.back(),
            "All selected songs had been successfully removed from Songs List!");

  list.SelectAllSongs(true);
  QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);
  QSignalSpy removals(list.model(), &QAbstractItemModel::rowsRemoved);
  dialogs.ScriptAnswer(MsgBoxAnswer::Yes);
  Commands().Command(cmd::RemoveSongs);
  EXPECT_EQ(list.SongCount(), 0);
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(removals.count(), 0);
  // Nothing to remove: no question.
  Commands().Command(cmd::RemoveSongs);
  EXPECT_EQ(dialogs.messages.size(), 3u);
}

TEST_F(ListCommandsTest, MovesAreRefusedWhileASongIsActive) {
  Fill({"a", "b", "c"});
  list.SetSongSelected(1, true);
  host.active = true;
  Commands().Command(cmd::MoveUp);
  EXPECT_EQ(Titles(), (Strings{"a", "b", "c"}));
  EXPECT_EQ(host.banners.back(),
            "You are not allowed to alter the Songs List while the song is playing!\nPlease hit "
            "the Stop button and try again.");
  host.active = false;
  Commands().Command(cmd::MoveUp);
  EXPECT_EQ(Titles(), (Strings{"b", "a", "c"}));
  Commands().Command(cmd::MoveDown);
  Commands().Command(cmd::MoveDown);
  EXPECT_EQ(Titles(), (Strings{"a", "c", "b"}));
  EXPECT_EQ(host.reordered, 3);
}

TEST_F(ListCommandsTest, SortIdsAreTitleFileNameRepeatCountAndType) {
  // Titles, file names, counts and types each give a different order.
  const SongsListItem songs[] = {{"b", "/m/3.wav", 2}, {"c", "/m/1.mp3", 0}, {"a", "/m/2.mid", 1}};
  for (const auto& song : songs) list.Songs().AddSong(std::make_unique<SongsListItem>(song));
  const struct {
    int id;
    Strings ascending;
  } cases[] = {
      {cmd::SortByColumn0, {"a", "b", "c"}},
      {cmd::SortByColumn1, {"c", "a", "b"}},
      {cmd::SortByColumn2, {"c", "a", "b"}},
      {cmd::SortByColumn3, {"a", "b", "c"}},  // MIDI, wave, MPEG
  };
  for (const auto& c : cases) {
    host.banners.clear();
    Commands().Command(cmd::SortAscending);
    Commands().Command(c.id);
    EXPECT_EQ(Titles(), c.ascending) << c.id;
    EXPECT_EQ(host.banners, (Strings{"Please wait ...", "Done!"})) << c.id;
    Commands().Command(cmd::SortDescending);
    EXPECT_EQ(Titles(), c.ascending) << "a direction alone does not sort";
    EXPECT_FALSE(settings->AscendingSort);
    Commands().Command(c.id);
    EXPECT_EQ(Titles(), Strings(c.ascending.rbegin(), c.ascending.rend())) << c.id;
  }
  host.banners.clear();
  Commands().Command(cmd::SelectAll);
  Commands().Command(cmd::InvertSelection);
  EXPECT_FALSE(list.IsSongSelected(0) || list.IsSongSelected(1) || list.IsSongSelected(2));
  EXPECT_TRUE(host.banners.empty());
}

TEST_F(ListCommandsTest, MenuStatesFollowThePlayStateAndTheSettings) {
  EXPECT_EQ(Commands().IsEnabled(cmd::ShuffleList), true);
  EXPECT_EQ(Commands().IsEnabled(cmd::IdleOnlyItem), true);
  host.active = true;
  EXPECT_EQ(Commands().IsEnabled(cmd::ShuffleList), false);
  EXPECT_EQ(Commands().IsEnabled(cmd::IdleOnlyItem), false);
  EXPECT_EQ(Commands().IsEnabled(cmd::AddSongs), std::nullopt);
  settings->SetAscendingSort(false);
  EXPECT_EQ(Commands().IsChecked(cmd::SortAscending), false);
  EXPECT_EQ(Commands().IsChecked(cmd::SortDescending), true);
  EXPECT_EQ(Commands().IsChecked(cmd::StartupList), false);
  settings->SetStartupPlayFile("/lists/morning.ofl");
  EXPECT_EQ(Commands().IsChecked(cmd::StartupList), true);
  EXPECT_EQ(Commands().IsChecked(cmd::Play), std::nullopt);
}

// --- new, open, save, close --------------------------------------------------

TEST_F(ListCommandsTest, TheModifiedPromptNamesTheList) {
  Fill({"a"});
  EXPECT_TRUE(Commands().CanClose());  // not modified: no question
  EXPECT_TRUE(dialogs.messages.empty());
  list.Songs().Modified = true;
  const struct {
    QString fileName;
    std::string firstLine;
  } cases[] = {{"/home/u/party.ofl", "The Songs List party has been modified!"},
               {"", "The Songs List has been modified!"}};
  for (const auto& c : cases) {
    host.fileName = c.fileName;
    dialogs.ScriptAnswer(MsgBoxAnswer::Cancel);
    EXPECT_FALSE(Commands().CanClose());
    EXPECT_EQ(dialogs.messages.back().text, c.firstLine + "\n\nDo you want to save the changes?");
    EXPECT_EQ(dialogs.messages.back().buttons, MsgBoxButtons::YesNoCancel);
  }
  dialogs.ScriptAnswer(MsgBoxAnswer::No);
  EXPECT_TRUE(Commands().CanClose());
}

TEST_F(ListCommandsTest, CloseGoesOnOnlyWhenTheListWasSaved) {
  Fill({"a"});
  list.Songs().Modified = true;
  // Yes, then the Save As dialog is cancelled: the list is not saved.
  dialogs.ScriptAnswer(MsgBoxAnswer::Yes);
  dialogs.ScriptFiles({});
  EXPECT_FALSE(Commands().CanClose());
  // Yes, and the save fails: its message is shown and the list is kept.
  dialogs.ScriptAnswer(MsgBoxAnswer::Yes);
  dialogs.ScriptFiles({dir.filePath("no such folder/new.ofl")});
  EXPECT_FALSE(Commands().CanClose());
  EXPECT_EQ(dialogs.messages.back().text, "Unable to save new!");
  EXPECT_TRUE(list.Songs().Modified);
  // Yes, and saved.
  dialogs.ScriptAnswer(MsgBoxAnswer::Yes);
  dialogs.ScriptFiles({dir.filePath("saved.ofl")});
  EXPECT_TRUE(Commands().CanClose());
  EXPECT_FALSE(list.Songs().Modified);
  EXPECT_EQ(DetectListFile(PathBytes(dir.filePath("saved.ofl"))), Version200List);
}

TEST_F(ListCommandsTest, SaveGoesToSaveAsForListsThatAreNotOurOwnFormat) {
  const QString m3u = TextFile("party.m3u", {dir.filePath("x.mp3")});
  ASSERT_TRUE(Commands().LoadSongsListFile(m3u));
  dialogs.ScriptFiles({});
  Commands().Command(cmd::SaveList);
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].title, "Save Songs List As");
  EXPECT_EQ(dialogs.fileRequests[0].fileName, dir.filePath("party.ofl"));
  EXPECT_TRUE(dialogs.messages.empty());
  // A list never saved offers "Untitled".
  host.fileName.clear();
  dialogs.ScriptFiles({});
  Commands().Command(cmd::SaveList);
  EXPECT_EQ(dialogs.fileRequests.back().fileName, "Untitled");
}

TEST_F(ListCommandsTest, SaveAsksFirstAndKeepsTheRecentFilesAsTheyAre) {
  const QString own = OwnList("party.ofl", {"a", "b"});
  ASSERT_TRUE(Commands().LoadSongsListFile(own));
  EXPECT_EQ(settings->RecentFiles, std::vector<std::string>{PathBytes(own)});
  list.Songs().DeleteSong(0);
  // Yes saves under the same name without touching the recent files.
  const QString other = OwnList("other.ofl", {"c"});
  settings->AddRecentFile(PathBytes(other));
  dialogs.ScriptAnswer(MsgBoxAnswer::Yes);
  const int titles = host.titleUpdates;
  Commands().Command(cmd::SaveList);
  EXPECT_EQ(dialogs.messages.back().text, "Save Songs List as party ?");
  EXPECT_EQ(dialogs.messages.back().defaultButton, MsgBoxAnswer::No);
  EXPECT_EQ(host.titleUpdates, titles);
  EXPECT_EQ(settings->RecentFiles, (std::vector<std::string>{PathBytes(other), PathBytes(own)}));
  EXPECT_EQ(host.banners.back(), "Songs List successfully saved!");
  // No goes to Save As, which adds its name to the recent files.
  dialogs.ScriptAnswer(MsgBoxAnswer::No);
  dialogs.ScriptFiles({dir.filePath("copy.ofl")});
  Commands().Command(cmd::SaveList);
  EXPECT_EQ(settings->RecentFiles.front(), PathBytes(dir.filePath("copy.ofl")));
  EXPECT_EQ(host.fileName, dir.filePath("copy.ofl"));
  EXPECT_GT(host.titleUpdates, titles);
  // A recent file opens again.
  ASSERT_TRUE(Commands().LoadSongsListFile(own));
  EXPECT_EQ(Titles(), Strings{"b"});
  Commands().Command(cmd::RecentFileFirst + 1);  // copy.ofl
  EXPECT_EQ(host.fileName, dir.filePath("copy.ofl"));
  EXPECT_EQ(Titles(), Strings{"b"});
}

// Save As writes a playlist for other players when its file type or its
// name asks for one: an export, which leaves the list's own file name, the
// recent files and the modified flag as they were.
TEST_F(ListCommandsTest, SaveAsExportsPlaylistsByNameOrFileType) {
  const QString own = OwnList("party.ofl", {"a", "b"});
  ASSERT_TRUE(Commands().LoadSongsListFile(own));
  list.Songs().DeleteSong(0);
  ASSERT_TRUE(list.Songs().Modified);
  const auto recent = settings->RecentFiles;
  const struct {
    QString chosen;
    QString filter;
    ListFileKind kind;
  } cases[] = {
      {dir.filePath("by-name.m3u8"), "", M3uPlaylist},
      {dir.filePath("by-name.pls"), "ZOLV Orfeola Songs List|*.ofl", PlsPlaylist},
      {dir.filePath("by-name.xspf"), "", XspfPlaylist},
      {dir.filePath("by-type.list"), "XSPF Playlists|*.xspf", XspfPlaylist},
      // Content counts for every list kind but M3U, which goes by its name.
      {dir.filePath("by-type.txt"), "M3U Playlists|*.m3u;*.m3u8", NotASongsList},
  };
  for (const auto& c : cases) {
    dialogs.ScriptFiles({c.chosen}, 0, c.filter);
    Commands().Command(cmd::SaveListAs);
    EXPECT_EQ(list.Songs().DetectListFile(PathBytes(c.chosen)), c.kind) << c.chosen.toStdString();
    EXPECT_EQ(host.fileName, own);
    EXPECT_EQ(settings->RecentFiles, recent);
    EXPECT_TRUE(list.Songs().Modified);
    EXPECT_EQ(host.banners.back(), "Songs List successfully exported to " +
                                       QFileInfo(c.chosen).fileName().toStdString() + "!");
  }
  QFile byType(dir.filePath("by-type.txt"));
  ASSERT_TRUE(byType.open(QIODevice::ReadOnly));
  EXPECT_TRUE(byType.readAll().startsWith("#EXTM3U\n"));
  // The export opens as the same songs (after the modified prompt).
  dialogs.ScriptAnswer(MsgBoxAnswer::No);
  ASSERT_TRUE(Commands().LoadSongsListFile(dir.filePath("by-name.xspf")));
  EXPECT_EQ(Titles(), Strings{"b"});
  EXPECT_EQ(list.Songs().GetSong(0)->FileName, PathBytes(dir.filePath("b.mp3")));

  // Our own file type and name save as before.
  dialogs.ScriptFiles({dir.filePath("again.ofl")}, 0, "ZOLV Orfeola Songs List|*.ofl");
  list.Songs().Modified = true;
  Commands().Command(cmd::SaveListAs);
  EXPECT_EQ(list.Songs().DetectListFile(PathBytes(dir.filePath("again.ofl"))), Version200List);
  EXPECT_EQ(host.fileName, dir.filePath("again.ofl"));
  EXPECT_FALSE(list.Songs().Modified);
  EXPECT_EQ(settings->RecentFiles.front(), PathBytes(dir.filePath("again.ofl")));

  // The dialogs offer the formats.
  EXPECT_TRUE(ListCommands::SaveListRequest().filter.contains("XSPF Playlists|*.xspf"));
  for (const char* pattern : {"*.m3u8", "*.xspf"})
    EXPECT_TRUE(ListCommands::OpenListRequest().filter.contains(pattern)) << pattern;
  EXPECT_EQ(DefaultSuffixOf("M3U Playlists (*.m3u *.m3u8)", "ofl"), "m3u");
  EXPECT_EQ(DefaultSuffixOf("All files (*.*)", "ofl"), "ofl");
}

// The real save dialog: a name typed without an extension takes the one of
// the file type chosen in it, and the choice is kept for the next use.
TEST(SaveListDialog, ATypedNameTakesTheExtensionOfTheChosenFileType) {
  QTemporaryDir dir;
  QtDialogs dialogs(nullptr);
  FileDialogData data;
  data.folder = dir.path();
  const struct {
    const char* type;
    const char* name;
  } cases[] = {
      {"M3U Playlists", "party.m3u"},
      {"XSPF Playlists", "party.xspf"},
      {"PLS Playlists", "party.pls"},
      {"ZOLV Orfeola Songs List", "party.ofl"},
  };
  for (const auto& c : cases) {
    bool answered = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_TRUE(types != nullptr && name != nullptr);
      const int index = types->findText(c.type, Qt::MatchStartsWith);
      ASSERT_GE(index, 0) << c.type;
      types->setCurrentIndex(index);
      emit types->activated(index);
      name->setText("party");
      answered = true;
      QMetaObject::invokeMethod(dialog, "accept");
    });
    const auto chosen = dialogs.SaveFile(data, ListCommands::SaveListRequest());
    ASSERT_TRUE(answered);
    ASSERT_TRUE(chosen.has_value()) << c.type;
    EXPECT_EQ(QFileInfo(*chosen).fileName(), c.name);
    EXPECT_TRUE(data.selectedFilter.startsWith(c.type)) << data.selectedFilter.toStdString();
  }
}

TEST_F(ListCommandsTest, OpenAndNewReplaceTheListAfterThePrompt) {
  Fill({"a"});
  list.Songs().Modified = true;
  const QString own = OwnList("evening.ofl", {"e1", "e2"});
  dialogs.ScriptFiles({own});
  dialogs.ScriptAnswer(MsgBoxAnswer::Cancel);
  Commands().Command(cmd::OpenList);
  EXPECT_EQ(Titles(), Strings{"a"});
  dialogs.ScriptFiles({own});
  dialogs.ScriptAnswer(MsgBoxAnswer::No);
  host.active = true;
  Commands().Command(cmd::OpenList);
  EXPECT_EQ(dialogs.fileRequests.back().title, "Open Songs List");
  EXPECT_EQ(Titles(), (Strings{"e1", "e2"}));
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(host.replaced, 1);
  EXPECT_FALSE(list.Songs().Modified);
  EXPECT_EQ(host.banners.back(), "Songs List successfully loaded!");
  Commands().Command(cmd::NewList);
  EXPECT_EQ(list.SongCount(), 0);
  EXPECT_FALSE(list.Songs().Modified);
  EXPECT_TRUE(host.fileName.isEmpty());
  EXPECT_EQ(
      host.banners,
      (Strings{"Loading Songs List, please standby ...", "Songs List successfully loaded!",
               "Clearing Songs List, please standby ...", "New Songs List successfully created!"}));
}

TEST_F(ListCommandsTest, ADeclinedUnsupportedListClearsTheBannerAndKeepsTheName) {
  host.fileName = "/lists/old.ofl";
  const QString notes = TextFile("notes.txt", {"/m/a.mp3"});
  dialogs.ScriptAnswer(MsgBoxAnswer::No);
  EXPECT_FALSE(Commands().LoadSongsListFile(notes));
  EXPECT_EQ(host.banners.back(), "");
  EXPECT_EQ(host.fileName, "/lists/old.ofl");
}

TEST_F(ListCommandsTest, AReplacingLoadThatFailsPartWayForgetsTheOldName) {
  // A file with one entry more than the list takes: the load stops with the
  // limit message after it emptied the list.
  std::vector<SongsListItem> items(SongsListModel::kMaxSongs + 1,
                                   SongsListItem("t", "/m/t.mp3", 0));
  std::vector<const SongsListItem*> pointers;
  for (const auto& item : items) pointers.push_back(&item);
  const QString big = dir.filePath("big.ofl");
  WriteVersion200List(PathBytes(big), pointers);
  Fill({"a"});
  host.fileName = "/lists/old.ofl";
  EXPECT_THROW(Commands().LoadSongsListFile(big), AppError);
  EXPECT_TRUE(host.fileName.isEmpty());
  EXPECT_EQ(host.replaced, 1);
  // A load refused before it touched the list keeps the name.
  host.fileName = "/lists/old.ofl";
  const QString bad = dir.filePath("bad.ofl");
  QFile file(bad);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("ZOLV Orfeola v1.00 and more");
  file.close();
  dialogs.ScriptAnswer(MsgBoxAnswer::No);  // the partly loaded list is modified
  EXPECT_THROW(Commands().LoadSongsListFile(bad), AppError);
  EXPECT_EQ(host.fileName, "/lists/old.ofl");
}

TEST_F(ListCommandsTest, TheStartupListIsChosenWithTheOpenDialogsBlockAndCleared) {
  const QString own = OwnList("morning.ofl", {"m"});
  dialogs.ScriptFiles({own});
  Commands().Command(cmd::StartupList);
  EXPECT_EQ(dialogs.fileRequests.back().title, "Select Songs List for Startup Play");
  EXPECT_EQ(settings->GetStartupPlayFile(), PathBytes(own));
  EXPECT_EQ(Commands().OpenListDialogData.fileName, own);  // shared with Open
  Commands().Command(cmd::StartupList);                    // set: cleared without a dialog
  EXPECT_EQ(settings->GetStartupPlayFile(), std::nullopt);
  EXPECT_EQ(dialogs.fileRequests.size(), 1u);
}

// --- properties and titles -------------------------------------------------------

TEST_F(ListCommandsTest, PropertiesWorkOnACopyAndTitlesAreEditedInPlace) {
  Fill({"a", "b"});
  list.SetSongSelected(1, true);
  const SongsListItem* entry = list.Songs().GetSong(1);
  host.editor = [](SongsListItem& copy) {
    copy.SetRepeatCount(5);
    return false;  // Cancel
  };
  Commands().Command(cmd::SongProperties);
  EXPECT_EQ(entry->RepeatCount, 0);
  host.editor = [](SongsListItem& copy) {
    copy.SetRepeatCount(5);
    return true;
  };
  Commands().Command(cmd::SongProperties);
  EXPECT_EQ(list.Songs().GetSong(1), entry);
  EXPECT_EQ(entry->RepeatCount, 5);
  Commands().TitleEdited(0, "Renamed");
  EXPECT_EQ(list.Songs().GetSong(0)->Title, "Renamed");
  EXPECT_EQ(list.model()->index(0, 0).data().toString(), "Renamed");
}

// --- names that are not ASCII ------------------------------------------------------

TEST_F(ListCommandsTest, AUtf8NameSurvivesAddSaveLoadAndHandOver) {
  const QString song = Song(QString::fromUtf8("Música/Canción ñ – 1.mp3"));
  dialogs.ScriptFiles({song});
  Commands().Command(cmd::AddSongs);
  ASSERT_EQ(list.SongCount(), 1);
  EXPECT_EQ(list.Songs().GetSong(0)->Title, "Canción ñ – 1");
  EXPECT_EQ(list.model()->index(0, 0).data().toString(), QString::fromUtf8("Canción ñ – 1"));
  const QString saved = dir.filePath(QString::fromUtf8("Listas ñ.ofl"));
  dialogs.ScriptFiles({saved});
  Commands().Command(cmd::SaveListAs);
  EXPECT_EQ(settings->RecentFiles.front(), saved.toUtf8().toStdString());
  list.Songs().ClearSongs();
  list.Songs().Modified = false;
  ASSERT_TRUE(Commands().LoadSongsListFile(saved));
  ASSERT_EQ(list.SongCount(), 1);
  EXPECT_EQ(PathText(list.Songs().GetSong(0)->FileName), song);
  EXPECT_TRUE(QFileInfo::exists(PathText(list.Songs().GetSong(0)->FileName)));
  Commands().OpenFileRequest(HandOverText(CommandLineText({"orfeola", song}), "/"), false);
  Flush();
  ASSERT_EQ(list.SongCount(), 2);
  EXPECT_EQ(PathText(list.Songs().GetSong(1)->FileName), song);
}

}  // namespace
