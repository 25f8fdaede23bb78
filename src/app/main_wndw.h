// MainWndw: the player's skinned main window.
//
// A captionless window of 350 x 256 (399 when expanded to show the songs
// list), centred on the screen, painted from the skin bitmap 2500 of the
// resource library. It creates every child control at its place, shows
// tooltips and help texts, offers the context menus of menu 1100, can be
// dragged by its logo area and opens the about box.
//
// Commands reach the window as WM_COMMAND messages (posted by its controls and
// menus, or by PostCommand). The window-level commands are handled here; the
// play commands go to the play controller, which plays the songs list on the
// window's song player (OrfeolaPlayer, created with the window: the decoder
// library is bound then); every other command goes to the command handler
// (the list commands).
//
// User-interface thread only.
#ifndef APP_MAIN_WNDW_H
#define APP_MAIN_WNDW_H

#include <QBasicTimer>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "check_boxes.h"

class BannerMessageWindow;
class FloatButton;
class QMenu;
class ResourceLibrary;
class TickerTapeWindow;
class TimerWindow;
class ofCheckBox;
class ofHoldButton;
class ofMoreButton;
class ofRadioButton;
class ofSettings;
class ofListWindow;
class SongsListModel;
class OrfeolaPlayer;
class PlayController;
class OrfeolaSongPlayer;
class ListWindowSongs;
class WindowPlayView;
class Dialogs;
class QtDialogs;
class ListCommands;
class NotificationArea;
class SystemTray;
class TrayHandler;

class MainWndw : public QWidget {
 public:
  static constexpr int kWidth = 350;
  static constexpr int kCollapsedHeight = 256;
  static constexpr int kExpandedHeight = 399;
  static constexpr int kPositionTimerMs = 350;  // timer 5
  static constexpr int kKeySeekMs = 5000;       // Left and Right seek this far
  static constexpr char kInstanceProperty[] = "ZOLVOF100Vardenoske";
  static constexpr char kSonidecLibrary[] = "SONIDEC.DLL";

  // Builds the window and its children, then sets it up: tooltips, the
  // single-instance marker, the repeat and play-order controls from the
  // settings, the command line (startupPlay: play the start-up songs list, or
  // end the program with status 1 when none is set; otherwise a non-empty
  // command line is a file to open), the position timer and the title.
  // Raises AppError when the skin bitmap is missing from module, and the
  // decoder library binding's error ("Unable to load module SONIDEC.DLL",
  // "Invalid MPEG Library!") when the song player cannot be set up;
  // libraryName is the library the song player binds. The window is not
  // shown.
  MainWndw(QWidget* parent, const QString& title, ResourceLibrary& module, ofSettings& settings,
           bool startupPlay, const QString& commandLine, const char* libraryName = kSonidecLibrary);
  ~MainWndw() override;

  // The logo area: dragging there moves the window, a double click opens the
  // about box. Left and top inclusive, right and bottom exclusive.
  static const QRect DragRect;

  // Runs command id as if a control or a menu had sent it.
  void Command(int id);
  // Receives every command that neither the window, the play controller
  // nor the list commands handle.
  void SetCommandHandler(std::function<void(int)> handler) { commandHandler_ = std::move(handler); }
  // The open-file request: posted to the window for the program's own
  // command line (local true) and called by the single-instance channel for
  // a second copy's (local false: the window comes to the front first). The
  // text holds paths separated by NUL (CommandLineText). Returns at once when
  // the window is busy; the paths are opened once it is free. opened, when
  // given, is called with the first row that each path added (a songs list
  // loaded: row 0).
  void OpenFileRequest(const QString& text, bool local, std::function<void(int)> opened = {});

  // The songs list commands, the songs list they work on and its view.
  ListCommands& Lists() const { return *listCommands_; }
  SongsListModel& Songs() const { return *songs_; }
  ofListWindow* SongsListWindow() const { return songsListWindow_; }
  // The file dialogs and message boxes of the window's commands.
  Dialogs& WindowDialogs() const;
  // Sets the enabled state and check mark of every command item of menu
  // (and its sub-menus) as the commands decide them.
  void UpdateMenuStates(QMenu* menu) const;

  // A help request with the mouse at globalPos (F1): the window under the
  // mouse becomes HelpTarget; the bare window opens the about box, anything
  // else shows its help text in the banner.
  void HelpRequest(const QPoint& globalPos);
  // The resource string id of the help text of a window.
  int HelpStringId(const QWidget* window) const;
  // The context menu for a click on window (a child or the window itself):
  // sub-menu 1 for the songs list, 2 for Save, 3 for Open, 4 for Minimise,
  // 0 elsewhere, prepared for showing. The caller owns it.
  std::unique_ptr<QMenu> ContextMenuFor(QWidget* window);
  // The sub-menu of menu 1100 that a click on window shows.
  int SubMenuFor(const QWidget* window) const;
  // Sub-menu 1 as it is shown: without a selection its first two items go;
  // with one, "Output &Wave file..." (when the first selected song is MPEG
  // audio) and "P&roperties" are appended, each after a separator.
  static void PrepareSongsListMenu(QMenu* menu, bool anySelected, bool firstIsMpegAudio);

  // Expands or collapses: the left edge stays, the window is centred
  // vertically on its screen.
  void ExpandOrCollapse();
  bool IsExpanded() const { return Expanded; }

  // The direct child of this window at local point p; this window itself
  // when p is on the bare background, null when p is outside.
  QWidget* WindowAt(const QPoint& p) const;
  // The child with control id id; the hold buttons are found by their hold
  // command (their control id is the release command 1008).
  QWidget* Control(int id) const;

  TickerTapeWindow* Ticker() const { return ticker_; }
  TimerWindow* TimeDisplay() const { return timeDisplay_; }
  BannerMessageWindow* Banner() const { return banner_; }
  ZOLVRadioButtonsGroup& PlayOrderGroup() { return playOrder_; }
  ofCheckBox* RepeatBox() const { return repeatBox_; }
  ofMoreButton* MoreButton() const { return moreButton_; }
  QWidget* SongsList() const { return songsList_; }
  const QPixmap& Skin() const { return skin_; }
  // The notification-area icon and the window's rules for hiding into it.
  SystemTray& TrayIcon() const { return *tray_; }
  TrayHandler& Tray() const { return *trayHandler_; }

  // The play sequencing and the song player.
  PlayController& Play() const { return *controller_; }
  OrfeolaPlayer& Player() const { return *player_; }
  // The volume of every song in percent (0..100): applied to the song player
  // and kept in the settings; announce shows "Volume 85%" in the banner (the
  // mouse wheel over the time display does).
  void SetVolume(int percent, bool announce);
  int Volume() const;
  static constexpr int kVolumeStep = 5;  // percent per wheel notch
  // Called after every change of the volume (the desktop's media controls
  // report it).
  std::function<void()> volumeChanged;
  // Enables the play commands of menu (and its sub-menus) by the play state;
  // done again each time the menu or one of its sub-menus opens.
  void EnablePlayCommands(QMenu* menu) const;
  // Receives the caption while the window is hidden to the notification area.
  void SetTrayTipHandler(std::function<void(const QString&)> handler);
  // Shows text as an error that arose outside a command (the WM_SHOWERROR
  // handling), later from the event loop; the text is copied.
  void PostError(const QString& text);

  bool Expanded = false;
  bool Dragging = false;
  QPoint DragOrigin;
  QPointer<QWidget> HelpTarget;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // Creates the children from the rows of window_controls.h, in their order.
  void CreateControls();
  QWidget* CreateSongsList(int id, const QRect& place);
  void SetUp(bool startupPlay, const QString& commandLine);
  // Tab order, the focus of the strip's controls, the classic keys.
  void SetUpKeyboard();
  // Draws the skin for the window's device pixel ratio when it has another.
  void UpdateSkinForScreen();
  void UpdateStripFocus();
  // Left (-1) and Right (+1): seeks kKeySeekMs back or forward.
  void SeekBy(int direction);
  void ShowHelpText();
  void RunAbout();
  void SetUpListCommands();
  void LoadStartupList(const QString& path);

  QString appName_;
  ResourceLibrary& module_;
  ofSettings& settings_;
  QPixmap skin_;  // shared with every skinned control
  ZOLVRadioButtonsGroup playOrder_;

  TickerTapeWindow* ticker_ = nullptr;
  TimerWindow* timeDisplay_ = nullptr;
  BannerMessageWindow* banner_ = nullptr;
  ofCheckBox* repeatBox_ = nullptr;
  ofMoreButton* moreButton_ = nullptr;
  QWidget* songsList_ = nullptr;

  std::unique_ptr<OrfeolaPlayer> player_;
  std::unique_ptr<QtDialogs> dialogs_;
  std::unique_ptr<OrfeolaSongPlayer> playerPort_;
  std::unique_ptr<ListWindowSongs> songsPort_;
  std::unique_ptr<WindowPlayView> viewPort_;
  std::unique_ptr<PlayController> controller_;
  QBasicTimer positionTimer_;  // timer 5
  std::function<void(int)> commandHandler_;

  // The list commands and what they reach the window through.
  class ListHost;
  SongsListModel* songs_ = nullptr;  // a child of the window, made before its view
  ofListWindow* songsListWindow_ = nullptr;
  std::unique_ptr<ListHost> listHost_;
  std::unique_ptr<ListCommands> listCommands_;

  // The notification area, its icon and the rules, destroyed in this order's
  // reverse: clean-up removes a shown icon.
  std::unique_ptr<NotificationArea> trayArea_;
  std::unique_ptr<SystemTray> tray_;
  std::unique_ptr<TrayHandler> trayHandler_;
};

#endif  // APP_MAIN_WNDW_H
