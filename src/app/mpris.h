// The desktop's media controls: the MPRIS D-Bus interface.
//
// Mpris offers org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player on
// the session bus under the name org.mpris.MediaPlayer2.orfeola, so that
// media keys, the desktop's media panel and playerctl control the player.
// The methods call the same play commands as the window's buttons, with
// MPRIS's own meanings: Pause only pauses and Play only starts or resumes
// (neither ever shows "still playing"), PlayPause toggles, Seek and
// SetPosition keep the paused state and emit Seeked, OpenUri adds a file and
// plays it. LoopStatus ("None" or "Playlist") is the repeat-list box and
// Shuffle is true in the two random orders; setting them clicks the window's
// controls, so they are stored as the clicks are ("Track" is not offered,
// and setting Shuffle true chooses random pick). The properties follow the
// play state, the command enabling and those controls; Refresh sends
// PropertiesChanged for those that changed since it was last called.
// Metadata carries the song's artist, album, track number, genre and
// picture from its tags, read on a worker thread once the song has started
// (SongTags); until they are read it carries the title alone.
//
// It reaches the player only through MediaPlayerControls (WindowMediaControls
// over the main window, or a fake in tests). Without a session bus nothing
// is offered and the player runs as before.
//
// User-interface thread only; D-Bus calls arrive from the event loop. The
// tags are read on a worker thread of this object's own, which touches none
// of its state: the result comes back through the event loop, and the
// destructor waits for a read under way.
#ifndef APP_MPRIS_H
#define APP_MPRIS_H

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariantMap>
#include <cstdint>

#include "song_tags.h"

class MainWndw;
class QWidget;

// The player as the media controls drive it.
class MediaPlayerControls {
 public:
  // The song being played.
  struct Song {
    QString title;     // as the ticker shows it
    QString fileName;  // absolute path
    int64_t lengthMs = 0;
  };

  virtual ~MediaPlayerControls() = default;
  virtual bool SongActive() const = 0;  // playing or paused
  virtual bool SongPaused() const = 0;
  // The enabling of the play commands (1001, 1002, 1003, 1006, 1007).
  virtual bool IsEnabled(int id) const = 0;
  // Runs a play command as the window's button does; may throw AppError.
  virtual void Command(int id) = 0;
  // Meaningful while a song is active.
  virtual Song CurrentSong() const = 0;
  virtual int64_t PositionMs() = 0;
  // True when the active song can be positioned now.
  virtual bool Seekable() = 0;
  // Moves the active song to ms, keeping it paused or playing; may throw
  // AppError.
  virtual void SeekTo(int64_t ms) = 0;
  // Brings the window to the front, out of the notification area.
  virtual void Raise() = 0;
  // Closes the window as its close button does (a modified list is asked
  // about first).
  virtual void Quit() = 0;
  // Opens a local file as the command line does, then plays it: a song
  // (or a folder's first song) that was added, a songs list from its start.
  virtual void OpenFile(const QString& path) = 0;
  // The repeat-list box, and the play order (0 sequential, 1 random, 2
  // random pick). The setters click the window's controls.
  virtual bool RepeatList() const = 0;
  virtual void SetRepeatList(bool on) = 0;
  virtual int PlayOrder() const = 0;
  virtual void SetPlayOrder(int order) = 0;
  // Shows an error that a media-control request met.
  virtual void ReportError(const QString& text) = 0;
  // The player's volume in percent (0..100).
  virtual int Volume() const { return 100; }
  virtual void SetVolume(int /*percent*/) {}
};

// MediaPlayerControls over the main window and its play controller.
class WindowMediaControls final : public MediaPlayerControls {
 public:
  explicit WindowMediaControls(MainWndw& window) : window_(window) {}

  bool SongActive() const override;
  bool SongPaused() const override;
  bool IsEnabled(int id) const override;
  void Command(int id) override;
  Song CurrentSong() const override;
  int64_t PositionMs() override;
  bool Seekable() override;
  void SeekTo(int64_t ms) override;
  void Raise() override;
  void Quit() override;
  void OpenFile(const QString& path) override;
  void ReportError(const QString& text) override;
  int Volume() const override;
  void SetVolume(int percent) override;
  bool RepeatList() const override;
  void SetRepeatList(bool on) override;
  int PlayOrder() const override;
  void SetPlayOrder(int order) override;

 private:
  MainWndw& window_;
};

class Mpris : public QObject {
 public:
  static constexpr char kServiceName[] = "org.mpris.MediaPlayer2.orfeola";
  static constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";
  static constexpr char kTrackPathPrefix[] = "/org/mpris/MediaPlayer2/orfeola/track/";

  // Registers the object and takes kServiceName on bus; when another player
  // of ours holds that name (another display, same bus), a name with
  // ".instance<pid>" appended, as MPRIS asks. Registered() tells whether it
  // worked; without a bus it did not, and nothing else happens.
  Mpris(MediaPlayerControls& controls, QDBusConnection bus = QDBusConnection::sessionBus());
  ~Mpris() override;

  bool Registered() const { return registered_; }
  const QString& ServiceName() const { return serviceName_; }

  // Sends PropertiesChanged for the properties that changed since the last
  // call (a song started, stopped, ended, paused or resumed).
  void Refresh();

  // The keyboard's media keys, where no desktop service takes them first
  // (they then reach the focused window): play/pause, play, pause, stop,
  // next and previous on window with the meanings above. Works without a
  // bus too.
  void AddMediaKeys(QWidget* window);

  // The methods and properties of org.mpris.MediaPlayer2.Player; the D-Bus
  // adaptor forwards to them.
  void Play();
  void Pause();
  void PlayPause();
  void Stop();
  void Next();
  void Previous();
  void Seek(int64_t offsetUs);
  void SetPosition(const QString& trackId, int64_t positionUs);
  void OpenUri(const QString& uri);
  QString LoopStatus() const;
  void SetLoopStatus(const QString& status);
  bool Shuffle() const;
  void SetShuffle(bool on);
  QString PlaybackStatus() const;
  QVariantMap Metadata() const;
  int64_t PositionUs();
  bool CanGoNext() const;
  bool CanGoPrevious() const;
  bool CanPlay() const;
  bool CanPause() const;
  bool CanSeek();
  MediaPlayerControls& Controls() const { return controls_; }

  // Where the songs' pictures are written; the user's cache folder unless a
  // test says otherwise.
  QString ArtFolder = ArtCacheFolder();
  // Blocks until the tags being read are in (tests).
  void WaitForTags() { tagReader_.waitForDone(); }

 private:
  // The properties that PropertiesChanged reports.
  QVariantMap ChangingProperties();
  // Runs a command, showing an error it raises instead of letting it into
  // the D-Bus dispatch.
  void Run(int id);
  QString TrackId() const;

  MediaPlayerControls& controls_;
  QDBusConnection bus_;
  QString serviceName_;
  bool registered_ = false;
  QVariantMap last_;  // as last reported
  MediaPlayerControls::Song lastSong_;
  bool lastActive_ = false;
  uint64_t track_ = 0;  // counts the songs started, for mpris:trackid
  // The tags of track tagsTrack_; read by tagReader_, one file at a time.
  void ReadTags(const QString& fileName);
  SongTags tags_;
  uint64_t tagsTrack_ = 0;
  QThreadPool tagReader_;
  class PlayerAdaptor* player_ = nullptr;
};

#endif  // APP_MPRIS_H
