#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "app_fixture.h"
#include "banner_message_window.h"
#include "buttons.h"
#include "check_boxes.h"
#include "command.h"
#include "command_ids.h"
#include "list_commands.h"
#include "list_window.h"
#include "main_wndw.h"
#include "msgbox.h"
#include "of_app.h"
#include "play_controller.h"
#include "resources.h"
#include "settings.h"
#include "ticker_tape_window.h"
#include "timer_window.h"

namespace {

class MainWndwTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettingsFolder();
    settings = std::make_unique<ofSettings>(9);
  }
  MainWndw& Window() {
    if (!window) {
      window = std::make_unique<MainWndw>(nullptr, "ZOLV Orfeola", BuiltResources(), *settings,
                                          false, QString());
      recorder = std::make_unique<CommandRecorder>(window.get());
      window->show();
      QCoreApplication::sendPostedEvents();
      // Set-up selects the play order through its group, which reports the
      // selection as the radio button's command.
      const int order = settings->PlaySettings;
      EXPECT_EQ(recorder->ids, std::vector<int>{order == 0 ? 1022 : order == 1 ? 1023 : 1024});
      recorder->ids.clear();
    }
    return *window;
  }
  QRect Screen() const { return QGuiApplication::primaryScreen()->geometry(); }
  void Flush() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  std::unique_ptr<ofSettings> settings;
  std::unique_ptr<MainWndw> window;
  std::unique_ptr<CommandRecorder> recorder;
};

struct Place {
  int id;
  QRect rect;
  QPoint skin;  // where its first image starts; (-1, -1) for none
};

// The layout of the main window's controls.
const Place kPlaces[] = {
    {1001, {157, 195, 51, 51}, {351, 151}}, {1002, {70, 200, 43, 43}, {403, 151}},
    {1003, {240, 200, 43, 43}, {447, 151}}, {1004, {311, 143, 32, 32}, {590, 151}},
    {1005, {12, 143, 32, 32}, {557, 151}},  {1006, {311, 92, 32, 32}, {524, 151}},
    {1007, {12, 92, 32, 32}, {491, 151}},   {1009, {12, 363, 32, 32}, {524, 250}},
    {1010, {47, 363, 32, 32}, {557, 250}},  {1011, {90, 363, 32, 32}, {590, 250}},
    {1012, {125, 363, 32, 32}, {623, 250}}, {1013, {237, 363, 32, 32}, {656, 250}},
    {1014, {272, 363, 32, 32}, {491, 250}}, {1016, {307, 363, 32, 32}, {623, 151}},
    {1017, {12, 225, 18, 18}, {403, 283}},  {1018, {304, 9, 18, 18}, {441, 283}},
    {1019, {324, 9, 18, 18}, {460, 283}},   {1021, {188, 138, 25, 24}, {1, 257}},
    {1022, {224, 138, 13, 24}, {27, 282}},  {1023, {243, 138, 21, 24}, {41, 282}},
    {1024, {270, 138, 21, 24}, {63, 282}},  {1020, {12, 273, 325, 87}, {-1, -1}},
};

TEST_F(MainWndwTest, EveryControlSitsAtItsPlaceAndShowsItsSkinImage) {
  MainWndw& w = Window();
  const QImage skin = w.Skin().toImage();
  for (const Place& place : kPlaces) {
    QWidget* control = w.Control(place.id);
    ASSERT_NE(control, nullptr) << place.id;
    EXPECT_EQ(control->geometry(), place.rect) << place.id;
    if (place.skin.x() < 0) continue;
    // Repeat is on and sequential order selected at creation (image 1);
    // the other two order buttons are off (image 2, given above).
    const QPoint origin = place.id == 1022 ? QPoint(27, 257) : place.skin;
    EXPECT_EQ(control->grab().toImage().convertToFormat(QImage::Format_RGB32),
              skin.copy(QRect(origin, place.rect.size())).convertToFormat(QImage::Format_RGB32))
        << place.id;
  }
  EXPECT_EQ(w.Ticker()->geometry(), QRect(52, 82, 245, 45));
  EXPECT_EQ(w.TimeDisplay()->geometry(), QRect(58, 138, 123, 27));
  EXPECT_EQ(w.Banner()->geometry(), QRect(58, 165, 232, 14));
  EXPECT_EQ(w.Control(1001)->toolTip(), BuiltResources().String(1001));
  EXPECT_EQ(w.property(MainWndw::kInstanceProperty).toInt(), 1);
  EXPECT_TRUE(w.Banner()->HasLine());  // the greeting
}

TEST_F(MainWndwTest, PaintsTheFaceAndWhenExpandedTheStrip) {
  MainWndw& w = Window();
  const QImage skin = w.Skin().toImage();
  // Bare places of the face and of the strip, away from every child.
  const QPoint face[] = {{2, 2}, {200, 70}, {150, 186}, {346, 250}, {3, 130}};
  QImage shot = w.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(350, 256));
  for (QPoint p : face) EXPECT_EQ(shot.pixel(p), skin.pixel(p)) << p.x() << "," << p.y();

  w.ExpandOrCollapse();
  shot = w.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(350, 399));
  const QPoint strip[] = {{200, 251}, {5, 398}, {200, 390}, {346, 300}};
  for (QPoint p : strip)
    EXPECT_EQ(shot.pixel(p), skin.pixel(p.x() + 351, p.y() - 249)) << p.x() << "," << p.y();
  EXPECT_EQ(shot.pixel(200, 70), skin.pixel(200, 70));
}

TEST_F(MainWndwTest, ExpandKeepsTheLeftEdgeAndCentresVertically) {
  MainWndw& w = Window();
  const QRect screen = Screen();
  EXPECT_EQ(w.size(), QSize(350, 256));
  EXPECT_EQ(w.x(), screen.left() + (screen.width() - 350) / 2);
  EXPECT_EQ(w.y(), screen.top() + (screen.height() - 256) / 2);
  w.move(17, 3);  // as after a drag
  QTest::mouseClick(w.Control(1017), Qt::LeftButton, {}, QPoint(9, 9));
  Flush();
  EXPECT_TRUE(w.IsExpanded());
  EXPECT_TRUE(w.MoreButton()->IsExpanded());
  EXPECT_EQ(w.geometry(), QRect(17, screen.top() + (screen.height() - 399) / 2, 350, 399));
  w.Command(1017);
  EXPECT_FALSE(w.IsExpanded());
  EXPECT_EQ(w.geometry(), QRect(17, screen.top() + (screen.height() - 256) / 2, 350, 256));
}

TEST_F(MainWndwTest, DraggingTheLogoAreaMovesTheWindow) {
  MainWndw& w = Window();
  w.move(100, 100);
  const struct {
    QPoint at;
    bool drags;
  } cases[] = {{{6, 5}, true},   {{316, 60}, true},  {{100, 30}, true},
               {{5, 30}, false}, {{317, 30}, false}, {{100, 61}, false}};
  for (const auto& c : cases) {
    w.move(100, 100);
    QTest::mousePress(&w, Qt::LeftButton, {}, c.at);
    EXPECT_EQ(w.Dragging, c.drags) << c.at.x() << "," << c.at.y();
    const QPoint target = w.mapToGlobal(c.at) + QPoint(40, 25);
    QMouseEvent move(QEvent::MouseMove, QPointF(c.at + QPoint(40, 25)), QPointF(target),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&w, &move);
    QTest::mouseRelease(&w, Qt::LeftButton, {}, c.at + QPoint(40, 25));
    EXPECT_FALSE(w.Dragging);
    EXPECT_EQ(w.pos(), c.drags ? QPoint(140, 125) : QPoint(100, 100))
        << c.at.x() << "," << c.at.y();
  }
}

TEST_F(MainWndwTest, DoubleClickInTheLogoAreaOpensTheAboutBox) {
  MainWndw& w = Window();
  QTest::mouseDClick(&w, Qt::LeftButton, {}, QPoint(200, 70));  // the panel: nothing
  QString title;
  CloseNextModal(&title);
  Flush();
  EXPECT_TRUE(title.isEmpty());
  QTest::mouseDClick(&w, Qt::LeftButton, {}, QPoint(60, 30));
  Flush();
  EXPECT_EQ(title, "About ZOLV Orfeola");
}

TEST_F(MainWndwTest, HelpShowsTheTextOfTheWindowUnderTheMouse) {
  MainWndw& w = Window();
  ResourceLibrary& library = BuiltResources();
  const BannerMessageWindow& banner = *w.Banner();
  const QFontMetrics metrics(*banner.CreateDisplayFont());
  const auto shown = [&](int id) {
    return BannerMessageWindow::Reflow(
        library.String(id, id == 1201 ? 300 : 255), 232,
        [&](const QString& s) { return metrics.horizontalAdvance(s); });
  };
  const struct {
    QPoint at;
    int text;
  } cases[] = {
      {{180, 220}, 1202}, {{90, 220}, 1203},  {{20, 233}, 1218},  {{200, 150}, 1219},
      {{150, 100}, 1224}, {{100, 150}, 1225}, {{150, 170}, 1226}, {{313, 18}, 1216},
      {{230, 150}, 1220}, {{280, 150}, 1222},
  };
  for (const auto& c : cases) {
    w.HelpRequest(w.mapToGlobal(c.at));
    Flush();
    EXPECT_EQ(banner.Text, shown(c.text)) << c.at.x() << "," << c.at.y();
    EXPECT_FALSE(banner.Highlight);
  }
  w.HelpRequest(w.mapToGlobal(QPoint(-50, -50)));  // some other window
  Flush();
  EXPECT_EQ(banner.Text, shown(1201));
  EXPECT_EQ(w.HelpTarget, nullptr);

  QString title;
  CloseNextModal(&title);
  w.HelpRequest(w.mapToGlobal(QPoint(200, 70)));  // the bare window
  Flush();
  EXPECT_EQ(title, "About ZOLV Orfeola");
  EXPECT_EQ(w.HelpTarget, &w);
}

TEST_F(MainWndwTest, F1AsksForHelpWhereTheMouseIs) {
  MainWndw& w = Window();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QCursor::setPos(w.mapToGlobal(QPoint(180, 220)));  // over Play
  QTest::keyClick(&w, Qt::Key_F1);
  Flush();
  EXPECT_EQ(w.HelpTarget, w.Control(1001));
  EXPECT_TRUE(w.Banner()->Text.startsWith(BuiltResources().String(1202).left(10)));
}

TEST_F(MainWndwTest, ContextMenuIsChosenByTheClickedWindow) {
  MainWndw& w = Window();
  const struct {
    int id;
    int subMenu;
  } cases[] = {{1020, 1}, {1014, 2}, {1016, 3}, {1018, 4}, {1001, 0}, {1021, 0}};
  for (const auto& c : cases) EXPECT_EQ(w.SubMenuFor(w.Control(c.id)), c.subMenu) << c.id;
  EXPECT_EQ(w.SubMenuFor(&w), 0);
  EXPECT_EQ(w.SubMenuFor(w.Ticker()), 0);

  // The open button's menu lists the recent files in front of its open item.
  settings->AddRecentFile("/music/evening.ofl");
  auto open = w.ContextMenuFor(w.Control(1016));
  ASSERT_NE(open, nullptr);
  const auto actions = open->actions();
  ASSERT_GE(actions.size(), 2);
  EXPECT_EQ(CommandIdOf(actions[0]), 2000);
  EXPECT_TRUE(actions[0]->text().contains("evening"));
  EXPECT_GT(actions.indexOf(FindCommand(open.get(), 1016)), 0);
}

TEST_F(MainWndwTest, SongsListMenuFollowsTheSelection) {
  const MenuTemplate menus = BuiltResources().Menu(1100);
  const auto ids = [](const QMenu& menu) {
    std::vector<int> out;
    for (QAction* a : menu.actions()) out.push_back(a->isSeparator() ? -1 : CommandIdOf(a));
    return out;
  };
  auto none = BuildMenu(menus.popups[1]);
  MainWndw::PrepareSongsListMenu(none.get(), false, false);
  EXPECT_EQ(ids(*none).front(), 1009);  // first item and the separator after it are gone
  EXPECT_EQ(FindCommand(none.get(), 1116), nullptr);
  EXPECT_EQ(FindCommand(none.get(), 1112), nullptr);

  auto mpeg = BuildMenu(menus.popups[1]);
  MainWndw::PrepareSongsListMenu(mpeg.get(), true, true);
  std::vector<int> tail = ids(*mpeg);
  ASSERT_GE(tail.size(), 4u);
  EXPECT_EQ(std::vector<int>(tail.end() - 4, tail.end()), (std::vector<int>{-1, 1117, -1, 1112}));
  EXPECT_EQ(mpeg->actions().at(static_cast<int>(tail.size()) - 3)->text(), "Output &Wave file...");
  EXPECT_EQ(mpeg->actions().back()->text(), "P&roperties");
  EXPECT_EQ(tail.front(), 1116);

  auto wave = BuildMenu(menus.popups[1]);
  MainWndw::PrepareSongsListMenu(wave.get(), true, false);
  tail = ids(*wave);
  EXPECT_EQ(std::vector<int>(tail.end() - 2, tail.end()), (std::vector<int>{-1, 1112}));
  EXPECT_EQ(FindCommand(wave.get(), 1117), nullptr);
}

TEST_F(MainWndwTest, SongsListMenuLooksAtTheFirstSelectedSong) {
  MainWndw& w = Window();
  auto* list = static_cast<ofListWindow*>(w.SongsList());
  EXPECT_EQ(list->geometry(), QRect(12, 273, 325, 87));
  list->Songs().AddSong(std::make_unique<SongsListItem>("Tune", "/music/tune.wav"));
  list->Songs().AddSong(std::make_unique<SongsListItem>("Song", "/music/song.mp3"));
  auto menu = w.ContextMenuFor(list);
  EXPECT_EQ(FindCommand(menu.get(), 1116), nullptr);  // nothing selected
  list->SetSongSelected(1, true);
  menu = w.ContextMenuFor(list);
  EXPECT_NE(FindCommand(menu.get(), 1116), nullptr);
  EXPECT_NE(FindCommand(menu.get(), 1117), nullptr);  // the first selected song is MPEG audio
  list->SetSongSelected(0, true);
  menu = w.ContextMenuFor(list);
  EXPECT_EQ(FindCommand(menu.get(), 1117), nullptr);  // now the first selected is a wave file
  EXPECT_EQ(CommandIdOf(menu->actions().back()), 1112);
}

TEST_F(MainWndwTest, ControlsSendTheirCommands) {
  MainWndw& w = Window();
  QTest::mouseClick(w.Control(1001), Qt::LeftButton, {}, QPoint(25, 25));
  QTest::mouseClick(w.Control(1006), Qt::LeftButton, {}, QPoint(16, 16));
  QTest::mouseClick(w.Control(1023), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(w.Control(1021), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mousePress(w.Control(1005), Qt::LeftButton, {}, QPoint(16, 16));
  QTest::mouseRelease(w.Control(1005), Qt::LeftButton, {}, QPoint(16, 16));
  Flush();
  EXPECT_EQ(recorder->ids, (std::vector<int>{1001, 1006, 1023, 1021, 1005, 1008}));
  EXPECT_EQ(w.PlayOrderGroup().GetSelectedId(), 1023);
  EXPECT_FALSE(w.RepeatBox()->IsChecked());

  QTest::mouseClick(w.Control(1019), Qt::LeftButton, {}, QPoint(9, 9));
  Flush();
  EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWndwTest, TheClassicKeysAndTabWorkTheControls) {
  MainWndw& w = Window();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  for (const Qt::Key key :
       {Qt::Key_Z, Qt::Key_X, Qt::Key_C, Qt::Key_V, Qt::Key_B, Qt::Key_Right, Qt::Key_Left})
    QTest::keyClick(&w, key);
  Flush();
  // Right and Left are five one-second steps of the hold buttons' seek.
  std::vector<int> want{1007, 1001, 1003, 1002, 1006};
  for (const int step : {1004, 1005}) {
    want.insert(want.end(), 5, step);
    want.push_back(1008);
  }
  EXPECT_EQ(recorder->ids, want);

  // Tab goes through the face's controls as they are read; the strip's are
  // skipped while the window is collapsed, and come in when it is expanded.
  const auto tabs = [&](int count) {
    std::vector<int> ids;
    w.Control(1001)->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < count; ++i) {
      ids.push_back(ControlIdOf(QApplication::focusWidget()));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return ids;
  };
  EXPECT_EQ(tabs(15), (std::vector<int>{1001, 1003, 1002, 1007, 1006, 1008, 1008, 1021, 1022, 1023,
                                        1024, 1017, 1018, 1019, 1001}));
  w.ExpandOrCollapse();
  EXPECT_EQ(tabs(23), (std::vector<int>{1001, 1003, 1002, 1007, 1006, 1008, 1008, 1021,
                                        1022, 1023, 1024, 1017, 1020, 1009, 1010, 1011,
                                        1012, 1013, 1014, 1016, 1018, 1019, 1001}));
  // Collapsing takes the focus off a control that goes out of sight.
  w.Control(1013)->setFocus(Qt::TabFocusReason);
  w.ExpandOrCollapse();
  EXPECT_EQ(QApplication::focusWidget(), w.Control(1001));
  // Space presses the control with the focus.
  recorder->ids.clear();
  QTest::keyClick(w.Control(1001), Qt::Key_Space);
  Flush();
  EXPECT_EQ(recorder->ids, std::vector<int>{1001});
}

TEST_F(MainWndwTest, RepeatAndPlayOrderComeFromTheSettings) {
  settings->SetRepeatSongsList(false);
  settings->SetPlaySettings(2);
  MainWndw& w = Window();
  EXPECT_FALSE(w.RepeatBox()->IsChecked());
  EXPECT_EQ(w.PlayOrderGroup().GetSelectedId(), 1024);
  window.reset();  // one window at a time: each binds the one decoder library
  for (const auto& [value, id] : {std::pair{0, 1022}, {1, 1023}, {7, 1024}}) {
    settings->SetPlaySettings(value);
    MainWndw other(nullptr, "ZOLV Orfeola", BuiltResources(), *settings, false, QString());
    EXPECT_EQ(other.PlayOrderGroup().GetSelectedId(), id) << value;
  }
}

TEST_F(MainWndwTest, HandOverBringsTheWindowToTheFrontAndAddsTheSong) {
  MainWndw& w = Window();
  QTemporaryDir dir;
  const QString song = dir.filePath("song.mp3");
  QFile file(song);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  w.showMinimized();
  w.OpenFileRequest(song, false);
  EXPECT_FALSE(w.isMinimized());
  EXPECT_TRUE(w.isVisible());
  Flush();
  ASSERT_EQ(w.SongsListWindow()->SongCount(), 1);  // added, not played
  EXPECT_EQ(w.SongsListWindow()->Songs().GetSong(0)->FileName, PathBytes(song));
  EXPECT_FALSE(w.Play().SongActive());
  w.hide();
  w.OpenFileRequest("", false);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.SongsListWindow()->SongCount(), 1);
}

TEST_F(MainWndwTest, ClosingAsksAboutAModifiedListAndCancelKeepsTheWindow) {
  MainWndw& w = Window();
  w.SongsListWindow()->Songs().AddSong(std::make_unique<SongsListItem>("a", "/m/a.mp3", 0));
  std::vector<std::string> asked;
  const auto previous = platform::SetMessageBoxHandler([&](const platform::MsgBoxRequest& r) {
    asked.push_back(r.text);
    return asked.size() == 1 ? platform::MsgBoxAnswer::Cancel : platform::MsgBoxAnswer::No;
  });
  // Also when the program is to end after an unhandled error.
  EXPECT_FALSE(CloseForUnhandledError(&w));
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.close());
  platform::SetMessageBoxHandler(previous);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "The Songs List has been modified!\n\nDo you want to save the changes?");
}

TEST_F(MainWndwTest, MenusShowTheListCommandsStates) {
  MainWndw& w = Window();
  settings->SetAscendingSort(false);
  settings->SetStartupPlayFile("/lists/morning.ofl");
  std::unique_ptr<QMenu> menu = w.ContextMenuFor(w.SongsList());
  QAction* ascending = nullptr;
  QAction* descending = nullptr;
  for (QAction* action : menu->actions())
    if (QMenu* sub = action->menu()) {
      ascending = FindCommand(sub, cmd::SortAscending);
      if (ascending != nullptr) descending = FindCommand(sub, cmd::SortDescending);
      if (ascending != nullptr) break;
    }
  ASSERT_NE(ascending, nullptr);
  EXPECT_FALSE(ascending->isChecked());
  EXPECT_TRUE(descending->isChecked());
  EXPECT_TRUE(FindCommand(menu.get(), cmd::ShuffleList)->isEnabled());
  std::unique_ptr<QMenu> open = w.ContextMenuFor(w.Control(cmd::OpenList));
  EXPECT_TRUE(FindCommand(open.get(), cmd::StartupList)->isChecked());
}

}  // namespace

namespace {

TEST_F(MainWndwTest, DroppedFilesAreAcceptedAndAddedOnceTheDropHasReturned) {
  MainWndw& w = Window();
  QTemporaryDir dir;
  QStringList paths;
  for (const char* name : {"one.mp3", "two.wav"}) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    paths << file.fileName();
  }
  // The list takes no drops itself, so a drop on it reaches the window.
  EXPECT_FALSE(w.SongsListWindow()->viewport()->acceptDrops());
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1])});
  const QPoint at(175, 100);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(&w, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(&w, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(w.SongsListWindow()->SongCount(), 0);  // not inside the drop event
  Flush();
  ASSERT_EQ(w.SongsListWindow()->SongCount(), 2);
  EXPECT_EQ(w.SongsListWindow()->Songs().GetSong(1)->Title, "two");
  // Anything but local files is refused.
  QMimeData web;
  web.setUrls({QUrl("https://example.org/song.mp3")});
  QDragEnterEvent refused(at, Qt::CopyAction, &web, Qt::LeftButton, {});
  QCoreApplication::sendEvent(&w, &refused);
  EXPECT_FALSE(refused.isAccepted());
}

TEST_F(MainWndwTest, TheListsKeysReachTheListCommands) {
  MainWndw& w = Window();
  ofListWindow* list = w.SongsListWindow();
  list->Songs().AddSong(std::make_unique<SongsListItem>("a", "/m/a.mp3", 0));
  list->Songs().AddSong(std::make_unique<SongsListItem>("b", "/m/b.mp3", 0));
  list->Songs().Modified = false;
  list->SetSongSelected(1, true);
  std::vector<std::string> asked;
  const auto previous = platform::SetMessageBoxHandler([&](const platform::MsgBoxRequest& r) {
    asked.push_back(r.text);
    return platform::MsgBoxAnswer::Yes;
  });
  QTest::keyClick(list, Qt::Key_Delete);
  Flush();
  platform::SetMessageBoxHandler(previous);
  EXPECT_EQ(asked, std::vector<std::string>{"Remove selected songs from the list?"});
  ASSERT_EQ(list->SongCount(), 1);
  EXPECT_EQ(list->Songs().GetSong(0)->Title, "a");
}

}  // namespace

namespace {

TEST_F(MainWndwTest, ATitleEditedInPlaceIsStoredInTheEntry) {
  MainWndw& w = Window();
  ofListWindow* list = w.SongsListWindow();
  list->Songs().AddSong(std::make_unique<SongsListItem>("old", "/m/a.mp3", 0));
  const SongsListItem* entry = list->Songs().GetSong(0);
  list->EditTitle(0);
  auto* editor = list->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, QString(60, 'x'));  // typing stops at 50 characters
  QTest::keyClick(editor, Qt::Key_Return);
  Flush();
  EXPECT_EQ(list->Songs().GetSong(0), entry);
  EXPECT_EQ(entry->Title, std::string(50, 'x'));
  EXPECT_EQ(list->model()->index(0, 0).data().toString(), QString(50, 'x'));
  // A title that is not ASCII is stored as UTF-8 and shown as it was typed.
  list->EditTitle(0);
  editor = list->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText(QString::fromUtf8("Canción ñ – 1"));
  QTest::keyClick(editor, Qt::Key_Return);
  Flush();
  EXPECT_EQ(entry->Title, "Canción ñ – 1");
  EXPECT_EQ(list->model()->index(0, 0).data().toString(), QString::fromUtf8("Canción ñ – 1"));
}

}  // namespace

// What the settings file has to say shows in the banner: a file read only in
// part, and a write that failed (whose value is kept).
TEST(MainWndwSettings, SettingsTroubleIsToldInTheBanner) {
  const auto bannerWords = [](const MainWndw& w) {
    return w.Banner()->Text.split('\n').join(' ').simplified();
  };
  ResetSettingsFolder();
  const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + "/ZOLV Orfeola";
  QDir().mkpath(folder);
  {
    QFile file(folder + "/registry.reg");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Vardenoske\\ZOLV Orfeola\\Current Settings]\r\n"
        "\"Play Settings\"=dword:00000002\r\n\"Repeat Songs List\"=dword:zz\r\n");
  }
  {
    ofSettings settings(9);
    EXPECT_EQ(settings.PlaySettings, 2);  // what could be read is kept
    MainWndw w(nullptr, "ZOLV Orfeola", BuiltResources(), settings, false, QString());
    w.show();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(bannerWords(w).contains("partly read")) << bannerWords(w).toStdString();
  }

  // A settings file that cannot be replaced (here a folder in its place).
  ResetSettingsFolder();
  QDir().mkpath(folder + "/registry.reg");
  ofSettings settings(9);
  MainWndw w(nullptr, "ZOLV Orfeola", BuiltResources(), settings, false, QString());
  w.show();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  settings.SetPlaySettings(1);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(bannerWords(w).contains("could not be saved")) << bannerWords(w).toStdString();
  EXPECT_EQ(settings.PlaySettings, 1);
}
