// The songs list model on its own, without a view.
#include "songs_list_model.h"

#include <gtest/gtest.h>

#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "app_error.h"
#include "list_order.h"
#include "test_support.h"

namespace {

using platform::MsgBoxAnswer;
using songs_test::MessageOf;
using songs_test::ScriptedMessageBoxes;
using songs_test::TempDir;
using songs_test::WriteBytes;

class SongsListModelTest : public ::testing::Test {
 protected:
  void Fill(const std::vector<std::string>& titles) {
    for (const auto& t : titles) list.AddSong(std::make_unique<SongsListItem>(t, t + ".mp3", 0));
    list.Modified = false;
  }
  void FillNumbered(int count) {
    std::vector<std::string> titles;
    for (int i = 0; i < count; ++i) titles.push_back(std::to_string(i));
    Fill(titles);
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const auto* song : list.Songs()) titles.push_back(song->Title);
    return titles;
  }

  SongsListModel list;
};

// The first and last row of each signal of kind in spy.
std::vector<std::pair<int, int>> Rows(const QSignalSpy& spy) {
  std::vector<std::pair<int, int>> rows;
  for (const QList<QVariant>& args : spy) rows.emplace_back(args.at(1).toInt(), args.at(2).toInt());
  return rows;
}

// How many rows the insertions told of spy added.
int InsertedRows(const QSignalSpy& spy) {
  int rows = 0;
  for (const auto& [first, last] : Rows(spy)) rows += last - first + 1;
  return rows;
}

TEST_F(SongsListModelTest, RowsShowTheTitleAndCarryTheType) {
  list.AddSong(std::make_unique<SongsListItem>("Caf\xC3\xA9", "/m/tune.MID"));
  list.AddSong(std::make_unique<SongsListItem>("Other", "/m/other.xyz"));
  EXPECT_EQ(list.rowCount(), 2);
  EXPECT_EQ(list.rowCount(list.index(0)), 0);  // a flat list
  EXPECT_EQ(list.data(list.index(0)).toString(), QString::fromUtf8("Caf\xC3\xA9"));
  EXPECT_EQ(list.data(list.index(0), SongsListModel::TypeRole).toInt(), MidiSequencer);
  EXPECT_EQ(list.data(list.index(1), SongsListModel::TypeRole).toInt(), UnknownType);
  EXPECT_FALSE(list.data(list.index(2)).isValid());
  EXPECT_TRUE(list.flags(list.index(0)) & Qt::ItemIsEditable);
  EXPECT_TRUE(list.flags(list.index(0)) & Qt::ItemIsSelectable);
  // An update shows at once, with its new type.
  list.UpdateSong(SongsListItem("Wave", "/m/w.wav", 3), 0);
  EXPECT_EQ(list.data(list.index(0)).toString(), "Wave");
  EXPECT_EQ(list.data(list.index(0), SongsListModel::TypeRole).toInt(), WaveAudio);
}

TEST_F(SongsListModelTest, AppendAndInsertStopAt3000) {
  for (int i = 0; i < SongsListModel::kMaxSongs; ++i) {
    list.AddSong(std::make_unique<SongsListItem>("s", "s.mp3"));
  }
  list.Modified = false;
  QSignalSpy inserted(&list, &SongsListModel::rowsInserted);
  EXPECT_EQ(MessageOf([&] { list.AddSong(std::make_unique<SongsListItem>("extra", "x.mp3")); }),
            "List items had reached maximum limits!");
  EXPECT_EQ(MessageOf([&] { list.InsertSong(std::make_unique<SongsListItem>("y", "y.mp3"), 5); }),
            "List items had reached maximum limits!");
  EXPECT_EQ(list.SongCount(), 3000);
  EXPECT_EQ(list.GetSong(5)->Title, "s");
  EXPECT_FALSE(list.Modified);
  EXPECT_EQ(inserted.count(), 0);
  list.DeleteSong(0);
  EXPECT_EQ(list.InsertSong(std::make_unique<SongsListItem>("3000th", "y.mp3"), 5), 5);
  EXPECT_EQ(list.SongCount(), 3000);
  EXPECT_EQ(Rows(inserted), (std::vector<std::pair<int, int>>{{5, 5}}));
}

TEST_F(SongsListModelTest, EachChangeSetsModifiedAndTellsItsRows) {
  Fill({"a", "b", "c"});
  QSignalSpy inserted(&list, &SongsListModel::rowsInserted);
  QSignalSpy removed(&list, &SongsListModel::rowsRemoved);
  QSignalSpy moved(&list, &SongsListModel::rowsMoved);
  QSignalSpy changed(&list, &SongsListModel::dataChanged);
  QSignalSpy resets(&list, &SongsListModel::modelReset);
  QSignalSpy listChanged(&list, &SongsListModel::ListChanged);

  // Out of range: nothing changes and nothing is told.
  EXPECT_EQ(list.GetSong(3), nullptr);
  EXPECT_EQ(list.GetSong(-1), nullptr);
  EXPECT_FALSE(list.DeleteSong(3));
  EXPECT_EQ(list.MoveSong(3, 0), -1);
  EXPECT_EQ(list.MoveSong(-1, 0), -1);
  EXPECT_FALSE(list.UpdateSong(SongsListItem(), 3));
  EXPECT_EQ(list.DeleteSongs({7, -2}), 0);
  EXPECT_FALSE(list.Modified);
  EXPECT_EQ(listChanged.count(), 0);

  EXPECT_EQ(list.InsertSong(std::make_unique<SongsListItem>("end", "e.mp3"), 99), 3);
  EXPECT_EQ(list.InsertSong(std::make_unique<SongsListItem>("front", "f.mp3"), -4), 0);
  EXPECT_EQ(Rows(inserted), (std::vector<std::pair<int, int>>{{3, 3}, {0, 0}}));
  EXPECT_TRUE(list.Modified);
  list.Modified = false;
  EXPECT_TRUE(list.UpdateSong(SongsListItem("B!", "b.wav", 4), 2));
  EXPECT_TRUE(list.Modified);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 2);
  EXPECT_EQ(*list.GetSong(2), SongsListItem("B!", "b.wav", 4));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"front", "a", "B!", "c", "end"}));

  list.Modified = false;
  EXPECT_TRUE(list.DeleteSong(4));
  EXPECT_TRUE(list.Modified);
  EXPECT_EQ(Rows(removed), (std::vector<std::pair<int, int>>{{4, 4}}));

  // MoveSong (1, 99) moves to the last row; a move tells the rows before it.
  list.Modified = false;
  EXPECT_EQ(list.MoveSong(1, 99), 3);
  EXPECT_EQ(list.MoveSong(3, 0), 0);
  EXPECT_TRUE(list.Modified);
  ASSERT_EQ(moved.count(), 2);
  const auto move = [&](int i) {
    const QList<QVariant>& args = moved.at(i);
    return std::vector<int>{args.at(1).toInt(), args.at(2).toInt(), args.at(4).toInt()};
  };
  EXPECT_EQ(move(0), (std::vector<int>{1, 1, 4}));  // in front of the old row 4: at the end
  EXPECT_EQ(move(1), (std::vector<int>{3, 3, 0}));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "front", "B!", "c"}));

  EXPECT_EQ(listChanged.count(), 6);
  EXPECT_TRUE(list.ClearSongs());
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(list.SongCount(), 0);
  EXPECT_EQ(listChanged.count(), 7);

  // Deleting the last entry of a one-entry list leaves it empty and modified.
  Fill({"only"});
  EXPECT_TRUE(list.DeleteSong(0));
  EXPECT_EQ(list.SongCount(), 0);
  EXPECT_TRUE(list.Modified);
}

TEST_F(SongsListModelTest, DeletingRowsRemovesEachRunOnceOrResetsForMany) {
  FillNumbered(10);
  QSignalSpy removed(&list, &SongsListModel::rowsRemoved);
  QSignalSpy resets(&list, &SongsListModel::modelReset);
  EXPECT_EQ(list.DeleteSongs({8, 1, 2, 9, 2, 40, 5}), 5);
  // From the last run to the first, so that each run's rows are still right.
  EXPECT_EQ(Rows(removed), (std::vector<std::pair<int, int>>{{8, 9}, {5, 5}, {1, 2}}));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"0", "3", "4", "6", "7"}));
  EXPECT_TRUE(list.Modified);
  EXPECT_EQ(resets.count(), 0);

  list.ClearSongs();
  FillNumbered(100);
  removed.clear();
  resets.clear();
  std::vector<int> even;
  for (int i = 0; i < 100; i += 2) even.push_back(i);
  EXPECT_EQ(list.DeleteSongs(even), 50);
  EXPECT_EQ(removed.count(), 0);
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(list.SongCount(), 50);
  EXPECT_EQ(list.GetSong(0)->Title, "1");
  EXPECT_EQ(list.GetSong(49)->Title, "99");
}

TEST_F(SongsListModelTest, BlocksMoveTogetherAndStopAtTheEnds) {
  const struct {
    std::vector<int> rows;
    int delta;
    std::string after;  // the titles of ten rows "0".."9"
    bool moved;
  } cases[] = {
      {{2, 4}, -1, "0214356789", true},
      {{0, 4}, -1, "0123456789", false},  // the first row blocks the whole move
      {{7, 8}, +1, "0123456978", true},
      {{8, 9}, +1, "0123456789", false},
      {{3, 4}, -3, "3401256789", true},
      {{3, 4}, -4, "0123456789", false},
      {{1}, 0, "0123456789", false},
      {{}, 1, "0123456789", false},
  };
  for (const auto& c : cases) {
    list.ClearSongs();
    FillNumbered(10);
    QSignalSpy layouts(&list, &SongsListModel::layoutChanged);
    EXPECT_EQ(list.MoveSongs(c.rows, c.delta), c.moved) << c.after;
    std::string titles;
    for (const auto& t : Titles()) titles += t;
    EXPECT_EQ(titles, c.after);
    EXPECT_EQ(list.Modified, c.moved) << c.after;
    EXPECT_EQ(layouts.count(), c.moved ? 1 : 0) << c.after;
  }
}

TEST_F(SongsListModelTest, SortOrdersAndTieBreaks) {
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

TEST_F(SongsListModelTest, SortCollatesWithoutRegardToCase) {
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

TEST_F(SongsListModelTest, ReorderingsCarryEntriesAndPersistentIndexesAlong) {
  FillNumbered(40);
  std::map<const SongsListItem*, std::string> before;
  std::vector<QPersistentModelIndex> held;
  for (int i = 0; i < list.SongCount(); ++i) {
    before[list.GetSong(i)] = list.GetSong(i)->Title;
    held.emplace_back(list.index(i));
  }
  const auto sameObjects = [&] {
    std::map<const SongsListItem*, std::string> now;
    for (int i = 0; i < list.SongCount(); ++i) now[list.GetSong(i)] = list.GetSong(i)->Title;
    return now == before;
  };
  // Each persistent index still names the entry it named.
  const auto indexesFollow = [&] {
    for (int i = 0; i < static_cast<int>(held.size()); ++i) {
      if (list.GetSong(held[static_cast<std::size_t>(i)].row())->Title != std::to_string(i))
        return false;
    }
    return true;
  };
  std::mt19937 generator(1234);
  list.ShuffleSongs([&] { return static_cast<int>(generator() >> 1); });
  EXPECT_TRUE(sameObjects());
  EXPECT_TRUE(indexesFollow());
  EXPECT_NE(Titles()[0] + Titles()[1] + Titles()[2], "012");
  list.SortSongs(SortByTitle, false);
  EXPECT_TRUE(sameObjects());
  EXPECT_TRUE(indexesFollow());
  EXPECT_TRUE(list.MoveSongs({1, 2, 3}, -1));
  EXPECT_TRUE(sameObjects());
  EXPECT_TRUE(indexesFollow());
  EXPECT_EQ(list.MoveSong(0, 39), 39);
  EXPECT_TRUE(indexesFollow());
}

TEST_F(SongsListModelTest, ShuffleMovesEachRowToTheGeneratorsDraw) {
  FillNumbered(40);
  // The same draws on plain rows give the order the list must take.
  std::vector<int> expected(40);
  for (int i = 0; i < 40; ++i) expected[static_cast<std::size_t>(i)] = i;
  std::mt19937 reference(99);
  ShuffleRows(expected, [&] { return static_cast<int>(reference() >> 1); });
  std::mt19937 generator(99);
  QSignalSpy layouts(&list, &SongsListModel::layoutChanged);
  list.ShuffleSongs([&] { return static_cast<int>(generator() >> 1); });
  std::vector<int> order;
  for (const auto& t : Titles()) order.push_back(std::stoi(t));
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(list.Modified);
  EXPECT_EQ(layouts.count(), 1);  // one layout change, not one move per row
  // The program's generator: the same seed gives the same order.
  SongsListModel copy;
  for (const auto& t : Titles()) copy.AddSong(std::make_unique<SongsListItem>(t, "x"));
  std::srand(7);
  list.ShuffleSongs([] { return std::rand(); });
  std::srand(7);
  copy.ShuffleSongs([] { return std::rand(); });
  for (int i = 0; i < 40; ++i) EXPECT_EQ(copy.GetSong(i)->Title, list.GetSong(i)->Title);

  SongsListModel empty;
  empty.ShuffleSongs([] { return std::rand(); });
  EXPECT_EQ(empty.SongCount(), 0);
  EXPECT_FALSE(empty.Modified);
}

// List files through the model: replace, merge and the question.
class SongsListModelFiles : public SongsListModelTest {
 protected:
  std::string SaveOf(const std::vector<std::string>& titles, const std::string& name) {
    SongsListModel other;
    for (const auto& t : titles) other.AddSong(std::make_unique<SongsListItem>(t, t + ".wav", 1));
    const std::string path = dir.File(name);
    other.SaveSongsList(path);
    EXPECT_FALSE(other.Modified);
    return path;
  }
  TempDir dir;
};

TEST_F(SongsListModelFiles, SavedListsLoadBackReplacingOrMerging) {
  const std::string two = SaveOf({"x", "y"}, "two.ofl");
  Fill({"a", "b", "c"});
  list.Modified = true;
  QSignalSpy started(&list, &SongsListModel::LoadStarted);
  QSignalSpy ended(&list, &SongsListModel::LoadEnded);
  EXPECT_TRUE(list.OpenSongsList(two, false));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(*list.GetSong(1), SongsListItem("y", "y.wav", 1));
  EXPECT_FALSE(list.Modified);

  list.ClearSongs();
  Fill({"a", "b", "c"});
  QSignalSpy inserted(&list, &SongsListModel::rowsInserted);
  EXPECT_TRUE(list.OpenSongsList(two, true, 1));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "x", "y", "b", "c"}));
  EXPECT_TRUE(list.Modified);
  EXPECT_EQ(InsertedRows(inserted), 2);
  EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);
  EXPECT_TRUE(list.OpenSongsList(two, true));  // no insertion point: appended
  EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "x", "y", "b", "c", "x", "y"}));
  EXPECT_EQ(started.count(), 3);
  EXPECT_EQ(ended.count(), 3);

  const std::string empty = SaveOf({}, "empty.ofl");
  EXPECT_TRUE(list.OpenSongsList(empty, false));
  EXPECT_EQ(list.SongCount(), 0);

  // Exported playlists leave Modified alone and read back.
  Fill({"p", "q"});
  list.Modified = true;
  list.ExportSongsList(dir.File("out.m3u"), ListFileFormat::M3u);
  EXPECT_TRUE(list.Modified);
  SongsListModel back;
  EXPECT_TRUE(back.OpenSongsList(dir.File("out.m3u"), false));
  EXPECT_EQ(back.SongCount(), 2);
  EXPECT_EQ(back.GetSong(1)->Title, "q");
}

TEST_F(SongsListModelFiles, FullListEndsALoadAndAMergeKeepingWhatWasRead) {
  std::string text;
  for (int i = 0; i < 3005; ++i) text += "/m/" + std::to_string(i) + ".mp3\n";
  WriteBytes(dir.File("big.m3u"), text);
  QSignalSpy inserted(&list, &SongsListModel::rowsInserted);
  QSignalSpy ended(&list, &SongsListModel::LoadEnded);
  EXPECT_EQ(MessageOf([&] { list.OpenSongsList(dir.File("big.m3u"), false); }),
            "List items had reached maximum limits!");
  EXPECT_EQ(list.SongCount(), 3000);
  EXPECT_EQ(list.GetSong(2999)->FileName, "/m/2999.mp3");
  EXPECT_TRUE(list.Modified);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_EQ(InsertedRows(inserted), 3000);
  // A merge at the insertion point stops at the limit too, with the entries
  // inserted so far in place.
  for (int i = 0; i < 10; ++i) list.DeleteSong(0);
  EXPECT_EQ(MessageOf([&] { list.OpenSongsList(dir.File("big.m3u"), true, 0); }),
            "List items had reached maximum limits!");
  EXPECT_EQ(list.SongCount(), 3000);
  EXPECT_EQ(list.GetSong(9)->FileName, "/m/9.mp3");
  EXPECT_EQ(list.GetSong(10)->FileName, "/m/10.mp3");
  EXPECT_EQ(ended.count(), 2);
}

TEST_F(SongsListModelFiles, RealWorldPlaylistsLoadRowByRow) {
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
      EXPECT_EQ(list.data(list.index(row)).toString(), QString::fromUtf8(expected.title)) << c.name;
    }
  }
  // A stream is of unknown type and no file; a resolved entry is found.
  list.OpenSongsList(dir.File("extended.m3u"), false);
  EXPECT_TRUE(list.GetSong(0)->SongFileExists());
  EXPECT_EQ(list.GetSong(1)->GetSongType(), UnknownType);
  EXPECT_FALSE(list.GetSong(1)->SongFileExists());
}

TEST_F(SongsListModelFiles, UnsupportedListAsksAndOpensOnlyOnYes) {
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

TEST_F(SongsListModelFiles, FailuresRaiseTheirMessagesAndKeepTheList) {
  Fill({"keep"});
  EXPECT_EQ(MessageOf([&] { list.OpenSongsList(dir.File("Missing List.ofl"), false); }),
            "Unable to open Missing List!");
  WriteBytes(dir.File("bad.ofl"), "ZOLV Orfeola v1.00 trailing\nx\n");
  EXPECT_EQ(MessageOf([&] { list.OpenSongsList(dir.File("bad.ofl"), false); }),
            "bad is not a ZOLV Orfeola version 1.00 Songs List File!");
  EXPECT_EQ(Titles(), std::vector<std::string>{"keep"});
  EXPECT_FALSE(list.Modified);

  // A folder that cannot hold the file: here a plain file stands in its way.
  WriteBytes(dir.File("not-a-folder"), "");
  list.Modified = true;
  EXPECT_EQ(MessageOf([&] { list.SaveSongsList(dir.File("not-a-folder/Saved.ofl")); }),
            "Unable to save Saved!");
  EXPECT_TRUE(list.Modified);
  EXPECT_EQ(Titles(), std::vector<std::string>{"keep"});
}

}  // namespace
