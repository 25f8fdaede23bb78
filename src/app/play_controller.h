// PlayController: the play sequencing of the main window, without widgets.
//
// It holds the play state (CurrentIndex, SeekPosition, Seeking,
// PausedBeforeSeek, PickList, SongsListFileName) and turns the play commands,
// the song player's end-of-song and error reports and the position timer's
// ticks into calls on the song player and the displays. It reaches the rest
// of the program only through the narrow interfaces below, so tests drive it
// with a scripted player, a plain list and a seeded generator; MainWndw wires
// it to OrfeolaPlayer, ofListWindow, the displays and the settings.
//
// The window's buttons, menus and keys, the notification-area icon and the
// desktop media controls all call the same controller.
//
// Errors: a command that fails throws AppError with the complete text for the
// user (Command lets it reach the application's top-level handler); reports
// that arise outside a command (ShowError, SongEnded, PositionTick) never
// throw and show their text through the window (banner or message box).
//
// User-interface thread only.
#ifndef APP_PLAY_CONTROLLER_H
#define APP_PLAY_CONTROLLER_H

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs.h"
#include "play_order.h"
#include "songs_list_item.h"

// The song player as the controller uses it (OrfeolaPlayer, or a fake).
// Play, Stop, Pause, Resume, Seek, GetPosition and IsSeekable throw AppError
// with the text for the user.
class SongPlayer {
 public:
  virtual ~SongPlayer() = default;
  virtual bool IsActive() const = 0;  // a song is open, playing or paused
  virtual bool IsPaused() const = 0;
  virtual int32_t SongLength() const = 0;  // ms
  // Starts item (a copy is kept); MPEG audio goes into waveFile instead of
  // the sound device when waveFile is not empty. The player posts the end of
  // the song (after its repeats) to the window, which calls SongEnded.
  virtual void Play(const SongsListItem& item, const std::string& waveFile) = 0;
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Seek(int32_t ms) = 0;
  virtual int32_t GetPosition() = 0;
  virtual bool IsSeekable() = 0;
  // Makes next ready to follow the current song once its repeats are over,
  // so that it starts the moment the current one ends (null: nothing follows,
  // the player reports the end). A later call replaces an earlier one; Stop
  // and Play forget it. The player plays its own copy; it keeps the pointer
  // only to name the song it started (StartedEntry).
  virtual void PrepareNext(const SongsListItem* next) = 0;
  // The entry given to PrepareNext for the song the player moved on to by
  // itself; the window then calls NextSongStarted.
  virtual const SongsListItem* StartedEntry() const = 0;
};

// The songs list as the controller reads it (ofListWindow, or a plain list).
class SongsSource {
 public:
  virtual ~SongsSource() = default;
  virtual int SongCount() const = 0;
  // The entry at row, owned by the list; null when out of range. The same
  // object stays with its entry through moves, sorts and shuffles.
  virtual const SongsListItem* Song(int row) const = 0;
  // The first selected row, -1 when none.
  virtual int FirstSelectedRow() const = 0;
};

// The window side: displays, caption, tray tip, the play-order controls and
// their settings.
class PlayView {
 public:
  virtual ~PlayView() = default;
  // Time display state (TimerWindow: 0 playing .. 4 fast-forwarding) and time.
  virtual void SetTimeDisplay(int state, int32_t ms) = 0;
  virtual void SetTickerText(const QString& text) = 0;
  virtual void SetCaption(const QString& text) = 0;
  // The notification-area tip, changed only while the window is hidden.
  virtual void SetTrayTip(const QString& text) = 0;
  virtual void ShowBanner(const QString& text, bool highlight, bool autoTiming, int ms) = 0;
  virtual bool IsWindowVisible() const = 0;    // shown (not hidden to the tray)
  virtual bool IsWindowMinimized() const = 0;  // iconic
  virtual void BringToFront() = 0;
  // The repeat-list check box and the selected play-order radio (0, 1, 2).
  virtual bool RepeatSongsList() const = 0;
  virtual int PlayOrder() const = 0;
  // Writes the setting through to the store.
  virtual void StoreRepeatSongsList(bool on) = 0;
  virtual void StorePlayOrder(int order) = 0;
};

class PlayController : public QObject {
  Q_OBJECT

 public:
  enum PlayOrderKind : int {
    PlaySequential = PlayOrder::PlaySequential,
    PlayRandom = PlayOrder::PlayRandom,
    PlayRandomPick = PlayOrder::PlayRandomPick
  };
  static constexpr int kBannerMs = 2500;
  static constexpr int32_t kSeekStepMs = 1000;

  // appName is the application name of captions and message boxes. random
  // gives the r of "r mod count" (std::rand when empty).
  PlayController(SongPlayer& player, SongsSource& songs, PlayView& view, Dialogs& dialogs,
                 QString appName, std::function<unsigned()> random = {});
  ~PlayController() override;

  // The player's Playing / Paused flags.
  bool SongActive() const;
  bool SongPaused() const;
  // A song is being converted into a wave file (it is also active).
  bool Converting() const { return conversion_.has_value(); }

  // The play commands 1001-1008, 1021-1024, 1116 and 1117 (a double click in
  // the songs list is 1116); other ids are ignored. Throws AppError with the
  // text for the user when playing or converting fails.
  void Command(int id);
  // Whether id is one of the commands above.
  static bool HandlesCommand(int id);
  // Whether a menu item with id is enabled: 1001 when (no song is active and
  // the list has rows) or a song is paused; 1002, 1003, 1006, 1007 while a
  // song is active; true for any other id.
  bool IsEnabled(int id) const;

  // WM_SONGENDED: the current song and its repeats are over. Acted on only
  // while no song is active (a report on its way while another song started
  // is stale).
  void SongEnded();
  // The song player has moved on by itself to the song it was given with
  // PrepareNext, and that song is now heard: the play state, the caption,
  // ticker and time display follow it, and the song after it is made ready.
  void NextSongStarted();
  // WM_SHOWERROR: an error that arose outside a command. Brings the window to
  // the front, updates the title, and shows text in the banner (with a beep)
  // when the window is visible and not minimised, in a message box otherwise.
  // A conversion under way that the error ends is cleaned up first.
  void ShowError(const QString& text);
  // Timer 5: reads the position while a song is active and not seeking, and
  // updates the time display. A failing read is reported once and stops the
  // song.
  void PositionTick();

  // Refreshes the ticker and/or the caption (and the tray tip while hidden).
  void UpdateSongTitle(bool ticker, bool caption);
  // Sets the time display from the player state.
  void UpdateTimeDisplay();

  // The list commands call these after changing the list under the play
  // state. SongsReordered: after a sort, shuffle or move; CurrentIndex
  // follows the entry being played, PickList is emptied. SongsRemoved: as
  // above, CurrentIndex 0 when the entry is gone. ListReplaced: after a load
  // that replaces the list, or New; CurrentIndex 0, PickList emptied.
  // Each also makes ready the song that now comes next.
  void SongsReordered();
  void SongsRemoved();
  void ListReplaced();

  // What follows the end of the current song as things stand (the list, the
  // play order, "Repeat Songs List"), without changing anything.
  PlayOrder::AfterEnd Upcoming();

  // The song-list file last loaded or saved; the title when nothing plays.
  QString SongsListFileName;

  // The play state.
  int32_t CurrentIndex = 0;
  int32_t SeekPosition = 0;  // ms
  bool Seeking = false;
  bool PausedBeforeSeek = false;
  std::vector<RndPickListElement> PickList;

  // The lasting part of the wave-output file dialog.
  FileDialogData WaveDialog;

 signals:
  // The play state or the title changed (a song started, stopped, paused,
  // resumed or ended; the caption changed), or the repeat-list box or the
  // play order was clicked. Observers (tray tip and menu, desktop media
  // controls) read SongActive, SongPaused, the caption and those controls.
  void StateChanged();

 public:
  // The caption last set (also the tray tip while hidden).
  const QString& Caption() const { return caption_; }

  // The parts of the sequencing, public for the tests.
  void ChooseNextSong(int direction);
  void PlaySong(int row, const std::optional<QString>& waveFile);
  void PlaySelectedSong(bool toWave);

 private:
  struct Conversion {
    QString target;     // the wave file asked for
    QString temporary;  // written by the decoder beside the target
    std::string title;  // of the song converted
  };

  void Play();
  void StopCommand();
  void PauseCommand();
  void SeekCommand(int id);
  void EndSeek();
  void NextOrPrevious(int direction);
  void Banner(const QString& text);
  void NoSongBanner();
  std::optional<QString> AskWaveFile(const SongsListItem& song);
  void StopPlayer();
  void EndConversion(bool completed, const QString& failure);
  void ShowDeferred(const QString& text);
  void FollowPlayedEntry(bool removed);
  void Changed();
  int Random();
  // The random draw of the next choice: drawn once, when first needed, and
  // kept until a choice has used it, so that asking ahead draws nothing twice.
  unsigned PendingDraw();
  void UsePosition(const PlayOrder::Position& position, bool drawUsed);
  // Tells the player which song follows the current one.
  void PrepareUpcoming();

  SongPlayer& player_;
  SongsSource& songs_;
  PlayView& view_;
  Dialogs& dialogs_;
  QString appName_;
  std::function<unsigned()> random_;
  const SongsListItem* playing_ = nullptr;  // the list's entry of the song started last
  std::optional<Conversion> conversion_;
  std::string playingTitle_;     // its title when it started
  bool positionFailed_ = false;  // a failed position read was reported for this song
  QString caption_;
  bool lastActive_ = false, lastPaused_ = false;  // as last told to the observers
  QString lastCaption_;
  std::optional<unsigned> pendingDraw_;
  // The entries made ready since the current song started, with their
  // titles then (the one started may have left the list since).
  std::vector<std::pair<const SongsListItem*, std::string>> prepared_;
};

#endif  // APP_PLAY_CONTROLLER_H
