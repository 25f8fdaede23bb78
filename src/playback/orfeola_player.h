// OrfeolaPlayer: the song player. A hidden window, child of the main window,
// that plays one songs-list entry at a time through the engine its media type
// needs: the decoder library (MAPlayer) for MPEG audio, the MCI "cdaudio"
// device for CD tracks, and MCI with the file as element for everything else.
// It notices the end of a song, replays it while the entry's repeat count
// lasts, and then posts WM_SONGENDED to its parent. When a replay fails it
// sends WM_SHOWERROR to the parent with the address of the error text (valid
// during the call).
//
// Operations throw AppError with the text the user is to see; the flags keep
// their values from before the failing step.
//
// A NOTE ON THREADS: everything runs on the user-interface thread, driven by
// calls, MM_MCINOTIFY messages and a 50 ms timer that runs only while an MPEG
// song plays and is not paused (the decoding thread writes nothing but the
// finished byte that the timer polls).
#ifndef PLAYBACK_ORFEOLA_PLAYER_H
#define PLAYBACK_ORFEOLA_PLAYER_H

#include <QBasicTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "maplayer.h"
#include "songs_list_item.h"
#include "zolvmmplayer.h"

class OrfeolaPlayer : public QWidget {
 public:
  static constexpr char kWindowClassName[] = "ZOLV Orfeola Player";
  static constexpr int kEndTestIntervalMs = 50;

  // Set-up: creates the MCI engine, then the decoder engine, which loads and
  // initialises libraryName. A failure there throws AppError out of the
  // constructor (MAPlayer's texts). parent receives the player's messages.
  explicit OrfeolaPlayer(QWidget* parent, const char* libraryName = MAPlayer::kLibraryName);
  // Clean-up: stops any song, closes the device, unloads the library. An error
  // on the way is shown in a message box.
  ~OrfeolaPlayer() override;

  // Not playing: stops whatever is open and starts entry (a copy is kept).
  // MPEG songs go into waveFileName when it is given, instead of the sound
  // device. Playing and paused: resumes. Playing: nothing.
  void Play(const SongsListItem& entry, const char* waveFileName = nullptr);
  // Stops and closes the song when one is playing.
  void Stop();
  void Pause();
  void Resume();
  // Moves to milliseconds (clamped to 0 .. Length) and leaves the song playing,
  // also when it was paused.
  void Seek(int32_t milliseconds);
  // Position in ms; 0 when not playing. For an MPEG song also re-reads Length.
  int32_t GetPosition();
  // Whether Seek can work; false when not playing.
  bool IsSeekable();
  // The CD track number of a CD song, -1 for any other song.
  int32_t GetCdTrack() const;
  const SongsListItem& GetCurrentSong() const { return CurrentSong; }

  // State that the main window reads; written only by the player.
  bool Playing = false;  // a song has been started and not stopped
  bool Paused = false;
  int32_t Length = 0;  // ms; for an MPEG song, re-read with each GetPosition

 protected:
  bool event(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void Start(const char* waveFileName);
  void StopInternal();
  // The MM_MCINOTIFY handler.
  void OnMciNotify(uintptr_t code, intptr_t device);
  void SendError(const char* text);
  bool IsMpeg() const { return CurrentSong.GetSongType() == MpegAudio; }
  bool IsCd() const { return CurrentSong.GetSongType() == CdAudioTrack; }

  SongsListItem CurrentSong;
  uint32_t CdTrack = 0;
  uint32_t CdTrackLength = 0;  // MSF
  std::unique_ptr<ZOLVMMPlayer> MciPlayer;
  std::unique_ptr<MAPlayer> MpegPlayer;
  QBasicTimer endTest_;
  bool endPosted_ = false;  // the end of the MPEG song has been posted and not yet handled
};

#endif  // PLAYBACK_ORFEOLA_PLAYER_H
