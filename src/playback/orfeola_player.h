// OrfeolaPlayer: the song player. A hidden window, child of the main window,
// that plays one songs-list entry at a time through the engine its media type
// needs (SongEngine: the decoder library for MPEG audio, the MCI "cdaudio"
// device for CD tracks, MCI with the file as element for everything else). It
// notices the end of a song, replays it while the entry's repeat count lasts,
// and then goes on with the song the main window made ready (PrepareNext),
// telling it with WM_SONGCHANGED once that song is heard, or posts
// WM_SONGENDED when none was made ready. When a replay fails it sends
// WM_SHOWERROR to the parent with the address of the error text (valid during
// the call).
//
// Songs follow each other without a gap: one output stream stays open from
// song to song. An MPEG song that follows an MPEG song of the same sampling
// rate and channels (also its own repeat) is queued on the library's stream,
// so its first sample follows the last one of the song before. Any other next
// song is opened and prerolled on its own engine while the current one plays,
// and started the moment the current one ends. Never two songs at once: a song
// starts only once the one before has been heard to its end, and Stop drops
// whatever is queued or prerolled. A conversion into a wave file queues
// nothing.
//
// Operations throw AppError with the text the user is to see; the state keeps
// its value from before the failing step.
//
// A NOTE ON THREADS: everything runs on the user-interface thread, driven by
// calls, MM_MCINOTIFY messages and a timer that runs only while an MPEG song
// plays and is not paused: every 50 ms, every 5 ms in the last moments of a
// song whose successor must be started by hand (the decoding thread writes
// nothing but the completion bytes that the timer polls).
#ifndef PLAYBACK_ORFEOLA_PLAYER_H
#define PLAYBACK_ORFEOLA_PLAYER_H

#include <QBasicTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

#include "maplayer.h"
#include "song_engine.h"
#include "songs_list_item.h"

class OrfeolaPlayer : public QWidget {
 public:
  static constexpr char kWindowClassName[] = "ZOLV Orfeola Player";
  static constexpr int kEndTestIntervalMs = 50;
  static constexpr int kCloseEndTestIntervalMs = 5;
  // How near its end a song is when the end test runs at the shorter interval.
  static constexpr int kNearEndMs = 400;

  // The song player's state. Idle: no song is open (also from the moment a
  // song's end without a successor has been noticed: the end is reported and
  // a new Play starts afresh). Playing and Paused: the current song is open
  // on its engine.
  //   Idle -Play-> Playing -Pause-> Paused -Resume, Seek, Play-> Playing
  //   Playing, Paused -Stop-> Idle
  //   Playing -end, a repeat or a song made ready-> Playing (that song)
  //   Playing -end, nothing follows, or the next one fails to start-> Idle
  enum class State { Idle, Playing, Paused };

  // Set-up: loads and initialises libraryName for the decoder engine. A
  // failure there throws AppError out of the constructor (MAPlayer's texts).
  // parent receives the player's messages.
  explicit OrfeolaPlayer(QWidget* parent, const char* libraryName = MAPlayer::kLibraryName);
  // Clean-up: stops any song, closes the devices, unloads the library. An
  // error on the way is shown in a message box.
  ~OrfeolaPlayer() override;

  // Idle: starts entry (a copy is kept). MPEG songs go into waveFileName when
  // it is given, instead of the sound device. Paused: resumes. Playing: nothing.
  void Play(const SongsListItem& entry, const char* waveFileName = nullptr);
  // Stops and closes the song when one is playing; what was made ready is
  // dropped and heard nothing of.
  void Stop();
  void Pause();
  void Resume();
  // Moves to milliseconds (clamped to 0 .. Length) and leaves the song playing,
  // also when it was paused.
  void Seek(int32_t milliseconds);
  // Position heard in ms; 0 when not playing. Also re-reads Length.
  int32_t GetPosition();
  // Whether Seek can work; false when not playing.
  bool IsSeekable();
  // The CD track number of a CD song, -1 for any other song.
  int32_t GetCdTrack() const;
  const SongsListItem& GetCurrentSong() const { return CurrentSong; }

  // The song to play when the current one and its repeats are over (null:
  // none; the end is then reported with WM_SONGENDED). A copy of next is
  // made ready at once: queued on the stream, or opened on its own engine.
  // A later call replaces it, unless the one made ready is already on its
  // way to the device. key names the song in StartedKey; it is never
  // dereferenced. Stop and Play forget it.
  void PrepareNext(const SongsListItem* next, const void* key);
  void PrepareNext(const SongsListItem* next) { PrepareNext(next, next); }
  // The key of the song made ready that the player last moved on to.
  const void* StartedKey() const { return startedKey_; }

  // The volume in percent (0..100) of every kind of song: the decoder's
  // stream for MPEG audio, the MCI devices' levels for the others. Kept for
  // the songs played later.
  void SetVolume(int percent);
  int Volume() const { return volume_; }

  State GetState() const { return state_; }
  // State that the main window reads.
  bool Playing() const { return state_ != State::Idle; }  // started and not stopped
  bool Paused() const { return state_ == State::Paused; }
  int32_t Length = 0;  // ms; re-read with each GetPosition

 protected:
  bool event(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // The song that follows the current one.
  struct Upcoming {
    SongsListItem song;                  // the copy that plays
    const void* key = nullptr;           // PrepareNext's key; null for a repeat
    bool repeat = false;                 // the current song again, by its repeat count
    std::unique_ptr<SongEngine> engine;  // opened ahead, or null
    bool queued = false;                 // joined to the current engine's stream
  };

  void Start(const char* waveFileName);
  void StopInternal();
  // Makes ready what follows the current song now (its repeat or the song of
  // PrepareNext), replacing what was made ready before when that can still
  // be taken back.
  void ArrangeUpcoming();
  // Takes back what was made ready; false when it is already on its way.
  bool DropUpcoming();
  // The current song has been heard to its end (with joined: the queued song
  // is heard on the same stream already).
  void SongOver(bool joined);
  void BecomeCurrent(std::unique_ptr<Upcoming> upcoming);
  void StartEndTest();
  void OnMciNotify(uintptr_t code, intptr_t device);
  void SendError(const char* text);

  State state_ = State::Idle;
  SongsListItem CurrentSong;
  std::unique_ptr<MAPlayer> MpegPlayer;
  std::unique_ptr<SongEngine> engine_;  // the current song's
  bool converting_ = false;             // the current song goes into a wave file
  std::unique_ptr<Upcoming> upcoming_;
  std::optional<SongsListItem> next_;  // what PrepareNext asked for
  const void* nextKey_ = nullptr;
  const void* startedKey_ = nullptr;
  int volume_ = 100;
  QBasicTimer endTest_;
  int endTestInterval_ = 0;
};

#endif  // PLAYBACK_ORFEOLA_PLAYER_H
