#include "main_wndw.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QTimerEvent>
#include <QWindow>
#include <algorithm>

#include <QCloseEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "about_dialog.h"
#include "app_error.h"
#include "artwork.h"
#include "banner_message_window.h"
#include "buttons.h"
#include "command.h"
#include "command_ids.h"
#include "control_accessibility.h"
#include "dialogs.h"
#include "list_commands.h"
#include "list_window.h"
#include "messages.h"
#include "msgbox.h"
#include "of_app.h"
#include "orfeola_player.h"
#include "play_controller.h"
#include "play_order.h"
#include "resources.h"
#include "settings.h"
#include "skin_layout.h"
#include "song_properties_dialog.h"
#include "system_tray.h"
#include "ticker_tape_window.h"
#include "timer_window.h"
#include "window_adapters.h"
#include "window_controls.h"
#include "window_messages.h"

namespace {

constexpr int kSkinBitmap = 2500;
constexpr int kListBitmap = 2501;
constexpr int kContextMenu = 1100;
constexpr int kGreetingString = 1201;  // also the help text of places without their own
constexpr int kGreetingMaxChars = 300;
constexpr int kHelpMaxChars = 255;
constexpr int kBannerMs = 2500;
constexpr int kProgramIcon = 500;  // the window's and the notification area's icon
// Marks a menu whose play commands are enabled afresh each time it opens.
constexpr char kPlayCommandsWatched[] = "orfeolaPlayCommandsWatched";

// The command that a request of the songs list window stands for.
int CommandForListRequest(ofListWindow::Request request) {
  switch (request) {
    case ofListWindow::Request::AddSongs:
      return cmd::AddSongs;
    case ofListWindow::Request::RemoveSongs:
      return cmd::RemoveSongs;
    case ofListWindow::Request::MoveUp:
      return cmd::MoveUp;
    case ofListWindow::Request::MoveDown:
      return cmd::MoveDown;
    case ofListWindow::Request::SongProperties:
      return cmd::SongProperties;
  }
  return 0;
}

// The expanded strip of the skin and where it goes in the window.
const QRect kFaceSource(0, 0, MainWndw::kWidth, MainWndw::kCollapsedHeight);
const QRect kStripSource(skin_layout::kStripX, 0, MainWndw::kWidth, skin_layout::kStripHeight);
constexpr int kStripTop = skin_layout::kStripTop;
static_assert(MainWndw::kWidth == skin_layout::kFaceWidth &&
              MainWndw::kCollapsedHeight == skin_layout::kFaceHeight);

// The property under which each child keeps the resource string of its help
// text.
constexpr char kHelpStringProperty[] = "orfeolaHelpString";

QRect PlaceRect(const skin_layout::Place& p) {
  return QRect(p.x, p.y, p.w, p.h);
}

bool OnWayland() {
  return QGuiApplication::platformName().startsWith("wayland");
}

// The id a control's tooltip is filed under: its control id,
// except for the hold buttons, whose control id is the shared release
// command; they are filed under their own hold command.
int ToolId(const QWidget* window) {
  if (const auto* hold = dynamic_cast<const ofHoldButton*>(window)) return hold->HoldCommand;
  return ControlIdOf(window);
}

}  // namespace

const QRect MainWndw::DragRect =
    PlaceRect(window_controls::RowOf(window_controls::Kind::DragArea).place);

MainWndw::MainWndw(QWidget* parent, const QString& title, ResourceLibrary& module,
                   ofSettings& settings, bool startupPlay, const QString& commandLine,
                   const char* libraryName)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint),
      appName_(title),
      module_(module),
      settings_(settings),
      skin_(module.Bitmap(kSkinBitmap)) {
  InstallControlAccessibility();
  if (skin_.isNull() || skin_.width() < 701)
    throw AppError("The skin bitmap of the resource library is missing or damaged: " +
                   module.Path().toStdString());
  UpdateSkinForScreen();
  setWindowTitle(title);
  // The window shows the program's icon (icon 500), which the program sets
  // for all its windows once this one is on the screen.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_AlwaysShowToolTips);
  setFixedSize(kWidth, kCollapsedHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.left() + (area.width() - kWidth) / 2,
         area.top() + (area.height() - kCollapsedHeight) / 2);
  }
  CreateControls();
  // The song player comes after the controls; binding the decoder library
  // here makes a missing or incomplete library end start-up.
  player_ = std::make_unique<OrfeolaPlayer>(this, libraryName);
  dialogs_ = std::make_unique<QtDialogs>(this);
  playerPort_ = std::make_unique<OrfeolaSongPlayer>(*player_);
  songsPort_ = std::make_unique<ListWindowSongs>(*songsListWindow_);
  viewPort_ = std::make_unique<WindowPlayView>(WindowPlayView::Parts{
      *this, *timeDisplay_, *ticker_, *banner_, *repeatBox_, playOrder_, settings_});
  controller_ =
      std::make_unique<PlayController>(*playerPort_, *songsPort_, *viewPort_, *dialogs_, appName_);
  connect(songsListWindow_, &ofListWindow::SongActivated, this,
          [this] { PostCommand(this, cmd::PlaySelectedSong, nullptr); });
  player_->SetVolume(settings_.Volume);
  timeDisplay_->onWheel = [this](int notches) {
    SetVolume(Volume() + notches * kVolumeStep, true);
  };
  SetUp(startupPlay, commandLine);
}

void MainWndw::SetVolume(int percent, bool announce) {
  const int volume = std::clamp(percent, 0, 100);
  player_->SetVolume(volume);
  if (settings_.Volume != volume) settings_.SetVolume(volume);
  if (announce)
    banner_->ShowMessage(QStringLiteral("Volume %1%").arg(volume), false, true, kBannerMs);
  if (volumeChanged) volumeChanged();
}

int MainWndw::Volume() const {
  return player_->Volume();
}

MainWndw::~MainWndw() {
  settings_.SetNoticeHandler(nullptr);
  positionTimer_.stop();
  // The tray rules ask the controller; the icon itself goes with the window.
  trayHandler_.reset();
  // The controller first (it drops an unfinished conversion), then the song
  // player, which stops and closes any song and unloads the library.
  controller_.reset();
  player_.reset();
}

void MainWndw::CreateControls() {
  using window_controls::Kind;
  for (const window_controls::Row& row : window_controls::kRows) {
    const skin_layout::Place& p = row.place;
    QWidget* control = nullptr;
    switch (row.kind) {
      case Kind::Float:
        control = new ofFloatButton(this, row.id, p.x, p.y, p.w, p.h, p.sx, p.sy, &skin_);
        break;
      case Kind::Hold:
        control =
            new ofHoldButton(this, row.id, cmd::EndSeek, p.x, p.y, p.w, p.h, p.sx, p.sy, &skin_);
        break;
      case Kind::More:
        control = moreButton_ = new ofMoreButton(this, row.id, &skin_);
        break;
      case Kind::Check:
        control = repeatBox_ = new ofCheckBox(this, row.id, p.x, p.y, p.w, p.h, p.sx, p.sy, &skin_);
        repeatBox_->SetChecked(true);
        break;
      case Kind::Radio:
        control =
            new ofRadioButton(this, row.id, p.x, p.y, p.w, p.h, &playOrder_, p.sx, p.sy, &skin_);
        break;
      case Kind::SongsList:
        control = CreateSongsList(row.id, PlaceRect(p));
        break;
      case Kind::Ticker:
        control = ticker_ = new TickerTapeWindow(this, p.x, p.y, p.w, p.h, QString());
        break;
      case Kind::Timer:
        control = timeDisplay_ =
            new TimerWindow(this, p.x, p.y, p.w, p.h, &skin_, false, 0, TimerWindow::Stopped);
        break;
      case Kind::Banner:
        control = banner_ = new BannerMessageWindow(
            this, p.x, p.y, p.w, p.h, module_.String(kGreetingString, kGreetingMaxChars));
        break;
      case Kind::DragArea:
        break;
    }
    if (control != nullptr && row.help != 0) control->setProperty(kHelpStringProperty, row.help);
  }
}

QWidget* MainWndw::CreateSongsList(int id, const QRect& place) {
  songs_ = new SongsListModel(this);
  auto* list = new ofListWindow(*songs_, module_.Bitmap(kListBitmap), this);
  // The list sits in the skin's dark well: no frame, the well's colours.
  list->setFrameShape(QFrame::NoFrame);
  QPalette well = list->palette();
  well.setColor(QPalette::Base, QColor(0x0c, 0x0e, 0x11));
  well.setColor(QPalette::AlternateBase, QColor(0x12, 0x15, 0x19));
  well.setColor(QPalette::Text, QColor(0xd2, 0xd8, 0xe1));
  well.setColor(QPalette::Highlight, QColor(0x1f, 0x6f, 0x8f));
  well.setColor(QPalette::HighlightedText, Qt::white);
  list->setPalette(well);
  songsList_ = list;
  songsListWindow_ = list;
  list->setGeometry(place);
  SetControlId(list, id);
  return list;
}

void MainWndw::SetUp(bool startupPlay, const QString& commandLine) {
  // Tooltips: every control with an id shows its resource string, which is
  // also its name for screen readers; its help text describes it.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const int id = ToolId(child);
    if (id > 0) {
      child->setToolTip(module_.String(id));
      child->setAccessibleName(module_.String(id));
    }
    const int help = HelpStringId(child);
    if (help != kGreetingString)
      child->setAccessibleDescription(module_.String(help, kHelpMaxChars));
  }
  SetUpKeyboard();
  setProperty(kInstanceProperty, 1);
  setAcceptDrops(true);
  trayArea_ = MakeNotificationArea();
  tray_ = std::make_unique<SystemTray>(*trayArea_, this, platform::WM_TRAYNOTIFY, kProgramIcon);
  TrayHandler::Hooks trayHooks;
  trayHooks.updateCaption = [this] { controller_->UpdateSongTitle(false, true); };
  trayHooks.showNote = [this](const QString& note) {
    banner_->ShowMessage(note, false, true, kBannerMs);
  };
  trayHooks.isEnabled = [this](int id) { return controller_->IsEnabled(id); };
  trayHandler_ =
      std::make_unique<TrayHandler>(*this, *tray_, settings_, module_, std::move(trayHooks));
  SetTrayTipHandler([this](const QString& caption) { trayHandler_->CaptionChanged(caption); });
  connect(controller_.get(), &PlayController::StateChanged, trayHandler_.get(),
          &TrayHandler::PlayStateChanged);
  repeatBox_->SetChecked(settings_.RepeatSongsList);
  playOrder_.SelectById(PlayOrder::Command(settings_.PlaySettings));
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  help->setContext(Qt::WindowShortcut);
  connect(help, &QShortcut::activated, this, [this] { HelpRequest(QCursor::pos()); });

  // What the settings file has to say shows once the window is up, after
  // what set-up itself shows.
  settings_.SetNoticeHandler([this](const std::string& text) {
    QTimer::singleShot(0, banner_, [this, note = QString::fromStdString(text)] {
      banner_->ShowMessage(note, false, true, kBannerMs);
    });
  });
  SetUpListCommands();
  if (!commandLine.isEmpty()) {
    if (startupPlay) {
      if (const auto list = settings_.GetStartupPlayFile()) {
        if (settings_.MinimizeToTray) platform::PostMessage(this, platform::WM_TRAYNOTIFY, 1, 0);
        LoadStartupList(PathText(*list));
        PostCommand(this, cmd::Play, nullptr);
      } else {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
      }
    } else {
      QMetaObject::invokeMethod(
          this, [this, commandLine] { OpenFileRequest(commandLine, true); }, Qt::QueuedConnection);
    }
  }
  // The position is polled only while there is a song whose position can
  // change the display.
  connect(controller_.get(), &PlayController::StateChanged, this, [this] {
    if (!controller_->SongActive())
      positionTimer_.stop();
    else if (!positionTimer_.isActive())
      positionTimer_.start(kPositionTimerMs, this);
  });
  controller_->UpdateSongTitle(true, true);
  controller_->UpdateTimeDisplay();
}

void MainWndw::SetUpKeyboard() {
  // Tab goes through the controls as the eye reads them: the transport, the
  // order controls, the list and its buttons, the caption buttons.
  const int order[] = {cmd::Play,
                       cmd::Pause,
                       cmd::Stop,
                       cmd::PreviousSong,
                       cmd::NextSong,
                       cmd::Rewind,
                       cmd::FastForward,
                       cmd::RepeatList,
                       cmd::PlaySequential,
                       cmd::PlayRandom,
                       cmd::PlayRandomPick,
                       cmd::ExpandCollapse,
                       cmd::SongsListControl,
                       cmd::AddSongs,
                       cmd::RemoveSongs,
                       cmd::MoveUp,
                       cmd::MoveDown,
                       cmd::NewList,
                       cmd::SaveList,
                       cmd::OpenList,
                       cmd::Minimise,
                       cmd::Close};
  QWidget* previous = nullptr;
  for (const int id : order) {
    QWidget* control = Control(id);
    if (control == nullptr) continue;
    if (previous != nullptr) setTabOrder(previous, control);
    previous = control;
  }
  UpdateStripFocus();

  // The classic keys of skinned players, in the window wherever the focus
  // is (an edited title keeps its keys).
  const struct {
    Qt::Key key;
    int id;
  } keys[] = {{Qt::Key_Z, cmd::PreviousSong},
              {Qt::Key_X, cmd::Play},
              {Qt::Key_C, cmd::Pause},
              {Qt::Key_V, cmd::Stop},
              {Qt::Key_B, cmd::NextSong}};
  for (const auto& k : keys) {
    auto* shortcut = new QShortcut(QKeySequence(k.key), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this,
            [this, id = k.id] { PostCommand(this, id, nullptr); });
  }
  for (const int direction : {-1, +1}) {
    auto* shortcut =
        new QShortcut(QKeySequence(direction < 0 ? Qt::Key_Left : Qt::Key_Right), this);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(true);
    connect(shortcut, &QShortcut::activated, this, [this, direction] { SeekBy(direction); });
  }
}

void MainWndw::SeekBy(int direction) {
  // The hold buttons' seek, five of their one-second steps at once: it
  // leaves the song paused or playing as it was, and says so when the song
  // cannot be positioned.
  const int step = direction < 0 ? cmd::Rewind : cmd::FastForward;
  for (int i = 0; i < kKeySeekMs / PlayController::kSeekStepMs; ++i)
    PostCommand(this, step, nullptr);
  PostCommand(this, cmd::EndSeek, nullptr);
}

void MainWndw::UpdateStripFocus() {
  // The controls of the expanded strip take no focus while it is hidden.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->geometry().top() < kCollapsedHeight || child->isWindow()) continue;
    const Qt::FocusPolicy shown = child == songsList_ ? Qt::StrongFocus : Qt::TabFocus;
    if (!Expanded && child->hasFocus()) {
      if (QWidget* play = Control(cmd::Play)) play->setFocus(Qt::OtherFocusReason);
    }
    child->setFocusPolicy(Expanded ? shown : Qt::NoFocus);
  }
}

void MainWndw::SetTrayTipHandler(std::function<void(const QString&)> handler) {
  viewPort_->trayTip = std::move(handler);
}

void MainWndw::PostError(const QString& text) {
  QMetaObject::invokeMethod(
      this, [this, text] { controller_->ShowError(text); }, Qt::QueuedConnection);
}

void MainWndw::EnablePlayCommands(QMenu* menu) const {
  if (!menu->property(kPlayCommandsWatched).toBool()) {
    menu->setProperty(kPlayCommandsWatched, true);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { EnablePlayCommands(menu); });
  }
  for (QAction* action : menu->actions()) {
    if (QMenu* sub = action->menu()) {
      EnablePlayCommands(sub);
      continue;
    }
    const int id = CommandIdOf(action);
    if (PlayController::HandlesCommand(id)) action->setEnabled(controller_->IsEnabled(id));
  }
}

QWidget* MainWndw::Control(int id) const {
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (ToolId(child) == id) return child;
  return nullptr;
}

QWidget* MainWndw::WindowAt(const QPoint& p) const {
  if (!rect().contains(p)) return nullptr;
  QWidget* child = childAt(p);
  while (child != nullptr && child->parentWidget() != this) child = child->parentWidget();
  return child != nullptr ? child : const_cast<MainWndw*>(this);
}

// --- commands --------------------------------------------------------------

bool MainWndw::event(QEvent* event) {
  if (const auto command = AsCommand(event)) {
    Command(command->id);
    return true;
  }
  if (const platform::WindowMessageEvent* message = platform::AsWindowMessage(event)) {
    if (message->message() == platform::WM_TRAYNOTIFY) {
      trayHandler_->Notify(message->wParam(), message->lParam());
    } else if (message->message() == platform::WM_SONGENDED) {
      controller_->SongEnded();
    } else if (message->message() == platform::WM_SONGCHANGED) {
      controller_->NextSongStarted();
    } else if (message->message() == platform::WM_SHOWERROR) {
      // The text is valid only during the call: the controller keeps a copy.
      const auto* text = reinterpret_cast<const char*>(message->wParam());
      controller_->ShowError(QString::fromLocal8Bit(text != nullptr ? text : ""));
    }
    return true;
  }
  return QWidget::event(event);
}

void MainWndw::Command(int id) {
  switch (id) {
    case cmd::ExpandCollapse:
      ExpandOrCollapse();
      break;
    case cmd::Close:
      QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
      break;
    case cmd::HelpText:
      ShowHelpText();
      break;
    case cmd::About:
      RunAbout();
      break;
    case cmd::Minimise:
    case cmd::MinimiseNormal:
    case cmd::MinimiseToTray:
    case cmd::RestoreFromTray:
      trayHandler_->Command(id);
      break;
    default:
      if (PlayController::HandlesCommand(id)) {
        if (listCommands_->Running())
          // Play commands wait while a list command changes the list.
          listCommands_->WhenFree([this, id] { Command(id); });
        else
          controller_->Command(id);
      } else if (ListCommands::Handles(id)) {
        listCommands_->Command(id);
      } else if (commandHandler_) {
        commandHandler_(id);
      }
      break;
  }
}

void MainWndw::OpenFileRequest(const QString& text, bool local, std::function<void(int)> opened) {
  // Shown un-minimised at the front, out of the notification area.
  if (!local) platform::SendMessage(this, platform::WM_TRAYNOTIFY, 0, 0);
  listCommands_->OpenFileRequest(text, !local, std::move(opened));
}

void MainWndw::RunAbout() {
  ofAboutDialog about(this);
  about.exec();
}

// --- help ------------------------------------------------------------------

int MainWndw::HelpStringId(const QWidget* window) const {
  if (window == nullptr) return kGreetingString;
  const int help = window->property(kHelpStringProperty).toInt();
  return help != 0 ? help : kGreetingString;
}

void MainWndw::HelpRequest(const QPoint& globalPos) {
  QWidget* target = WindowAt(mapFromGlobal(globalPos));
  HelpTarget = target;
  if (target == this)
    PostCommand(this, cmd::About, nullptr);
  else
    PostCommand(this, cmd::HelpText, nullptr);
}

void MainWndw::ShowHelpText() {
  const int id = HelpStringId(HelpTarget.data());
  banner_->ShowMessage(
      module_.String(id, id == kGreetingString ? kGreetingMaxChars : kHelpMaxChars), false, true,
      kBannerMs);
}

// --- context menus ---------------------------------------------------------

int MainWndw::SubMenuFor(const QWidget* window) const {
  switch (ControlIdOf(window)) {
    case cmd::SongsListControl:
      return 1;
    case cmd::SaveList:
      return 2;
    case cmd::OpenList:
      return 3;
    case cmd::Minimise:
      return 4;
    default:
      return 0;
  }
}

void MainWndw::PrepareSongsListMenu(QMenu* menu, bool anySelected, bool firstIsMpegAudio) {
  if (!anySelected) {
    delete FindCommand(menu, cmd::PlaySelectedSong);
    if (!menu->actions().isEmpty()) menu->removeAction(menu->actions().first());
    return;
  }
  if (firstIsMpegAudio) {
    menu->addSeparator();
    menu->addAction("Output &Wave file...")->setData(cmd::OutputWaveFile);
  }
  menu->addSeparator();
  menu->addAction("P&roperties")->setData(cmd::SongProperties);
}

std::unique_ptr<QMenu> MainWndw::ContextMenuFor(QWidget* window) {
  const MenuTemplate menus = module_.Menu(kContextMenu);
  const auto index = static_cast<size_t>(SubMenuFor(window));
  if (index >= menus.popups.size()) return nullptr;
  std::unique_ptr<QMenu> menu = BuildMenu(menus.popups[index], this);
  if (index == 1) {
    const int first = songsPort_->FirstSelectedRow();
    const bool anySelected = first >= 0;
    const bool firstIsMpeg = anySelected && songsPort_->Song(first)->GetSongType() == MpegAudio;
    PrepareSongsListMenu(menu.get(), anySelected, firstIsMpeg);
  } else if (index == 3) {
    settings_.AddRecentFilesToMenu(menu.get(), cmd::RecentFileFirst, cmd::OpenList);
  }
  EnablePlayCommands(menu.get());
  UpdateMenuStates(menu.get());
  return menu;
}

void MainWndw::contextMenuEvent(QContextMenuEvent* event) {
  QWidget* clicked = WindowAt(event->pos());
  if (clicked == nullptr) clicked = this;
  HelpTarget = clicked;
  std::unique_ptr<QMenu> menu = ContextMenuFor(clicked);
  if (!menu) return;
  if (QAction* chosen = menu->exec(event->globalPos())) {
    if (const int id = CommandIdOf(chosen)) PostCommand(this, id, nullptr);
  }
}

// --- painting, geometry and dragging ---------------------------------------

void MainWndw::paintEvent(QPaintEvent* event) {
  // A move to a screen of another scale repaints the whole window: the skin
  // is drawn for it first.
  UpdateSkinForScreen();
  if (!qFuzzyCompare(devicePixelRatioF(), 1.0)) {
    QPixmap buffer = SkinnedControl::ScreenBuffer(*this);
    {
      QPainter painter(&buffer);
      painter.drawPixmap(QRectF(QPointF(0, 0), kFaceSource.size()), skin_,
                         SkinnedControl::SkinSource(skin_, kFaceSource));
      if (Expanded)
        painter.drawPixmap(QRectF(QPointF(0, kStripTop), kStripSource.size()), skin_,
                           SkinnedControl::SkinSource(skin_, kStripSource));
    }
    QPainter(this).drawPixmap(0, 0, buffer);
    return;
  }
  // At scale 1 the window's backing store is the off-screen image, shown in
  // one step once painted; only the part to be shown again is painted. The
  // skin is copied a few rows at a time: Qt's raster engine hands a copy of
  // more rows to a pool of threads, which it would start (seven of them, each
  // with memory of its own) and wake for a copy that takes a fraction of a
  // millisecond.
  constexpr int kBandRows = 4;
  QPainter painter(this);
  const QRect area = event->rect();
  const auto copy = [&](const QRect& source, int top) {
    const QRect target = QRect(0, top, source.width(), source.height()) & area;
    for (int y = target.top(); y <= target.bottom(); y += kBandRows) {
      const QRect band(target.left(), y, target.width(),
                       std::min(kBandRows, target.bottom() + 1 - y));
      painter.drawPixmap(band, skin_, band.translated(source.left(), source.top() - top));
    }
  };
  copy(kFaceSource, 0);
  if (Expanded) copy(kStripSource, kStripTop);
}

void MainWndw::UpdateSkinForScreen() {
  const qreal ratio = devicePixelRatioF();
  if (qFuzzyCompare(skin_.devicePixelRatio(), ratio)) return;
  // The resource library holds the skin at ratio 1; at any other ratio the
  // artwork is drawn for it, fractional ratios included.
  skin_ =
      qFuzzyCompare(ratio, 1.0) ? module_.Bitmap(kSkinBitmap) : QPixmap::fromImage(DrawSkin(ratio));
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->update();
}

void MainWndw::ExpandOrCollapse() {
  Expanded = !Expanded;
  moreButton_->SetExpanded(Expanded);
  UpdateStripFocus();
  const int h = Expanded ? kExpandedHeight : kCollapsedHeight;
  const QScreen* on = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  const QRect area = on != nullptr ? on->geometry() : QRect(0, 0, kWidth, h);
  const int left = x();
  setFixedSize(kWidth, h);
  move(left, area.top() + (area.height() - h) / 2);
  update();
}

void MainWndw::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() != Qt::LeftButton || Dragging || !DragRect.contains(p)) {
    QWidget::mousePressEvent(event);
    return;
  }
  // Where the window system does not let a program place its own window,
  // it is asked to move the window instead.
  if (OnWayland() && windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
  // The press itself holds the mouse for this window until the release.
  Dragging = true;
  DragOrigin = p;
}

void MainWndw::mouseMoveEvent(QMouseEvent* event) {
  if (!Dragging) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  move(event->globalPosition().toPoint() - DragOrigin);
}

void MainWndw::mouseReleaseEvent(QMouseEvent* event) {
  if (Dragging && event->button() == Qt::LeftButton) {
    Dragging = false;
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void MainWndw::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && DragRect.contains(event->position().toPoint()))
    PostCommand(this, cmd::About, nullptr);
}

void MainWndw::timerEvent(QTimerEvent* event) {
  if (event->timerId() == positionTimer_.timerId())
    controller_->PositionTick();
  else
    QWidget::timerEvent(event);
}

// --- the songs list commands ------------------------------------------------

// What the list commands reach the window through.
class MainWndw::ListHost : public ListCommands::Host {
 public:
  explicit ListHost(MainWndw& window) : w_(window) {}
  bool SongActive() const override { return w_.controller_->SongActive(); }
  bool Converting() const override { return w_.controller_->Converting(); }
  void StopSong() override { w_.controller_->Command(cmd::Stop); }
  QString SongsListFileName() const override { return w_.controller_->SongsListFileName; }
  void SetSongsListFileName(const QString& path) override {
    w_.controller_->SongsListFileName = path;
  }
  void UpdateSongTitle(bool ticker, bool caption) override {
    w_.controller_->UpdateSongTitle(ticker, caption);
  }
  void SongsReordered() override { w_.controller_->SongsReordered(); }
  void SongsRemoved() override { w_.controller_->SongsRemoved(); }
  void ListReplaced() override { w_.controller_->ListReplaced(); }
  void ShowBanner(const QString& text) override {
    w_.banner_->ShowMessage(text, false, true, ListCommands::kBannerMs);
  }
  void BringToFront() override {
    if (w_.isMinimized()) {
      w_.showNormal();
    } else if (!w_.isVisible()) {
      // Shown again, and the notification-area icon removed (WM_USER+3).
      w_.trayHandler_->Notify(0, 0);
      if (!w_.isVisible()) w_.show();
    }
    w_.raise();
    w_.activateWindow();
  }
  bool EditSongProperties(SongsListItem& song) override {
    SongPropertiesDialog dialog(&w_, w_.module_, song, *w_.dialogs_);
    return dialog.exec() == QDialog::Accepted;
  }
  bool WindowBlocked() const override {
    return QApplication::activeModalWidget() != nullptr ||
           QApplication::activePopupWidget() != nullptr;
  }
  void KeepPainting() override {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }

 private:
  MainWndw& w_;
};

Dialogs& MainWndw::WindowDialogs() const {
  return *dialogs_;
}

void MainWndw::SetUpListCommands() {
  listHost_ = std::make_unique<ListHost>(*this);
  listCommands_ =
      std::make_unique<ListCommands>(*songsListWindow_, settings_, *dialogs_, *listHost_);
  connect(songsListWindow_, &ofListWindow::RequestPosted, this,
          [this](ofListWindow::Request request) { Command(CommandForListRequest(request)); });
  connect(
      songsListWindow_, &ofListWindow::TitleEdited, this,
      [this](int index, const std::string& title) { listCommands_->TitleEdited(index, title); });
}

void MainWndw::LoadStartupList(const QString& path) {
  // Part of the set-up: an error is shown as one that arose outside a
  // command (WM_SHOWERROR), and the set-up goes on.
  try {
    listCommands_->LoadSongsListFile(path);
  } catch (const std::exception& error) {
    PostError(QString::fromUtf8(error.what()));
  }
}

void MainWndw::UpdateMenuStates(QMenu* menu) const {
  for (QAction* action : menu->actions()) {
    if (QMenu* sub = action->menu()) {
      UpdateMenuStates(sub);
      continue;
    }
    const int id = CommandIdOf(action);
    if (id == 0) continue;
    if (const auto enabled = listCommands_->IsEnabled(id)) action->setEnabled(*enabled);
    if (const auto checked = listCommands_->IsChecked(id)) {
      action->setCheckable(true);
      action->setChecked(*checked);
    }
  }
}

void MainWndw::closeEvent(QCloseEvent* event) {
  if (listCommands_->Running()) {
    // A list command is still open: closing waits until it is done.
    event->ignore();
    listCommands_->WhenFree([this] { close(); });
    return;
  }
  if (!listCommands_->CanClose()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
  // Only a visible window counts as the last one closing: a window hidden in
  // the notification area (closed from its icon's menu or the media
  // controls) ends the program here.
  if (!isVisible() && QGuiApplication::quitOnLastWindowClosed()) QCoreApplication::quit();
}

void MainWndw::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (mime == nullptr || !mime->hasUrls()) return;
  for (const QUrl& url : mime->urls())
    if (!url.isLocalFile()) return;
  event->acceptProposedAction();
}

void MainWndw::dropEvent(QDropEvent* event) {
  QStringList paths;
  if (const QMimeData* mime = event->mimeData())
    for (const QUrl& url : mime->urls())
      if (url.isLocalFile()) paths << url.toLocalFile();
  event->acceptProposedAction();
  // The paths are copied; the work runs after this event has returned.
  listCommands_->FilesDropped(paths);
}
