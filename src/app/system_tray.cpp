#include "system_tray.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTextBoundaryFinder>
#include <QTimerEvent>
#include <QWidget>

#include "app_error.h"
#include "command.h"
#include "command_ids.h"
#include "resources.h"
#include "session_bus.h"
#include "settings.h"
#include "window_messages.h"

namespace {

constexpr int kProgramIconId = 500;
constexpr char kInvalidIcon[] = "Invalid Icon!";

// Icon id from module, or from the program's own icons (icon 500) when no
// module is given; null when there is none.
QIcon LoadIcon(int id, const ResourceLibrary* module) {
  if (module != nullptr) return module->Icon(id);
  return id == kProgramIconId ? ProgramIcon() : QIcon();
}

std::function<std::unique_ptr<NotificationArea>()>& AreaMaker() {
  static std::function<std::unique_ptr<NotificationArea>()> maker;
  return maker;
}

// True when a StatusNotifierItem host is registered on the session bus: then
// Qt's tray icon speaks that protocol instead of the X11 system-tray one.
bool StatusNotifierHostRegistered() {
  QDBusConnection bus = SessionBusIfConfigured();
  if (!bus.isConnected()) return false;
  QDBusMessage get =
      QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                     "org.freedesktop.DBus.Properties", "Get");
  get << QStringLiteral("org.kde.StatusNotifierWatcher")
      << QStringLiteral("IsStatusNotifierHostRegistered");
  const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

}  // namespace

// --- the notification area ---------------------------------------------------

std::unique_ptr<NotificationArea> MakeNotificationArea() {
  if (AreaMaker()) return AreaMaker()();
  return std::make_unique<QtNotificationArea>();
}

void SetNotificationAreaMaker(std::function<std::unique_ptr<NotificationArea>()> maker) {
  AreaMaker() = std::move(maker);
}

QtNotificationArea::QtNotificationArea() = default;

QtNotificationArea::~QtNotificationArea() = default;

QSystemTrayIcon& QtNotificationArea::Icon() {
  if (icon_ != nullptr) return *icon_;
  icon_ = std::make_unique<QSystemTrayIcon>();
  // Qt chooses the protocol when the icon is made; so is it asked here.
  statusNotifierHost_ = StatusNotifierHostRegistered();
  if (menu_ != nullptr) icon_->setContextMenu(menu_);
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     switch (reason) {
                       case QSystemTrayIcon::Trigger:
                         Clicked(Click::Activate);
                         break;
                       case QSystemTrayIcon::DoubleClick:
                         Clicked(Click::DoubleClick);
                         break;
                       case QSystemTrayIcon::Context:
                         Clicked(Click::Context);
                         break;
                       case QSystemTrayIcon::MiddleClick:
                         Clicked(Click::Middle);
                         break;
                       case QSystemTrayIcon::Unknown:
                         break;
                     }
                   });
  return *icon_;
}

bool QtNotificationArea::HostPresent() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtNotificationArea::SingleClickActivates() {
  return statusNotifierHost_;
}

bool QtNotificationArea::Add(const QIcon& icon, const QString& tip) {
  if (!HostPresent()) return false;
  QSystemTrayIcon& shown = Icon();
  shown.setIcon(icon);
  shown.setToolTip(tip);
  shown.show();
  return shown.isVisible();
}

bool QtNotificationArea::Modify(const QIcon& icon, const QString& tip) {
  QSystemTrayIcon& changed = Icon();
  changed.setIcon(icon);
  changed.setToolTip(tip);
  return true;
}

bool QtNotificationArea::Delete() {
  // An icon never made was never shown.
  if (icon_ != nullptr) icon_->hide();
  return true;
}

void QtNotificationArea::SetMenu(QMenu* menu) {
  menu_ = menu;
  if (icon_ != nullptr) icon_->setContextMenu(menu);
}

// --- SystemTray ----------------------------------------------------------------

SystemTray::SystemTray(NotificationArea& area, platform::HWND owner, uint32_t callbackMessage,
                       int iconId, const ResourceLibrary* module)
    : area_(area) {
  Data.hWnd = owner;
  Data.uID = 1;
  Data.uFlags = NIF_MESSAGE | NIF_ICON;
  Data.uCallbackMessage = callbackMessage;
  SetIcon(iconId, module);
  area_.SetClickHandler([this](NotificationArea::Click click) { Clicked(click); });
}

SystemTray::~SystemTray() {
  area_.SetClickHandler(nullptr);
  Hide();
}

bool SystemTray::Show(const std::optional<QString>& tip) {
  if (Shown) {
    Modify(tip);
    return Shown;
  }
  SetTip(tip);
  Data.uFlags |= NIF_ICON;
  Shown = area_.Add(Data.hIcon, (Data.uFlags & NIF_TIP) != 0 ? Data.szTip : QString());
  return Shown;
}

void SystemTray::Modify(const std::optional<QString>& tip, int iconId,
                        const ResourceLibrary* module) {
  if (!Shown) return;
  SetTip(tip);
  if (iconId != 0) SetIcon(iconId, module);
  area_.Modify(Data.hIcon, (Data.uFlags & NIF_TIP) != 0 ? Data.szTip : QString());
}

void SystemTray::Hide() {
  if (!Shown) return;
  if (area_.Delete()) Shown = false;
}

void SystemTray::SetTip(const std::optional<QString>& text) {
  if (!text) {
    Data.szTip.clear();
    Data.uFlags &= ~NIF_TIP;
    return;
  }
  Data.szTip = CutTip(*text);
  Data.uFlags |= NIF_TIP;
}

void SystemTray::SetIcon(int iconId, const ResourceLibrary* module) {
  if (iconId == 0) throw AppError(kInvalidIcon);
  QIcon icon = LoadIcon(iconId, module);
  if (icon.isNull()) throw AppError(kInvalidIcon);
  Data.hIcon = std::move(icon);
  Data.uFlags |= NIF_ICON;
}

QString SystemTray::CutTip(const QString& text) {
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  for (int count = 0; count < kTipSize - 1; ++count) {
    const qsizetype next = characters.toNextBoundary();
    if (next < 0) break;
    end = next;
  }
  return text.left(end);
}

void SystemTray::Clicked(NotificationArea::Click click) {
  platform::LPARAM message = 0;
  switch (click) {
    case NotificationArea::Click::Activate:
      // A host that knows no double click activates the icon with one click;
      // that is what a double click asks on the other hosts.
      message = area_.SingleClickActivates() ? platform::WM_LBUTTONDBLCLK : platform::WM_LBUTTONUP;
      break;
    case NotificationArea::Click::DoubleClick:
      message = platform::WM_LBUTTONDBLCLK;
      break;
    case NotificationArea::Click::Context:
      message = platform::WM_RBUTTONUP;
      break;
    case NotificationArea::Click::Middle:
      message = platform::WM_MBUTTONUP;
      break;
  }
  platform::PostMessage(Data.hWnd, Data.uCallbackMessage, Data.uID, message);
}

// --- TrayHandler ---------------------------------------------------------------

const char* const TrayHandler::kNoTrayNote =
    "This desktop has no notification area, so ZOLV Orfeola was minimised to the taskbar "
    "instead.";

TrayHandler::TrayHandler(QWidget& window, SystemTray& tray, ofSettings& settings,
                         const ResourceLibrary& module, Hooks hooks)
    : window_(window), tray_(tray), settings_(settings), module_(module), hooks_(std::move(hooks)) {
  window_.installEventFilter(this);
  MakeMenu();
}

TrayHandler::~TrayHandler() {
  window_.removeEventFilter(this);
  tray_.Area().SetMenu(nullptr);
}

bool TrayHandler::HiddenInTray() const {
  return tray_.Shown && !window_.isVisible();
}

void TrayHandler::Notify(platform::WPARAM wParam, platform::LPARAM lParam) {
  switch (lParam) {
    case 0:
      if (wParam == 0)
        Restore();
      else
        HideToTray();
      break;
    case platform::WM_LBUTTONDBLCLK:
      PostCommand(&window_, cmd::RestoreFromTray, nullptr);
      break;
    case platform::WM_RBUTTONUP:
      // The area shows the menu it was handed; its enabling is made current
      // here too in case the play state changed unnoticed.
      PlayStateChanged();
      break;
    default:
      break;
  }
}

bool TrayHandler::Command(int id) {
  switch (id) {
    case cmd::Minimise:
      if (settings_.MinimizeToTray)
        platform::SendMessage(&window_, platform::WM_TRAYNOTIFY, 1, 0);
      else
        window_.showMinimized();
      if (hooks_.updateCaption) hooks_.updateCaption();
      return true;
    case cmd::MinimiseNormal:
      settings_.SetMinimizeToTray(false);
      PostCommand(&window_, cmd::Minimise, nullptr);
      return true;
    case cmd::MinimiseToTray:
      settings_.SetMinimizeToTray(true);
      PostCommand(&window_, cmd::Minimise, nullptr);
      return true;
    case cmd::RestoreFromTray:
      platform::PostMessage(&window_, platform::WM_TRAYNOTIFY, 0, 0);
      return true;
    default:
      return false;
  }
}

void TrayHandler::HideToTray() {
  // Hiding with no notification area would leave the user nothing to click.
  if (!tray_.Area().HostPresent()) {
    MinimiseToTaskbar();
    return;
  }
  window_.hide();
  PlayStateChanged();  // the list may have changed since the last play state
  // The tip is the caption from the start, also for the hide of start-up play.
  if (!tray_.Show(window_.windowTitle())) {
    MinimiseToTaskbar();
    return;
  }
  inTaskbar_ = false;
  hostCheck_.start(kHostCheckMs, this);
}

void TrayHandler::Restore() {
  hostCheck_.stop();
  inTaskbar_ = false;
  window_.showNormal();
  window_.raise();
  window_.activateWindow();
  tray_.Hide();
}

void TrayHandler::MinimiseToTaskbar() {
  inTaskbar_ = true;
  if (!noteGiven_) notePending_ = true;
  window_.showMinimized();
}

void TrayHandler::TellNoteWhenSeen() {
  // Seen: shown and not minimised, or active (a Wayland compositor does not
  // say when it restores a minimised window, but it activates it).
  if (!notePending_ || !window_.isVisible()) return;
  if (window_.isMinimized() && !window_.isActiveWindow()) return;
  notePending_ = false;
  noteGiven_ = true;
  if (hooks_.showNote) hooks_.showNote(kNoTrayNote);
}

void TrayHandler::CaptionChanged(const QString& caption) {
  if (HiddenInTray()) tray_.Modify(caption);
}

void TrayHandler::CheckHost() {
  if (!HiddenInTray()) {
    hostCheck_.stop();
    return;
  }
  if (!tray_.Area().HostPresent()) Restore();
}

void TrayHandler::MakeMenu() {
  const MenuTemplate menus = module_.Menu(kMenuId);
  if (menus.popups.size() <= static_cast<size_t>(kIconSubMenu)) return;
  menu_ = ::BuildMenu(menus.popups[kIconSubMenu], nullptr);
  connect(menu_.get(), &QMenu::triggered, this, [this](QAction* action) {
    if (const int id = CommandIdOf(action)) PostCommand(&window_, id, nullptr);
  });
  // The host may show it at any time; it is brought up to date before that
  // too where the host says so.
  connect(menu_.get(), &QMenu::aboutToShow, this, &TrayHandler::PlayStateChanged);
  tray_.Area().SetMenu(menu_.get());
  PlayStateChanged();
}

void TrayHandler::PlayStateChanged() {
  if (!menu_ || !hooks_.isEnabled) return;
  for (QAction* action : menu_->actions()) {
    switch (const int id = CommandIdOf(action)) {
      case cmd::Play:
      case cmd::Stop:
      case cmd::Pause:
      case cmd::NextSong:
      case cmd::PreviousSong:
        action->setEnabled(hooks_.isEnabled(id));
        break;
      default:
        break;
    }
  }
}

bool TrayHandler::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_) return false;
  if (event->type() == QEvent::WindowStateChange) {
    if (!window_.isMinimized()) {
      inTaskbar_ = false;
    } else if (settings_.MinimizeToTray && !inTaskbar_ && window_.isVisible()) {
      // The window manager minimised the window (a shortcut, a taskbar
      // click): with "Minimize To Tray" on that is the hide of command 1018.
      PostCommand(&window_, cmd::Minimise, nullptr);
    }
    TellNoteWhenSeen();
  } else if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) {
    TellNoteWhenSeen();
  }
  return false;
}

void TrayHandler::timerEvent(QTimerEvent* event) {
  if (event->timerId() == hostCheck_.timerId())
    CheckHost();
  else
    QObject::timerEvent(event);
}
