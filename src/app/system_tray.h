// The notification-area icon of the main window, and the window's rules for
// hiding into it.
//
// NotificationArea is the desktop's notification area as the program needs
// it: add, change and remove one icon, hand it its menu, and hear its clicks.
// QtNotificationArea puts it over QSystemTrayIcon, which speaks the
// StatusNotifierItem protocol where the desktop offers it and the X11
// system-tray protocol otherwise; tests use a fake.
//
// SystemTray wraps one icon of the main window with the shell's icon record
// (NotifyIconData) and its rules: Show, Modify, Hide, the tip cut to 63
// characters, "Invalid Icon!" for a missing icon. The clicks on the icon reach
// the owner window as the callback message (WM_USER+3 for the main window)
// with the icon id in wParam and the mouse message in lParam.
//
// TrayHandler is the main window's side: the WM_USER+3 handler with its four
// cases, the commands 1018, 1113, 1114 and 1115, the window manager's
// minimise becoming the hide to the notification area while "Minimize To
// Tray" is on, the tip kept equal to the caption while the window is hidden
// and the enabling of the icon's menu kept current. Where no notification
// area exists (no tray host, or the icon cannot be added) the window is
// minimised to the taskbar instead, and the user is told once, in the banner,
// when the window is next seen; if the host goes away while the window is
// hidden, the window is shown again.
//
// User-interface thread only; clicks arrive as posted window messages.
#ifndef APP_SYSTEM_TRAY_H
#define APP_SYSTEM_TRAY_H

#include <QBasicTimer>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "messages.h"

class QMenu;
class QSystemTrayIcon;
class QWidget;
class ResourceLibrary;
class ofSettings;

// The desktop's notification area, for one icon.
class NotificationArea {
 public:
  enum class Click {
    Activate,     // a single left click, or a host's "activate" request
    DoubleClick,  // a left double click (X11 system-tray hosts only)
    Context,      // a right click: the host shows the menu handed to it
    Middle,       // a middle click
  };

  virtual ~NotificationArea() = default;

  // True when the desktop has a host that shows notification-area icons.
  // Asked each time the window is to hide, and while it is hidden.
  virtual bool HostPresent() = 0;
  // True when the host reports a single click as the icon's activation and
  // never a double click (StatusNotifierItem hosts).
  virtual bool SingleClickActivates() = 0;
  // Puts the icon into the area with tip (empty for none); false when the
  // host did not take it.
  virtual bool Add(const QIcon& icon, const QString& tip) = 0;
  // Changes the icon and tip of the icon that was added; false on failure.
  virtual bool Modify(const QIcon& icon, const QString& tip) = 0;
  // Takes the icon out of the area; false on failure.
  virtual bool Delete() = 0;
  // The menu that the host shows on a right click, handed over ahead of
  // time (StatusNotifierItem hosts read it before any click). Not owned; null
  // for none.
  virtual void SetMenu(QMenu* menu) = 0;
  // Who hears the clicks on the icon.
  void SetClickHandler(std::function<void(Click)> handler) { clicked_ = std::move(handler); }

 protected:
  void Clicked(Click click) const {
    if (clicked_) clicked_(click);
  }

 private:
  std::function<void(Click)> clicked_;
};

// The notification area that the main window uses: a QtNotificationArea,
// unless tests set a maker of their own (an empty one restores the default).
std::unique_ptr<NotificationArea> MakeNotificationArea();
void SetNotificationAreaMaker(std::function<std::unique_ptr<NotificationArea>()> maker);

// The real notification area, over QSystemTrayIcon. The icon is made when it
// is first added or changed, not with the area: making it asks the session
// bus which protocol to speak (and, with no bus, tries to start one), which a
// start that never goes to the notification area need not wait for. A menu
// given before then is attached when the icon is made.
class QtNotificationArea final : public NotificationArea {
 public:
  QtNotificationArea();
  ~QtNotificationArea() override;

  bool HostPresent() override;
  bool SingleClickActivates() override;
  bool Add(const QIcon& icon, const QString& tip) override;
  bool Modify(const QIcon& icon, const QString& tip) override;
  bool Delete() override;
  void SetMenu(QMenu* menu) override;

 private:
  // The icon, made at the first call.
  QSystemTrayIcon& Icon();

  std::unique_ptr<QSystemTrayIcon> icon_;  // null until first needed
  QMenu* menu_ = nullptr;                  // the menu to attach
  bool statusNotifierHost_ = false;        // asked when the icon is made
};

class SystemTray {
 public:
  // Flags of NotifyIconData::uFlags: which fields are in force.
  static constexpr unsigned NIF_MESSAGE = 0x1;  // uCallbackMessage
  static constexpr unsigned NIF_ICON = 0x2;     // hIcon
  static constexpr unsigned NIF_TIP = 0x4;      // szTip
  // The tip field holds 64 characters with the terminator: 63 show.
  static constexpr int kTipSize = 64;

  // The shell's icon record.
  struct NotifyIconData {
    platform::HWND hWnd = nullptr;  // the owner window, which gets the callbacks
    unsigned uID = 1;               // the icon's id, passed back in wParam
    unsigned uFlags = 0;            // NIF_* flags
    uint32_t uCallbackMessage = 0;  // the message the owner gets for a click
    QIcon hIcon;                    // the icon shown
    QString szTip;                  // at most kTipSize - 1 characters
  };

  // Loads icon iconId from module (null: the program's own icons, which hold
  // icon 500) and fills the record; the icon is not shown yet. Raises
  // AppError "Invalid Icon!" when the icon is missing.
  SystemTray(NotificationArea& area, platform::HWND owner, uint32_t callbackMessage, int iconId,
             const ResourceLibrary* module = nullptr);
  // Hides a shown icon.
  ~SystemTray();
  SystemTray(const SystemTray&) = delete;
  SystemTray& operator=(const SystemTray&) = delete;

  // Sets the tip (none clears it) and puts the icon into the area; when it is
  // already shown, acts as Modify with the tip. Shown follows the area's
  // answer. Returns Shown.
  bool Show(const std::optional<QString>& tip);
  // Does nothing unless Shown: sets the tip (none clears it) and, when iconId
  // is not 0, the icon (raising "Invalid Icon!" as SetIcon does), then hands
  // both to the area.
  void Modify(const std::optional<QString>& tip, int iconId = 0,
              const ResourceLibrary* module = nullptr);
  // Does nothing unless Shown: takes the icon out of the area. Shown stays
  // true when that fails, so that a later Hide (or destruction) tries again.
  void Hide();

  // Copies at most 63 characters of text into szTip (cut between two
  // characters, never inside one) and sets NIF_TIP; none clears the tip and
  // NIF_TIP.
  void SetTip(const std::optional<QString>& text);
  // Takes icon iconId from module (null: the program's own). Raises AppError
  // "Invalid Icon!" for id 0 or a missing icon; the previous icon then stays.
  void SetIcon(int iconId, const ResourceLibrary* module = nullptr);

  // text cut to at most kTipSize - 1 characters (user-perceived characters:
  // a letter with its combining marks, an emoji of two UTF-16 units, each
  // count as one).
  static QString CutTip(const QString& text);

  NotificationArea& Area() const { return area_; }

  NotifyIconData Data;
  bool Shown = false;

 private:
  void Clicked(NotificationArea::Click click);

  NotificationArea& area_;
};

// The main window's handling of its notification-area icon. It watches the
// window (an event filter) for minimising and showing.
class TrayHandler : public QObject {
 public:
  // The text the banner shows, once, when the window had to go to the
  // taskbar because there is no notification area.
  static const char* const kNoTrayNote;
  // How often a hidden window checks that the tray host is still there.
  static constexpr int kHostCheckMs = 1000;
  // Sub-menu 5 of menu 1100 is the icon's menu.
  static constexpr int kMenuId = 1100;
  static constexpr int kIconSubMenu = 5;

  // What the handler needs from the main window besides the widget itself.
  struct Hooks {
    // The caption update of the play sequencing (caption only).
    std::function<void()> updateCaption;
    // Shows a note in the banner.
    std::function<void(const QString&)> showNote;
    // Whether a command of the icon's menu is enabled now; everything is
    // enabled when not set.
    std::function<bool(int)> isEnabled;
  };

  // window is the main window: the callback target of tray, the receiver of
  // the posted commands. module gives menu 1100, whose sub-menu 5 becomes the
  // icon's menu.
  TrayHandler(QWidget& window, SystemTray& tray, ofSettings& settings,
              const ResourceLibrary& module, Hooks hooks);
  ~TrayHandler() override;

  // WM_USER+3: lParam 0 with wParam 0 shows the window and removes the icon;
  // lParam 0 with wParam not 0 hides the window into the notification area
  // (or minimises it to the taskbar where there is none);
  // WM_LBUTTONDBLCLK posts command 1115; WM_RBUTTONUP brings the icon's menu
  // up to date (the area shows it). Anything else does nothing.
  void Notify(platform::WPARAM wParam, platform::LPARAM lParam);
  // Commands 1018 (minimise), 1113 (to the taskbar from now on), 1114 (to
  // the notification area from now on) and 1115 (restore). False for any
  // other id.
  bool Command(int id);

  // The caption the play sequencing just set: the tip while hidden.
  void CaptionChanged(const QString& caption);
  // Brings the enabling of the icon's menu up to date with the play state.
  void PlayStateChanged();
  // Shows the window again when the tray host went away while it is hidden.
  void CheckHost();

  // The icon's menu (sub-menu 5 of menu 1100) as handed to the area; null
  // when the resource library has no such sub-menu.
  QMenu* Menu() const { return menu_.get(); }
  // True when the window is hidden in the notification area.
  bool HiddenInTray() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void HideToTray();
  void Restore();
  void MinimiseToTaskbar();
  void TellNoteWhenSeen();
  void MakeMenu();

  QWidget& window_;
  SystemTray& tray_;
  ofSettings& settings_;
  const ResourceLibrary& module_;
  Hooks hooks_;
  std::unique_ptr<QMenu> menu_;
  QBasicTimer hostCheck_;
  bool inTaskbar_ = false;    // minimised to the taskbar for want of a notification area
  bool notePending_ = false;  // to be shown when the window is next seen
  bool noteGiven_ = false;    // once per run
};

#endif  // APP_SYSTEM_TRAY_H
