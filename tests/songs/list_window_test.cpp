// The songs list window, offscreen.
#include "list_window.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "app_error.h"
#include "test_support.h"

namespace {

using platform::MsgBoxAnswer;
using songs_test::ScriptedMessageBoxes;
using songs_test::TempDir;
using songs_test::WriteBytes;

class ListWindow : public ::testing::Test {
 protected:
  ListWindow() : list(songs_test::MakeTypeIconStrip()) {}

  void Fill(const std::vector<std::string>& titles) {
    for (const auto& t : titles) list.AddSong(std::make_unique<SongsListItem>(t, t + ".mp3", 0));
    list.Modified = false;
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const auto* song : list.Songs()) titles.push_back(song->Title);
    return titles;
  }
  std::vector<int> Selected() const {
    std::vector<int> rows;
    for (int i = 0; i < list.SongCount(); ++i) {
      if (list.IsSongSelected(i)) rows.push_back(i);
    }
    return rows;
  }
  void Select(std::initializer_list<int> rows) {
    list.SelectAllSongs(false);
    for (int row : rows) list.SetSongSelected(row, true);
  }

  ofListWindow list;
};

TEST_F(ListWindow, ItemsShowTitleAndTypeIconWithMagentaTransparent) {
  list.AddSong(std::make_unique<SongsListItem>("Tune", "/m/tune.MID"));
  list.AddSong(std::make_unique<SongsListItem>("Other", "/m/other.xyz"));
  EXPECT_EQ(list.item(0)->text(), "Tune");
  const QImage midi = list.item(0)->icon().pixmap(16, 16).toImage();
  const QImage unknown = list.item(1)->icon().pixmap(16, 16).toImage();
  EXPECT_EQ(qAlpha(midi.pixel(0, 0)), 0);
  EXPECT_EQ(midi.pixel(8, 8), QColor::fromHsv(0, 255, 200).rgb());
  EXPECT_EQ(unknown.pixel(8, 8), QColor::fromHsv(6 * 50, 255, 200).rgb());
  EXPECT_EQ(list.viewMode(), QListView::ListMode);
  EXPECT_TRUE(list.isWrapping());
}

TEST_F(ListWindow, AppendAndInsertStopAt3000) {
  for (int i = 0; i < ofListWindow::kMaxSongs; ++i) {
    list.AddSong(std::make_unique<SongsListItem>("s", "s.mp3"));
  }
  list.Modified = false;
  try {
    list.AddSong(std::make_unique<SongsListItem>("extra", "x.mp3"));
    ADD_FAILURE() << "no error";
  } catch (const AppError& error) {
    EXPECT_STREQ(error.Message(), "List items had reached maximum limits!");
  }
  EXPECT_EQ(list.SongCount(), 3000);
  EXPECT_FALSE(list.Modified);
  try {
    list.InsertSong(std::make_unique<SongsListItem>("3001st", "y.mp3"), 5);
    ADD_FAILURE() << "no error";
  } catch (const AppError& error) {
    EXPECT_STREQ(error.Message(), "List items had reached maximum limits!");
  }
  EXPECT_EQ(list.SongCount(), 3000);
  EXPECT_EQ(list.GetSong(5)->Title, "s");
  EXPECT_FALSE(list.Modified);
  list.DeleteSong(0);
  EXPECT_EQ(list.InsertSong(std::make_unique<SongsListItem>("3000th", "y.mp3"), 5), 5);
  EXPECT_EQ(list.SongCount(), 3000);
}

TEST_F(ListWindow, IndexOperationsAndTheModifiedFlag) {
  Fill({"a", "b", "c"});
  EXPECT_EQ(list.GetSong(3), nullptr);
  EXPECT_EQ(list.GetSong(-1), nullptr);
  EXPECT_FALSE(list.DeleteSong(3));
  EXPECT_EQ(list.MoveSong(3, 0), -1);
  EXPECT_FALSE(list.UpdateSong(SongsListItem(), 3));
  EXPECT_FALSE(list.Modified);

  EXPECT_EQ(list.InsertSong(std::make_unique<SongsListItem>("end", "e.mp3"), 99), 3);
  EXPECT_TRUE(list.UpdateSong(SongsListItem("B!", "b.wav", 4), 1));
  EXPECT_EQ(list.item(1)->text(), "B!");
  EXPECT_EQ(*list.GetSong(1), SongsListItem("B!", "b.wav", 4));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "B!", "c", "end"}));

  ofListWindow one(songs_test::MakeTypeIconStrip());
  one.AddSong(std::make_unique<SongsListItem>("only", "o.mp3"));
  one.Modified = false;
  EXPECT_TRUE(one.DeleteSong(0));
  EXPECT_EQ(one.SongCount(), 0);
  EXPECT_TRUE(one.Modified);
}

TEST_F(ListWindow, MovesKeepSelectionAndStopAtTheEnds) {
  Fill({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
  Select({5});
  list.SetFocusedIndex(5);
  EXPECT_EQ(list.MoveSong(5, 99), 9);
  EXPECT_EQ(Titles().back(), "5");
  EXPECT_EQ(Selected(), std::vector<int>{9});
  EXPECT_EQ(list.FocusedIndex(), 9);
  EXPECT_TRUE(list.Modified);

  const struct {
    std::initializer_list<int> selected;
    int delta;
    std::vector<int> after;
  } cases[] = {
      {{2, 4}, -1, {1, 3}}, {{0, 4}, -1, {0, 4}},  // the first item blocks the whole move
      {{7, 8}, +1, {8, 9}}, {{8, 9}, +1, {8, 9}}, {{3, 4}, -3, {0, 1}},
      {{3, 4}, -4, {3, 4}}, {{1}, 0, {1}},
  };
  for (const auto& c : cases) {
    Select(c.selected);
    const std::vector<int> before = Selected();
    std::vector<std::string> moved;
    for (int row : before) moved.push_back(Titles()[row]);
    list.MoveSelectedSongs(c.delta);
    EXPECT_EQ(Selected(), c.after) << "delta " << c.delta;
    std::vector<std::string> now;
    for (int row : Selected()) now.push_back(Titles()[row]);
    EXPECT_EQ(now, moved) << "delta " << c.delta;
  }
}

TEST_F(ListWindow, SortOrdersAndTieBreaks) {
  list.AddSong(std::make_unique<SongsListItem>("beta", "/z/b.wav", 2));
  list.AddSong(std::make_unique<SongsListItem>("Alpha", "/y/a.mid", 2));
  list.AddSong(std::make_unique<SongsListItem>("gamma", "/x/C.mp3", 1));
  list.AddSong(std::make_unique<SongsListItem>("delta", "/x/c.MOD", 2));
  const struct {
    int key;
    bool ascending;
    std::vector<std::string> order;
  } cases[] = {
      {SortByTitle, true, {"Alpha", "beta", "delta", "gamma"}},
      {SortByTitle, false, {"gamma", "delta", "beta", "Alpha"}},
      {SortByRepeatCount, true, {"gamma", "Alpha", "beta", "delta"}},
      {SortByRepeatCount, false, {"delta", "beta", "Alpha", "gamma"}},
      // "/x/C.mp3" and "/x/c.MOD" tie without case; the title breaks it.
      {SortByFileName, true, {"delta", "gamma", "Alpha", "beta"}},
      {SortByFileName, false, {"beta", "Alpha", "gamma", "delta"}},
      {SortByType, true, {"Alpha", "beta", "gamma", "delta"}},
      {SortByType, false, {"delta", "gamma", "beta", "Alpha"}},
      {42, true, {"Alpha", "beta", "delta", "gamma"}},
  };
  for (const auto& c : cases) {
    list.Modified = false;
    list.SortSongs(c.key, c.ascending);
    EXPECT_EQ(Titles(), c.order) << "key " << c.key << " ascending " << c.ascending;
    EXPECT_TRUE(list.Modified);
  }
  EXPECT_EQ(CompareSongs(SongsListItem("abc", "1"), SongsListItem("ABC", "2"), SortByTitle), 0);
  EXPECT_LT(SongsListItemComparator(false).Compare(SongsListItem("b", ""), SongsListItem("a", ""),
                                                   SortByTitle),
            0);
}

TEST_F(ListWindow, SortCollatesWithoutRegardToCase) {
  // The tests run in en_US (test_main.cpp).
  Fill({"zeta",
        "\xC3\x89"
        "clair",
        "Zebra", "\xC3\x81rbol", "apple", "_intro",
        "\xC3\xA9"
        "clair"});
  list.SortSongs(SortByTitle, true);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"_intro", "apple", "\xC3\x81rbol",
                                                "\xC3\x89"
                                                "clair",
                                                "\xC3\xA9"
                                                "clair",
                                                "Zebra", "zeta"}));
  EXPECT_EQ(CompareSongs(SongsListItem("\xC3\xA9"
                                       "clair",
                                       "1"),
                         SongsListItem("\xC3\x89"
                                       "CLAIR",
                                       "2"),
                         SortByTitle),
            0);
  // Collation puts punctuation before digits and letters, where upper-cased
  // byte order puts "[\\]^_`{|}~" after 'Z' and ":;<=>?@" between the digits
  // and the letters.
  const struct {
    const char* first;
    const char* second;
  } asciiPairs[] = {
      {"[Live] Song", "Apple"},
      {"~tilde", "9 Lives"},
      {"@home", "1999"},
      {"{x}", "0"},
      {"Song 10", "Song 2"},  // digits still compare one by one
      {"a b", "ab"},
  };
  for (const auto& pair : asciiPairs) {
    EXPECT_LT(
        CompareSongs(SongsListItem(pair.first, ""), SongsListItem(pair.second, ""), SortByTitle), 0)
        << pair.first << " / " << pair.second;
  }
  EXPECT_LT(CompareSongs(SongsListItem("t", "/m/\xC3\x81rbol.mp3"),
                         SongsListItem("t", "/m/beta.mp3"), SortByFileName),
            0);
}

TEST_F(ListWindow, ReorderingKeepsEachEntryObject) {
  std::vector<std::string> titles;
  for (int i = 0; i < 30; ++i) titles.push_back("song" + std::to_string(i));
  Fill(titles);
  std::map<const SongsListItem*, std::string> before;
  for (int i = 0; i < list.SongCount(); ++i) before[list.GetSong(i)] = list.GetSong(i)->Title;
  const auto sameObjects = [&] {
    std::map<const SongsListItem*, std::string> now;
    for (int i = 0; i < list.SongCount(); ++i) now[list.GetSong(i)] = list.GetSong(i)->Title;
    return now == before;
  };
  std::srand(7);
  list.SelectAllSongs(true);
  list.ShuffleSongs();
  EXPECT_TRUE(sameObjects());
  EXPECT_EQ(Selected().size(), 30u);
  list.SortSongs(SortByTitle, false);
  EXPECT_TRUE(sameObjects());
  list.SetSongSelected(0, false);
  const SongsListItem* first = list.GetSong(0);
  list.MoveSelectedSongs(-1);  // all but the first row move up past it
  EXPECT_TRUE(sameObjects());
  EXPECT_EQ(list.GetSong(29), first);
  EXPECT_EQ(Selected().size(), 29u);
  EXPECT_FALSE(list.IsSongSelected(29));
  EXPECT_EQ(list.MoveSong(29, 0), 0);
  EXPECT_EQ(list.GetSong(0), first);
  EXPECT_TRUE(sameObjects());
}

TEST_F(ListWindow, DeleteSelectedSongsRemovesThemInOneStep) {
  Fill({"a", "b", "c", "d", "e"});
  Select({1, 3, 4});
  EXPECT_EQ(list.SelectedIndexes(), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(list.DeleteSelectedSongs(), 3);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(Selected().empty());
  EXPECT_TRUE(list.Modified);
  list.Modified = false;
  EXPECT_EQ(list.DeleteSelectedSongs(), 0);
  EXPECT_FALSE(list.Modified);
  list.SelectAllSongs(true);
  EXPECT_EQ(list.DeleteSelectedSongs(), 2);
  EXPECT_EQ(list.SongCount(), 0);
}

TEST_F(ListWindow, TitlesShowInFullWhateverTheirOrder) {
  const std::string longTitle = "Mozart - Eine kleine Nachtmusik, Allegro";
  Fill({longTitle, "01", "Mo"});
  list.resize(600, 200);
  list.show();
  QCoreApplication::processEvents();
  const QFontMetrics metrics(list.font());
  for (int row = 0; row < list.SongCount(); ++row) {
    const QRect shown = list.visualItemRect(list.item(row));
    EXPECT_GE(shown.width(), 16 + metrics.horizontalAdvance(list.item(row)->text()))
        << list.GetSong(row)->Title;
  }
}

TEST_F(ListWindow, SortKeepsSelectionWithItsItems) {
  Fill({"c", "a", "b"});
  Select({0});
  list.SetFocusedIndex(0);
  list.SortSongs(SortByTitle, true);
  EXPECT_EQ(Selected(), std::vector<int>{2});
  EXPECT_EQ(list.FocusedIndex(), 2);
}

TEST_F(ListWindow, ShuffleReordersKeepingEntriesAndSelection) {
  std::vector<std::string> titles;
  for (int i = 0; i < 40; ++i) titles.push_back("song" + std::to_string(i));
  Fill(titles);
  Select({3, 17});
  std::srand(1234);
  list.ShuffleSongs();
  EXPECT_TRUE(list.Modified);
  std::vector<std::string> after = Titles();
  EXPECT_NE(after, titles);
  std::vector<std::string> selectedTitles;
  for (int row : Selected()) selectedTitles.push_back(after[row]);
  std::sort(selectedTitles.begin(), selectedTitles.end());
  EXPECT_EQ(selectedTitles, (std::vector<std::string>{"song17", "song3"}));
  std::sort(after.begin(), after.end());
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(after, titles);
  // The same seed gives the same order.
  ofListWindow again(songs_test::MakeTypeIconStrip());
  for (int i = 0; i < 40; ++i) {
    again.AddSong(std::make_unique<SongsListItem>("song" + std::to_string(i), "x"));
  }
  std::srand(1234);
  again.ShuffleSongs();
  for (int i = 0; i < 40; ++i) EXPECT_EQ(again.GetSong(i)->Title, list.GetSong(i)->Title);

  ofListWindow empty(songs_test::MakeTypeIconStrip());
  empty.ShuffleSongs();
  EXPECT_EQ(empty.SongCount(), 0);
}

TEST_F(ListWindow, SelectionOperationsAndInsertionPoint) {
  Fill({"a", "b", "c", "d"});
  Select({1, 2});
  list.InvertSelection();
  EXPECT_EQ(Selected(), (std::vector<int>{0, 3}));
  list.SelectAllSongs(true);
  EXPECT_EQ(Selected().size(), 4u);
  list.SelectAllSongs(false);
  EXPECT_TRUE(Selected().empty());
  list.SetFocusedIndex(2);
  EXPECT_EQ(list.GetInsertionPoint(), -1);  // focused but not selected
  list.SetSongSelected(2, true);
  EXPECT_EQ(list.GetInsertionPoint(), 2);
}

TEST_F(ListWindow, KeysPostCommandsToTheMainWindow) {
  Fill({"a", "b", "c"});
  using Request = ofListWindow::Request;
  QSignalSpy requests(&list, &ofListWindow::RequestPosted);
  list.SelectAllSongs(false);
  QTest::keyClick(&list, Qt::Key_A);
  EXPECT_TRUE(Selected().size() < 3u) << "A alone is the view's own key";
  QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Selected().size(), 3u);
  Select({1});
  list.SetFocusedIndex(1);
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Request request;
  } keys[] = {
      {Qt::Key_Insert, Qt::NoModifier, Request::AddSongs},
      {Qt::Key_Delete, Qt::NoModifier, Request::RemoveSongs},
      {Qt::Key_Return, Qt::AltModifier, Request::SongProperties},
      {Qt::Key_Up, Qt::AltModifier, Request::MoveUp},
      {Qt::Key_Down, Qt::AltModifier, Request::MoveDown},
  };
  for (const auto& k : keys) QTest::keyClick(&list, k.key, k.modifiers);
  EXPECT_EQ(requests.count(), 0) << "requests are posted, not sent";
  QCoreApplication::processEvents();
  ASSERT_EQ(requests.count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(requests.at(i).at(0).value<Request>(), keys[i].request);
  }
  // Alt+arrows leave the focus and the selection for the move command.
  EXPECT_EQ(Selected(), std::vector<int>{1});
  EXPECT_EQ(list.FocusedIndex(), 1);
  EXPECT_EQ(list.SongCount(), 3);  // Delete itself removes nothing
}

TEST_F(ListWindow, InPlaceEditReportsATitleOfAtMost50Characters) {
  Fill({"old title"});
  list.resize(300, 200);
  list.show();
  QSignalSpy edits(&list, &ofListWindow::TitleEdited);
  list.editItem(list.item(0));
  auto* editor = list.findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->maxLength(), 50);
  editor->setText(QString(60, 'x'));
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();  // the view commits the edit from its event loop
  ASSERT_EQ(edits.count(), 1);
  EXPECT_EQ(edits.at(0).at(0).toInt(), 0);
  EXPECT_EQ(edits.at(0).at(1).value<std::string>(), std::string(50, 'x'));
  EXPECT_EQ(list.GetSong(0)->Title, "old title");  // stored by the main window, not here
}

// List files through the window: replace, merge and the question.
class ListWindowFiles : public ListWindow {
 protected:
  std::string SaveOf(const std::vector<std::string>& titles, const std::string& name) {
    ofListWindow other(songs_test::MakeTypeIconStrip());
    for (const auto& t : titles) other.AddSong(std::make_unique<SongsListItem>(t, t + ".wav", 1));
    const std::string path = dir.File(name);
    other.SaveSongsList(path);
    EXPECT_FALSE(other.Modified);
    return path;
  }
  TempDir dir;
};

TEST_F(ListWindowFiles, ReplaceClearsModifiedMergeInsertsAtTheFocusedSelectedItem) {
  const std::string two = SaveOf({"x", "y"}, "two.ofl");
  Fill({"a", "b", "c"});
  list.Modified = true;
  EXPECT_TRUE(list.OpenSongsList(two, false));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"x", "y"}));
  EXPECT_FALSE(list.Modified);

  list.ClearSongs();
  Fill({"a", "b", "c"});
  Select({1});
  list.SetFocusedIndex(1);
  EXPECT_TRUE(list.OpenSongsList(two, true));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "x", "y", "b", "c"}));
  EXPECT_TRUE(list.Modified);

  list.SetFocusedIndex(0);  // focused but not selected: append
  EXPECT_TRUE(list.OpenSongsList(two, true));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "x", "y", "b", "c", "x", "y"}));

  const std::string empty = SaveOf({}, "empty.ofl");
  EXPECT_TRUE(list.OpenSongsList(empty, false));
  EXPECT_EQ(list.SongCount(), 0);
}

TEST_F(ListWindowFiles, FullListEndsALoadAndAMerge) {
  std::string text;
  for (int i = 0; i < 3005; ++i) text += "/m/" + std::to_string(i) + ".mp3\n";
  WriteBytes(dir.File("big.m3u"), text);
  try {
    list.OpenSongsList(dir.File("big.m3u"), false);
    ADD_FAILURE() << "no error";
  } catch (const AppError& error) {
    EXPECT_STREQ(error.Message(), "List items had reached maximum limits!");
  }
  EXPECT_EQ(list.SongCount(), 3000);
  EXPECT_TRUE(list.Modified);
  // A merge at the insertion point stops at the limit too, with the entries
  // inserted so far in place.
  for (int i = 0; i < 10; ++i) list.DeleteSong(0);
  Select({0});
  list.SetFocusedIndex(0);
  try {
    list.OpenSongsList(dir.File("big.m3u"), true);
    ADD_FAILURE() << "no error";
  } catch (const AppError& error) {
    EXPECT_STREQ(error.Message(), "List items had reached maximum limits!");
  }
  EXPECT_EQ(list.SongCount(), 3000);
  EXPECT_EQ(list.GetSong(9)->FileName, "/m/9.mp3");
  EXPECT_EQ(list.GetSong(10)->FileName, "/m/10.mp3");
}

// Playlists as other players and systems write them, beside real files.
TEST_F(ListWindowFiles, RealWorldPlaylistsLoadRowByRow) {
  const std::string d = dir.path();
  std::filesystem::create_directories(d + "/music");
  std::filesystem::create_directories(d + "/M\xC3\xBAsica");
  WriteBytes(d + "/music/one.mp3", "");
  WriteBytes(d + "/M\xC3\xBAsica/Canci\xC3\xB3n \xC3\xB1 \xE2\x80\x93 1.mp3", "");
  struct Row {
    std::string title;
    std::string fileName;
  };
  const struct {
    const char* name;
    std::string content;
    std::vector<Row> rows;
  } cases[] = {
      {"extended.m3u",
       "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:123,Artist - Song\r\nmusic/one.mp3\r\n"
       "#EXTINF:-1 tvg-name=\"a,b\",Radio One\r\nhttp://radio.example.com:8000/live?x=1\r\n"
       "\r\n",
       {{"Artist - Song", d + "/music/one.mp3"},
        {"Radio One", "http://radio.example.com:8000/live?x=1"}}},
      {"utf8.m3u8",
       "M\xC3\xBAsica/Canci\xC3\xB3n \xC3\xB1 \xE2\x80\x93 1.mp3  \n"
       "./music/one.mp3\n"
       "file:///srv/x/A%20B%C3%A9.mp3\n"
       "file://localhost/m/c.wav\r\n"
       "https://user:secret@example.org/a%20b/\n"
       "/music/AC\\DC - Back in Black.mp3\n",
       {{"Canci\xC3\xB3n \xC3\xB1 \xE2\x80\x93 1",
         d + "/M\xC3\xBAsica/Canci\xC3\xB3n \xC3\xB1 \xE2\x80\x93 1.mp3"},
        {"one", d + "/music/one.mp3"},
        {"A B\xC3\xA9", "/srv/x/A B\xC3\xA9.mp3"},
        {"c", "/m/c.wav"},
        {"a b", "https://user:secret@example.org/a%20b/"},
        {"AC\\DC - Back in Black", "/music/AC\\DC - Back in Black.mp3"}}},
      {"titles.pls",
       "\xEF\xBB\xBF[playlist]\r\nFile1=music\\one.mp3\r\nTitle1=First Song\r\n"
       "File2=../elsewhere/two.mp3\r\nLength2=-1\r\nNumberOfEntries=2\r\nVersion=2\r\n",
       {{"First Song", d + "/music/one.mp3"}, {"two", d + "/../elsewhere/two.mp3"}}},
      {"windows.m3u",
       "C:\\Music\\Old Song.mp3\r\nmusic\\one.mp3\r\nsub\\missing.mp3\r\n"
       "\\music\\one.mp3\r\n",
       {{"Old Song", "C:\\Music\\Old Song.mp3"},
        {"one", d + "/music/one.mp3"},
        {"missing", d + "/sub\\missing.mp3"},
        {"one", d + "/\\music\\one.mp3"}}},
      // Code page 1252 where a line is not UTF-8; a UTF-8 line beside it
      // stays as it is.
      {"cp1252.m3u",
       "#EXTINF:10,Caf\xE9 \x96 \x93Live\x94\r\nC:\\M\xFAsica\\Caf\xE9.mp3\r\n"
       "M\xC3\xBAsica/Canci\xC3\xB3n \xC3\xB1 \xE2\x80\x93 1.mp3\r\n"
       "http://example.com/radio/stream.mp3?id=5\r\n",
       {{"Caf\xC3\xA9 \xE2\x80\x93 \xE2\x80\x9CLive\xE2\x80\x9D",
         "C:\\M\xC3\xBAsica\\Caf\xC3\xA9.mp3"},
        {"Canci\xC3\xB3n \xC3\xB1 \xE2\x80\x93 1",
         d + "/M\xC3\xBAsica/Canci\xC3\xB3n \xC3\xB1 \xE2\x80\x93 1.mp3"},
        {"stream", "http://example.com/radio/stream.mp3?id=5"}}},
      // XSPF as players write it: file URIs, relative references, URLs,
      // entities, CDATA, comments, extensions and a namespace prefix.
      {"mix.xspf",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<!-- <track><location>/not/this.mp3</location></track> -->\n"
       "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
       "  <title>Playlist title, not a song</title>\n"
       "  <trackList>\n"
       "    <track><location>file:///srv/x/A%20B%C3%A9.mp3</location>"
       "<title>Tom &amp; Jerry &#x2013; &#8220;1&#8221;</title></track>\n"
       "    <track>\n      <title><![CDATA[<Raw> & ready]]></title>\n"
       "      <location>\n        M%C3%BAsica/Canci%C3%B3n%20%C3%B1%20%E2%80%93%201.mp3\n"
       "      </location>\n"
       "      <location>file:///second/location.mp3</location>\n"
       "      <extension application=\"http://example.com\"><title>no</title></extension>\n"
       "    </track>\n"
       "    <track><title>No location</title></track>\n"
       "    <track><location>http://example.com/live/stream.ogg</location></track>\n"
       "  </trackList>\n</playlist>\n",
       {{"Tom & Jerry \xE2\x80\x93 \xE2\x80\x9C"
         "1\xE2\x80\x9D",
         "/srv/x/A B\xC3\xA9.mp3"},
        {"<Raw> & ready", d + "/M\xC3\xBAsica/Canci\xC3\xB3n \xC3\xB1 \xE2\x80\x93 1.mp3"},
        {"stream", "http://example.com/live/stream.ogg"}}},
      {"prefixed.xml",
       "<x:playlist xmlns:x=\"http://xspf.org/ns/0/\" version=\"1\"><x:trackList>"
       "<x:track><x:location>/music/one.mp3</x:location></x:track>"
       "</x:trackList></x:playlist>",
       {{"one", "/music/one.mp3"}}},
  };
  for (const auto& c : cases) {
    WriteBytes(dir.File(c.name), c.content);
    ASSERT_TRUE(list.OpenSongsList(dir.File(c.name), false)) << c.name;
    ASSERT_EQ(list.SongCount(), static_cast<int>(c.rows.size())) << c.name;
    for (int row = 0; row < list.SongCount(); ++row) {
      const auto& expected = c.rows[static_cast<std::size_t>(row)];
      EXPECT_EQ(list.GetSong(row)->Title, expected.title) << c.name << " row " << row;
      EXPECT_EQ(list.GetSong(row)->FileName, expected.fileName) << c.name << " row " << row;
      EXPECT_EQ(list.item(row)->text(), QString::fromUtf8(expected.title)) << c.name;
    }
  }
  // A stream is of unknown type and no file; a resolved entry is found.
  list.OpenSongsList(dir.File("extended.m3u"), false);
  EXPECT_TRUE(list.GetSong(0)->SongFileExists());
  EXPECT_EQ(list.GetSong(1)->GetSongType(), UnknownType);
  EXPECT_FALSE(list.GetSong(1)->SongFileExists());
}

TEST_F(ListWindowFiles, UnsupportedListAsksAndOpensOnlyOnYes) {
  WriteBytes(dir.File("songs.txt"), "/music/one.mp3\n/music/two.mid\n");
  Fill({"keep"});
  {
    ScriptedMessageBoxes boxes(MsgBoxAnswer::No);
    EXPECT_FALSE(list.OpenSongsList(dir.File("songs.txt"), false));
    ASSERT_EQ(boxes.Requests().size(), 1u);
    const auto& asked = boxes.Requests()[0];
    EXPECT_EQ(asked.caption, "ZOLV Orfeola");
    EXPECT_EQ(
        asked.text,
        "songs is a Songs List which is not supported by ZOLV Orfeola!\n\nAttempt to open it?");
    EXPECT_EQ(asked.buttons, platform::MsgBoxButtons::YesNo);
    EXPECT_EQ(asked.icon, platform::MsgBoxIcon::Question);
  }
  EXPECT_EQ(Titles(), std::vector<std::string>{"keep"});
  EXPECT_FALSE(list.Modified);
  ScriptedMessageBoxes yes(MsgBoxAnswer::Yes);
  EXPECT_TRUE(list.OpenSongsList(dir.File("songs.txt"), false));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(list.GetSong(1)->GetSongType(), MidiSequencer);
}

TEST_F(ListWindowFiles, FailuresRaiseTheirMessagesAndKeepTheList) {
  Fill({"keep"});
  auto messageOf = [&](const std::function<void()>& action) -> std::string {
    try {
      action();
    } catch (const AppError& error) {
      return error.Message();
    }
    return "<no error>";
  };
  EXPECT_EQ(messageOf([&] { list.OpenSongsList(dir.File("Missing List.ofl"), false); }),
            "Unable to open Missing List!");
  WriteBytes(dir.File("bad.ofl"), "ZOLV Orfeola v1.00 trailing\nx\n");
  EXPECT_EQ(messageOf([&] { list.OpenSongsList(dir.File("bad.ofl"), false); }),
            "bad is not a ZOLV Orfeola version 1.00 Songs List File!");
  EXPECT_EQ(Titles(), std::vector<std::string>{"keep"});
  EXPECT_FALSE(list.Modified);

  // A folder that cannot hold the file: here a plain file stands in its way.
  WriteBytes(dir.File("not-a-folder"), "");
  list.Modified = true;
  EXPECT_EQ(messageOf([&] { list.SaveSongsList(dir.File("not-a-folder/Saved.ofl")); }),
            "Unable to save Saved!");
  EXPECT_TRUE(list.Modified);
  EXPECT_EQ(Titles(), std::vector<std::string>{"keep"});
}

}  // namespace
