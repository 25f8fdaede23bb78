// The notification-area icon and the main window's rules for hiding into it,
// against a fake notification area.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "app_error.h"
#include "app_fixture.h"
#include "banner_message_window.h"
#include "command.h"
#include "command_ids.h"
#include "list_window.h"
#include "main_wndw.h"
#include "messages.h"
#include "msgbox.h"
#include "play_controller.h"
#include "resources.h"
#include "settings.h"
#include "system_tray.h"
#include "window_messages.h"

namespace {

// What the fake area was asked, kept beyond the area's life (the main window
// owns its area and destroys it).
struct AreaLog {
  bool hostPresent = true;
  bool singleClick = false;
  bool addSucceeds = true;
  bool deleteSucceeds = true;
  int adds = 0, modifies = 0, deletes = 0;
  bool inArea = false;
  QString tip;
  QIcon icon;
  QMenu* menu = nullptr;
};

class FakeNotificationArea final : public NotificationArea {
 public:
  explicit FakeNotificationArea(std::shared_ptr<AreaLog> log) : log_(std::move(log)) {}
  bool HostPresent() override { return log_->hostPresent; }
  bool SingleClickActivates() override { return log_->singleClick; }
  bool Add(const QIcon& icon, const QString& tip) override {
    ++log_->adds;
    if (!log_->addSucceeds) return false;
    log_->inArea = true;
    log_->icon = icon;
    log_->tip = tip;
    return true;
  }
  bool Modify(const QIcon& icon, const QString& tip) override {
    ++log_->modifies;
    log_->icon = icon;
    log_->tip = tip;
    return true;
  }
  bool Delete() override {
    ++log_->deletes;
    if (!log_->deleteSucceeds) return false;
    log_->inArea = false;
    return true;
  }
  void SetMenu(QMenu* menu) override { log_->menu = menu; }
  using NotificationArea::Clicked;

 private:
  std::shared_ptr<AreaLog> log_;
};

// Collects the window messages posted to it.
class Receiver : public QObject {
 public:
  struct Message {
    uint32_t id;
    platform::WPARAM wParam;
    platform::LPARAM lParam;
    bool operator==(const Message&) const = default;
  };
  std::vector<Message> messages;

 protected:
  bool event(QEvent* event) override {
    if (const auto* m = platform::AsWindowMessage(event)) {
      messages.push_back({m->message(), m->wParam(), m->lParam()});
      return true;
    }
    return QObject::event(event);
  }
};

void Flush() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

}  // namespace

// --- SystemTray's record and rules -----------------------------------------

TEST(SystemTray, ShowModifyAndHideFollowTheArea) {
  auto log = std::make_shared<AreaLog>();
  FakeNotificationArea area(log);
  Receiver owner;
  {
    SystemTray tray(area, &owner, platform::WM_TRAYNOTIFY, 500);
    EXPECT_EQ(tray.Data.hWnd, &owner);
    EXPECT_EQ(tray.Data.uID, 1u);
    EXPECT_EQ(tray.Data.uFlags, SystemTray::NIF_MESSAGE | SystemTray::NIF_ICON);
    EXPECT_EQ(tray.Data.uCallbackMessage, platform::WM_TRAYNOTIFY);
    EXPECT_FALSE(tray.Data.hIcon.isNull());
    EXPECT_EQ(tray.Data.szTip, "");
    EXPECT_FALSE(tray.Shown);

    tray.Modify(QString("ignored"));  // not shown: nothing happens
    EXPECT_EQ(log->modifies, 0);

    EXPECT_TRUE(tray.Show(std::nullopt));
    EXPECT_EQ(log->adds, 1);
    EXPECT_TRUE(log->inArea);
    EXPECT_EQ(log->tip, "");
    EXPECT_EQ(tray.Data.uFlags & SystemTray::NIF_TIP, 0u);

    EXPECT_TRUE(tray.Show(QString("Song - ZOLV Orfeola")));  // shown: a modify
    EXPECT_EQ(log->adds, 1);
    EXPECT_EQ(log->modifies, 1);
    EXPECT_EQ(log->tip, "Song - ZOLV Orfeola");
    EXPECT_NE(tray.Data.uFlags & SystemTray::NIF_TIP, 0u);

    tray.Modify(std::nullopt);  // none clears the tip
    EXPECT_EQ(log->tip, "");
    EXPECT_EQ(tray.Data.uFlags & SystemTray::NIF_TIP, 0u);

    tray.Hide();
    tray.Hide();  // the second does nothing
    EXPECT_EQ(log->deletes, 1);
    EXPECT_FALSE(tray.Shown);
    EXPECT_FALSE(log->inArea);

    tray.Show(QString("again"));
  }
  EXPECT_EQ(log->deletes, 2) << "destruction removes a shown icon";
  EXPECT_FALSE(log->inArea);
}

TEST(SystemTray, FailuresOfTheAreaKeepTheRecordTrue) {
  auto log = std::make_shared<AreaLog>();
  FakeNotificationArea area(log);
  Receiver owner;
  log->addSucceeds = false;
  SystemTray tray(area, &owner, platform::WM_TRAYNOTIFY, 500);
  EXPECT_FALSE(tray.Show(std::nullopt));
  EXPECT_FALSE(tray.Shown);
  log->addSucceeds = true;
  ASSERT_TRUE(tray.Show(std::nullopt));

  // A failed delete keeps Shown, so that the next Hide tries again.
  log->deleteSucceeds = false;
  tray.Hide();
  EXPECT_TRUE(tray.Shown);
  log->deleteSucceeds = true;
  tray.Hide();
  EXPECT_FALSE(tray.Shown);
  EXPECT_EQ(log->deletes, 2);
}

TEST(SystemTray, MissingOrZeroIconIsInvalid) {
  auto log = std::make_shared<AreaLog>();
  FakeNotificationArea area(log);
  Receiver owner;
  const auto message = [&](auto&& call) -> std::string {
    try {
      call();
    } catch (const AppError& error) {
      return error.what();
    }
    return "no error";
  };
  EXPECT_EQ(message([&] { SystemTray(area, &owner, platform::WM_TRAYNOTIFY, 0); }),
            "Invalid Icon!");
  EXPECT_EQ(message([&] { SystemTray(area, &owner, platform::WM_TRAYNOTIFY, 501); }),
            "Invalid Icon!")
      << "the program itself carries only icon 500";

  SystemTray tray(area, &owner, platform::WM_TRAYNOTIFY, 500);
  tray.Show(QString("tip"));
  const qint64 before = tray.Data.hIcon.cacheKey();
  EXPECT_EQ(message([&] { tray.SetIcon(0); }), "Invalid Icon!");
  EXPECT_EQ(message([&] { tray.Modify(QString("tip"), 999, &BuiltResources()); }), "Invalid Icon!");
  EXPECT_EQ(tray.Data.hIcon.cacheKey(), before) << "a failed load keeps the icon";

  // An icon of the resource library is taken and handed to the area.
  tray.Modify(QString("tip"), 504, &BuiltResources());
  EXPECT_NE(tray.Data.hIcon.cacheKey(), before);
  EXPECT_EQ(log->icon.cacheKey(), tray.Data.hIcon.cacheKey());
}

TEST(SystemTray, TipIsCutTo63CharactersBetweenCharacters) {
  const QString e = QString::fromUtf8("\xc3\xa9");             // é, one code unit
  const QString eMark = QString::fromUtf8("e\xcc\x81");        // e and a combining accent
  const QString note = QString::fromUtf8("\xf0\x9f\x8e\xb5");  // a musical note, two units
  const struct {
    QString text, tip;
  } cases[] = {
      {"", ""},
      {QString(63, 'a'), QString(63, 'a')},
      {QString(64, 'a'), QString(63, 'a')},
      {QString(200, 'b') + " - ZOLV Orfeola", QString(63, 'b')},
      {e.repeated(70), e.repeated(63)},
      {eMark.repeated(70), eMark.repeated(63)},
      {QString(62, 'c') + note + "d", QString(62, 'c') + note},
      {note.repeated(64), note.repeated(63)},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemTray::CutTip(c.text), c.tip) << c.text;

  auto log = std::make_shared<AreaLog>();
  FakeNotificationArea area(log);
  Receiver owner;
  SystemTray tray(area, &owner, platform::WM_TRAYNOTIFY, 500);
  tray.Show(QString(100, 'x'));
  EXPECT_EQ(tray.Data.szTip, QString(63, 'x'));
  EXPECT_EQ(log->tip, QString(63, 'x'));
}

TEST(SystemTray, ClicksReachTheOwnerAsTheCallbackMessage) {
  const struct {
    NotificationArea::Click click;
    bool singleClickHost;
    platform::LPARAM message;
  } cases[] = {
      {NotificationArea::Click::DoubleClick, false, platform::WM_LBUTTONDBLCLK},
      {NotificationArea::Click::Activate, false, platform::WM_LBUTTONUP},
      // A StatusNotifierItem host activates with one click.
      {NotificationArea::Click::Activate, true, platform::WM_LBUTTONDBLCLK},
      {NotificationArea::Click::Context, false, platform::WM_RBUTTONUP},
      {NotificationArea::Click::Middle, true, platform::WM_MBUTTONUP},
  };
  for (const auto& c : cases) {
    auto log = std::make_shared<AreaLog>();
    log->singleClick = c.singleClickHost;
    FakeNotificationArea area(log);
    Receiver owner;
    SystemTray tray(area, &owner, platform::WM_TRAYNOTIFY, 500);
    area.Clicked(c.click);
    Flush();
    EXPECT_EQ(owner.messages,
              (std::vector<Receiver::Message>{{platform::WM_TRAYNOTIFY, 1, c.message}}))
        << static_cast<int>(c.click) << " " << c.singleClickHost;
  }
}

// --- the main window's rules ------------------------------------------------

namespace {

class TrayWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettingsFolder();
    settings = std::make_unique<ofSettings>(9);
    SetNotificationAreaMaker([log = log] { return std::make_unique<FakeNotificationArea>(log); });
    // A box would wait for an answer that no one gives: record it instead.
    oldHandler = platform::SetMessageBoxHandler([this](const platform::MsgBoxRequest& request) {
      boxes.push_back(request.text);
      return platform::MsgBoxAnswer::Ok;
    });
    startupList = folder.filePath("morning.m3u");
    QFile list(startupList);
    if (list.open(QIODevice::WriteOnly)) list.write("#EXTM3U\n");
  }
  void TearDown() override {
    window.reset();
    SetNotificationAreaMaker(nullptr);
    platform::SetMessageBoxHandler(oldHandler);
  }
  MainWndw& Window(bool startupPlay = false, const QString& commandLine = QString()) {
    if (!window) {
      window = std::make_unique<MainWndw>(nullptr, "ZOLV Orfeola", BuiltResources(), *settings,
                                          startupPlay, commandLine);
      window->SetCommandHandler([this](int id) { commands.push_back(id); });
      if (!startupPlay) window->show();
      Flush();
      commands.clear();
    }
    return *window;
  }
  void Tray(platform::WPARAM wParam, platform::LPARAM lParam) {
    platform::SendMessage(&Window(), platform::WM_TRAYNOTIFY, wParam, lParam);
    Flush();
  }
  void Command(int id) {
    Window().Command(id);
    Flush();
  }
  bool HiddenWithIcon() {
    return !Window().isVisible() && Window().TrayIcon().Shown && log->inArea;
  }
  bool Normal() { return Window().isVisible() && !Window().isMinimized() && !log->inArea; }

  std::shared_ptr<AreaLog> log = std::make_shared<AreaLog>();
  std::unique_ptr<ofSettings> settings;
  std::unique_ptr<MainWndw> window;
  std::vector<int> commands;
  std::vector<std::string> boxes;
  platform::MsgBoxHandler oldHandler;
  QTemporaryDir folder;
  QString startupList;
};

}  // namespace

TEST_F(TrayWindowTest, TheFourCasesOfTheNotificationHandler) {
  MainWndw& w = Window();
  w.setWindowTitle("Morning - ZOLV Orfeola");
  Tray(1, 0);  // the tip is the caption from the start  // hide to the notification area
  EXPECT_TRUE(HiddenWithIcon());
  EXPECT_EQ(log->tip, "Morning - ZOLV Orfeola");
  Tray(0, 0);  // show
  EXPECT_TRUE(Normal());
  EXPECT_FALSE(w.TrayIcon().Shown);

  Tray(1, 0);
  Tray(1, platform::WM_LBUTTONDBLCLK);  // posts 1115, which posts the show
  EXPECT_TRUE(Normal());

  Tray(1, 0);
  Tray(1, platform::WM_LBUTTONUP);  // other messages do nothing
  Tray(1, platform::WM_MBUTTONUP);
  Tray(1, platform::WM_RBUTTONUP);  // the area shows the menu it was handed
  EXPECT_TRUE(HiddenWithIcon());
  EXPECT_TRUE(commands.empty());

  // The icon's menu is sub-menu 5 of menu 1100; its commands reach the window.
  ASSERT_NE(log->menu, nullptr);
  QAction* restore = FindCommand(log->menu, cmd::RestoreFromTray);
  ASSERT_NE(restore, nullptr);
  // Nothing plays and the list is empty: the play commands are disabled.
  for (int id : {cmd::Play, cmd::Stop, cmd::Pause, cmd::NextSong, cmd::PreviousSong}) {
    ASSERT_NE(FindCommand(log->menu, id), nullptr) << id;
    EXPECT_FALSE(FindCommand(log->menu, id)->isEnabled()) << id;
  }
  restore->trigger();
  Flush();
  EXPECT_TRUE(Normal());
}

TEST_F(TrayWindowTest, MinimiseFollowsTheSetting) {
  MainWndw& w = Window();
  settings->SetMinimizeToTray(false);
  Command(cmd::Minimise);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.isMinimized());
  EXPECT_EQ(log->adds, 0);
  Command(cmd::RestoreFromTray);
  EXPECT_TRUE(Normal());

  settings->SetMinimizeToTray(true);
  Command(cmd::Minimise);
  EXPECT_TRUE(HiddenWithIcon());
  EXPECT_EQ(log->tip, w.windowTitle());
  Command(cmd::RestoreFromTray);
  EXPECT_TRUE(Normal());

  // The minimise menu's two items set the setting, then minimise.
  Command(cmd::MinimiseNormal);
  EXPECT_FALSE(settings->MinimizeToTray);
  EXPECT_TRUE(w.isMinimized());
  EXPECT_FALSE(log->inArea);
  Command(cmd::RestoreFromTray);
  Command(cmd::MinimiseToTray);
  EXPECT_TRUE(settings->MinimizeToTray);
  EXPECT_TRUE(HiddenWithIcon());
  ofSettings stored(9);
  EXPECT_TRUE(stored.MinimizeToTray) << "the setting is written through";

  // Restoring always shows the window un-minimised.
  Command(cmd::RestoreFromTray);
  w.showMinimized();  // by the window manager, with the setting on: the hide of 1018
  Flush();
  EXPECT_TRUE(HiddenWithIcon());
  Command(cmd::RestoreFromTray);
  EXPECT_TRUE(Normal());
}

TEST_F(TrayWindowTest, TipFollowsTheCaptionWhileHidden) {
  MainWndw& w = Window();
  settings->SetMinimizeToTray(true);
  // The caption update that follows the hide sets the tip.
  w.Play().SongsListFileName = "/music/" + QString(80, 'a') + ".ofl";
  Command(cmd::Minimise);
  EXPECT_EQ(w.windowTitle(), QString(80, 'a') + " - ZOLV Orfeola");
  EXPECT_EQ(log->tip, QString(63, 'a'));
  // A title change while hidden (a new song, a list loaded) changes the tip
  // and keeps the icon.
  const QString next = QString::fromUtf8(
      "N\xc3\xa4"
      "chste Stra\xc3\x9f"
      "e");
  w.Play().SongsListFileName = "/music/" + next + ".ofl";
  w.Play().UpdateSongTitle(true, true);
  EXPECT_EQ(log->tip, next + " - ZOLV Orfeola");
  EXPECT_TRUE(HiddenWithIcon());
  EXPECT_EQ(log->adds, 1);
  Command(cmd::RestoreFromTray);
  const int modifies = log->modifies;
  w.Play().UpdateSongTitle(true, true);  // shown: the tip is left alone
  EXPECT_EQ(log->modifies, modifies);
}

TEST_F(TrayWindowTest, WithoutATrayHostTheWindowGoesToTheTaskbarAndSaysSoOnce) {
  MainWndw& w = Window();
  settings->SetMinimizeToTray(true);
  log->hostPresent = false;
  Command(cmd::Minimise);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.isMinimized());
  EXPECT_EQ(log->adds, 0);
  EXPECT_TRUE(settings->MinimizeToTray) << "the setting stays";
  EXPECT_NE(w.Banner()->Text, QString(TrayHandler::kNoTrayNote)) << "told when seen, not yet";

  w.showNormal();  // the user brings it back from the taskbar
  Flush();
  EXPECT_TRUE(w.Banner()->Text.startsWith("This desktop has no notification area"))
      << w.Banner()->Text;

  w.Banner()->ShowMessage("something else", false, true, 2500);
  Command(cmd::Minimise);
  EXPECT_TRUE(w.isMinimized());
  w.showNormal();
  Flush();
  EXPECT_EQ(w.Banner()->Text, "something else") << "told only once";

  // A host that turns up is used at the next hide.
  log->hostPresent = true;
  Command(cmd::Minimise);
  EXPECT_TRUE(HiddenWithIcon());
}

TEST_F(TrayWindowTest, AFailedAddLeavesTheWindowInTheTaskbar) {
  MainWndw& w = Window();
  settings->SetMinimizeToTray(true);
  log->addSucceeds = false;
  Command(cmd::Minimise);
  EXPECT_FALSE(w.TrayIcon().Shown);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.isMinimized());
}

TEST_F(TrayWindowTest, TheHostGoingAwayWhileHiddenShowsTheWindow) {
  MainWndw& w = Window();
  settings->SetMinimizeToTray(true);
  Command(cmd::Minimise);
  ASSERT_TRUE(HiddenWithIcon());
  w.Tray().CheckHost();
  EXPECT_TRUE(HiddenWithIcon()) << "the host is there";
  log->hostPresent = false;
  w.Tray().CheckHost();
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.isMinimized());
  EXPECT_FALSE(w.TrayIcon().Shown);
}

TEST_F(TrayWindowTest, TheHiddenWindowChecksTheHostByItself) {
  settings->SetMinimizeToTray(true);
  Command(cmd::Minimise);
  ASSERT_TRUE(HiddenWithIcon());
  log->hostPresent = false;
  for (int i = 0; i < 100 && !Window().isVisible(); ++i) QTest::qWait(50);
  EXPECT_TRUE(Window().isVisible());
}

TEST_F(TrayWindowTest, MenuEnablingFollowsThePlayState) {
  MainWndw& w = Window();
  bool active = false;
  TrayHandler::Hooks hooks;
  hooks.isEnabled = [&](int id) { return id == cmd::Play ? !active : active; };
  // A handler of its own over the same window, as the play state tells it.
  auto area = std::make_shared<AreaLog>();
  FakeNotificationArea fake(area);
  SystemTray tray(fake, &w, platform::WM_TRAYNOTIFY, 500);
  TrayHandler handler(w, tray, *settings, BuiltResources(), hooks);
  ASSERT_EQ(area->menu, handler.Menu());
  const auto enabled = [&](int id) { return FindCommand(handler.Menu(), id)->isEnabled(); };
  EXPECT_TRUE(enabled(cmd::Play));
  EXPECT_FALSE(enabled(cmd::Stop));
  active = true;
  handler.PlayStateChanged();
  for (int id : {cmd::Stop, cmd::Pause, cmd::NextSong, cmd::PreviousSong})
    EXPECT_TRUE(enabled(id)) << id;
  EXPECT_FALSE(enabled(cmd::Play));
  EXPECT_TRUE(enabled(cmd::RestoreFromTray));
  EXPECT_TRUE(enabled(cmd::About));
}

TEST_F(TrayWindowTest, TheMenuIsUpToDateWhenTheWindowHides) {
  MainWndw& w = Window();
  ASSERT_NE(log->menu, nullptr);
  EXPECT_FALSE(FindCommand(log->menu, cmd::Play)->isEnabled()) << "the list is empty";
  // Songs added while the window is shown: Play can start once it hides.
  auto* list = static_cast<ofListWindow*>(w.SongsList());
  auto song = std::make_unique<SongsListItem>();
  song->Title = "Morning";
  song->FileName = "/music/morning.mp3";
  list->Songs().AddSong(std::move(song));
  settings->SetMinimizeToTray(true);
  Command(cmd::Minimise);
  ASSERT_TRUE(HiddenWithIcon());
  EXPECT_TRUE(FindCommand(log->menu, cmd::Play)->isEnabled());
  EXPECT_FALSE(FindCommand(log->menu, cmd::Stop)->isEnabled());
}

TEST_F(TrayWindowTest, HandOverRestoresFromTheNotificationArea) {
  MainWndw& w = Window();
  settings->SetMinimizeToTray(true);
  Command(cmd::Minimise);
  // A handed-over "/STARTUP" only brings the window back.
  w.OpenFileRequest("/STARTUP", false);
  EXPECT_TRUE(Normal());
}

TEST_F(TrayWindowTest, StartupPlayHidesInTheNotificationArea) {
  settings->SetMinimizeToTray(true);
  settings->SetStartupPlayFile(startupList.toStdString());
  MainWndw& w = Window(true, "/STARTUP");
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(w.TrayIcon().Shown);
  EXPECT_EQ(log->tip, w.windowTitle());
}

TEST_F(TrayWindowTest, StartupPlayWithoutATrayHostMinimises) {
  settings->SetMinimizeToTray(true);
  settings->SetStartupPlayFile(startupList.toStdString());
  log->hostPresent = false;
  MainWndw& w = Window(true, "/STARTUP");
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.isMinimized());
  EXPECT_FALSE(w.TrayIcon().Shown);
}

TEST_F(TrayWindowTest, CleanUpRemovesTheIcon) {
  settings->SetMinimizeToTray(true);
  Command(cmd::Minimise);
  ASSERT_TRUE(log->inArea);
  window.reset();
  EXPECT_FALSE(log->inArea);
  EXPECT_EQ(log->menu, nullptr);
}
