// The songs list window over its model, offscreen.
#include "list_window.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "app_error.h"
#include "test_support.h"

namespace {

using songs_test::TempDir;
using songs_test::WriteBytes;

class ListWindow : public ::testing::Test {
 protected:
  ListWindow() : list(songs, songs_test::MakeTypeIconStrip()) {}

  void Fill(const std::vector<std::string>& titles) {
    for (const auto& t : titles) songs.AddSong(std::make_unique<SongsListItem>(t, t + ".mp3", 0));
    songs.Modified = false;
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const auto* song : songs.Songs()) titles.push_back(song->Title);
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
  void Show(int width, int height) {
    list.resize(width, height);
    list.show();
    QCoreApplication::processEvents();
    // The batched layout takes a few turns of the event loop.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  }

  SongsListModel songs;
  ofListWindow list;
};

TEST_F(ListWindow, RowsShowTheTypeIconWithMagentaTransparentAndTheTitle) {
  Fill({"Tune", "Other"});
  songs.UpdateSong(SongsListItem("Tune", "/m/tune.MID"), 0);
  songs.UpdateSong(SongsListItem("Other", "/m/other.xyz"), 1);
  EXPECT_EQ(list.model(), &songs);
  EXPECT_EQ(list.viewMode(), QListView::ListMode);
  EXPECT_TRUE(list.isWrapping());
  const QImage midi = list.TypeIcon(MidiSequencer).pixmap(16, 16).toImage();
  EXPECT_EQ(qAlpha(midi.pixel(0, 0)), 0);
  EXPECT_EQ(midi.pixel(8, 8), QColor::fromHsv(0, 255, 200).rgb());
  EXPECT_TRUE(list.TypeIcon(7).isNull());
  // As painted: each row's icon in its own type's colour, then the title.
  Show(300, 100);
  const QImage shot = list.viewport()->grab().toImage();
  const QColor colours[] = {QColor::fromHsv(0, 255, 200), QColor::fromHsv(6 * 50, 255, 200)};
  for (int row = 0; row < 2; ++row) {
    const QRect rect = list.visualRect(songs.index(row));
    int found = 0;
    for (int x = rect.left(); x < rect.left() + 24; ++x)
      found += shot.pixel(x, rect.center().y()) == colours[row].rgb();
    EXPECT_GT(found, 4) << "row " << row;
  }
  // A screen reader reads the rows' titles.
  EXPECT_EQ(list.model()->index(1, 0).data().toString(), "Other");
}

TEST_F(ListWindow, SelectionAndFocusFollowTheirEntriesThroughEveryReordering) {
  Fill({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
  Select({5});
  list.SetFocusedIndex(5);
  EXPECT_EQ(songs.MoveSong(5, 99), 9);
  EXPECT_EQ(Selected(), std::vector<int>{9});
  EXPECT_EQ(list.FocusedIndex(), 9);

  const struct {
    std::initializer_list<int> selected;
    int delta;
    std::vector<int> after;
  } cases[] = {
      {{2, 4}, -1, {1, 3}},
      {{0, 4}, -1, {0, 4}},  // the first row blocks the whole move
      {{7, 8}, +1, {8, 9}},
      {{8, 9}, +1, {8, 9}},
      {{3, 4}, -3, {0, 1}},
      {{3, 4}, -4, {3, 4}},
      {{1}, 0, {1}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},  // all but the first
  };
  for (const auto& c : cases) {
    Select(c.selected);
    std::vector<std::string> moved;
    for (int row : Selected()) moved.push_back(Titles()[static_cast<std::size_t>(row)]);
    list.MoveSelectedSongs(c.delta);
    EXPECT_EQ(Selected(), c.after) << "delta " << c.delta;
    std::vector<std::string> now;
    for (int row : Selected()) now.push_back(Titles()[static_cast<std::size_t>(row)]);
    EXPECT_EQ(now, moved) << "delta " << c.delta;
  }

  Select({0, 3});
  list.SetFocusedIndex(3);
  const std::string focused = Titles()[3];
  const auto selectedTitles = [&] {
    std::vector<std::string> titles;
    for (int row : Selected()) titles.push_back(Titles()[static_cast<std::size_t>(row)]);
    std::sort(titles.begin(), titles.end());
    return titles;
  };
  const std::vector<std::string> chosen = selectedTitles();
  songs.SortSongs(SortByTitle, false);
  EXPECT_EQ(Titles()[static_cast<std::size_t>(list.FocusedIndex())], focused);
  EXPECT_EQ(selectedTitles(), chosen);
  std::srand(1234);
  songs.ShuffleSongs([] { return std::rand(); });
  EXPECT_EQ(Titles()[static_cast<std::size_t>(list.FocusedIndex())], focused);
  EXPECT_EQ(selectedTitles(), chosen);
  // A whole selection stays whole.
  list.SelectAllSongs(true);
  songs.ShuffleSongs([] { return std::rand(); });
  EXPECT_EQ(Selected().size(), 10u);
}

TEST_F(ListWindow, DeleteSelectedSongsRemovesThemInOneStepAndKeepsTheFocus) {
  Fill({"a", "b", "c", "d", "e"});
  Select({1, 3, 4});
  list.SetFocusedIndex(2);
  EXPECT_EQ(list.SelectedIndexes(), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(list.DeleteSelectedSongs(), 3);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(list.FocusedIndex(), 1);  // still "c"
  EXPECT_TRUE(songs.Modified);
  songs.Modified = false;
  EXPECT_EQ(list.DeleteSelectedSongs(), 0);
  EXPECT_FALSE(songs.Modified);

  // Many scattered rows go in one reset; the focus stays on its entry.
  songs.ClearSongs();
  std::vector<std::string> titles;
  for (int i = 0; i < 60; ++i) titles.push_back(std::to_string(i));
  Fill(titles);
  list.SelectAllSongs(false);
  for (int i = 0; i < 60; i += 2) list.SetSongSelected(i, true);
  list.SetFocusedIndex(31);
  EXPECT_EQ(list.DeleteSelectedSongs(), 30);
  EXPECT_EQ(Titles()[static_cast<std::size_t>(list.FocusedIndex())], "31");
  // When the focused entry goes, no row has the focus.
  list.SetSongSelected(0, true);
  list.SetFocusedIndex(0);
  EXPECT_EQ(list.DeleteSelectedSongs(), 1);
  EXPECT_EQ(list.FocusedIndex(), -1);
}

TEST_F(ListWindow, TitlesShowInFullWhateverTheirOrder) {
  const std::string longTitle = "Mozart - Eine kleine Nachtmusik, Allegro";
  Fill({longTitle, "01", "Mo"});
  Show(600, 200);
  const QFontMetrics metrics(list.font());
  for (int row = 0; row < list.SongCount(); ++row) {
    const QRect shown = list.visualRect(songs.index(row));
    EXPECT_GE(shown.width(),
              16 + metrics.horizontalAdvance(QString::fromStdString(songs.GetSong(row)->Title)))
        << songs.GetSong(row)->Title;
  }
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
  list.InvertSelection();
  EXPECT_EQ(Selected().size(), 4u);
  list.SelectAllSongs(false);
  list.SetFocusedIndex(2);
  EXPECT_EQ(list.GetInsertionPoint(), -1);  // focused but not selected
  list.SetSongSelected(2, true);
  EXPECT_EQ(list.GetInsertionPoint(), 2);
  EXPECT_FALSE(list.IsSongSelected(4));
  EXPECT_FALSE(list.IsSongSelected(-1));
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

TEST_F(ListWindow, ADoubleClickOnARowActivatesIt) {
  Fill({"a", "b", "c"});
  Show(300, 100);
  QSignalSpy activated(&list, &ofListWindow::SongActivated);
  const auto doubleClick = [&](QPoint at) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
  };
  doubleClick(list.visualRect(songs.index(2)).center());
  ASSERT_EQ(activated.count(), 1);
  EXPECT_EQ(activated.at(0).at(0).toInt(), 2);
  EXPECT_EQ(Selected(), std::vector<int>{2});
  // Below the last row there is nothing to activate.
  doubleClick(QPoint(290, 95));
  EXPECT_EQ(activated.count(), 1);
}

TEST_F(ListWindow, InPlaceEditReportsATitleOfAtMost50Characters) {
  Fill({"old title"});
  Show(300, 200);
  QSignalSpy edits(&list, &ofListWindow::TitleEdited);
  list.EditTitle(0);
  auto* editor = list.findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "old title");
  EXPECT_EQ(editor->maxLength(), 50);
  editor->setText(QString(60, 'x'));
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();  // the view commits the edit from its event loop
  ASSERT_EQ(edits.count(), 1);
  EXPECT_EQ(edits.at(0).at(0).toInt(), 0);
  EXPECT_EQ(edits.at(0).at(1).value<std::string>(), std::string(50, 'x'));
  EXPECT_EQ(songs.GetSong(0)->Title, "old title");  // stored by the main window, not here
}

TEST_F(ListWindow, ALoadRepaintsOnceAtTheEndAlsoWhenItFails) {
  Show(300, 100);
  TempDir dir;
  std::string text;
  for (int i = 0; i < 3005; ++i) text += "/m/" + std::to_string(i) + ".mp3\n";
  WriteBytes(dir.File("big.m3u"), text);
  std::vector<bool> updatesWhileLoading;
  const auto connection = QObject::connect(&songs, &SongsListModel::rowsInserted, [&] {
    updatesWhileLoading.push_back(list.updatesEnabled());
  });
  EXPECT_THROW(songs.OpenSongsList(dir.File("big.m3u"), false), AppError);
  QObject::disconnect(connection);
  ASSERT_FALSE(updatesWhileLoading.empty());
  EXPECT_EQ(std::count(updatesWhileLoading.begin(), updatesWhileLoading.end(), true), 0);
  EXPECT_TRUE(list.updatesEnabled());
  EXPECT_EQ(list.SongCount(), 3000);
}

}  // namespace
