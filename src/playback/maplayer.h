// MAPlayer: the player's handle on the MPEG audio decoder library.
//
// The library is loaded by file name at construction, its exports are bound by
// name, and from then on this object is its only caller. It adds the state the
// song player needs (open, playing, paused, finished) on top of the library's
// player modes, and turns every library error into its text: every operation
// that fails throws AppError with that text; none returns an error code.
//
// Gapless joins: QueueNext hands the library the stream that follows the
// current one on the same sound device. The library then sets the current
// stream's completion byte when its last sample has been heard and goes on
// with the queued stream, whose completion byte is the other one of the two
// this object holds; IsPlaying notices that join and reports it through
// TakeJoined instead of an end.
//
// A NOTE ON THREADS: every operation runs on the user-interface thread. The
// library decodes on a thread of its own and writes the completion bytes from
// there (their addresses are handed to the library's Play and QueueNext); this
// object only reads them, in IsPlaying, without a lock. Stop and Close block
// until the decoding thread has ended.
#ifndef PLAYBACK_MAPLAYER_H
#define PLAYBACK_MAPLAYER_H

#include <cstdint>
#include <string>

#include "module.h"
#include "sonidec.h"
#include "sonidec_exports.h"

class MAPlayer {
 public:
  // The library's file name as the program asks for it.
  static constexpr char kLibraryName[] = "SONIDEC.DLL";

  // Loads libraryName, binds the exports the player uses and calls init.
  // Throws "Unable to load module <name>" when it does not load, "Invalid MPEG
  // Library!" when an export is missing, and the library's error text (or "MPEG
  // Initialization Error!") when init fails; the library is unloaded again.
  explicit MAPlayer(const char* libraryName = kLibraryName);
  // Unbind, with errors swallowed (use Unbind to see them).
  ~MAPlayer();
  MAPlayer(const MAPlayer&) = delete;
  MAPlayer& operator=(const MAPlayer&) = delete;

  // Closes an open stream, calls deinit (twice if the first says no) and
  // unloads the library. The library is unloaded even when closing the stream
  // fails; that error is thrown afterwards. Throws "MPEG library not loaded"
  // when nothing is bound.
  void Unbind();

  // The text of the library's pending error, null when none. Clears it. Never throws.
  const char* LastErrorText();

  // Opens fileName (closing the open stream first) and reads its length;
  // with playNow, Play(0, 0, null) follows.
  void Open(const char* fileName, bool playNow);
  // Starts playback of the open stream from `from` to `to` ms (0, 0: all of
  // it), to the sound device or, when waveFileName is not empty, into that
  // PCM WAV file. Resumes a paused stream (ignoring the arguments) and does
  // nothing while playing. Later starts of the same stream replay it with the
  // output and priority of the first.
  void Play(uint32_t from, uint32_t to, const char* waveFileName);
  // Plays the open stream again from the start of its range.
  void Restart();
  // pause true pauses, false resumes. Pausing what does not play throws
  // "Incorrect mode"; resuming it is ignored.
  void Pause(bool pause);
  // Stops playback; throws "Incorrect mode" when not playing or already finished.
  void Stop();
  // Closes the stream.
  void Close();
  // Repositions to ms while playing or paused.
  void Seek(uint32_t ms);
  // The end-of-playback test: true while the library has not set Finished;
  // once it has, acknowledges the end (ResetPlayerMode) and returns false, or
  // throws the error the decoding thread ended with.
  bool IsPlaying();
  // Whether the library has set the current stream's completion byte (no
  // call into the library).
  bool IsFinished() const;
  // Queues fileName to follow the playing stream without a gap (the library's
  // QueueNext). False, with nothing queued and no error raised, when the
  // library cannot join it (nothing plays to the device, one is queued
  // already, the current stream's decoding has ended, a different sampling
  // rate or channel count, a file it cannot open): the caller then plays it
  // the ordinary way after the end.
  bool QueueNext(const char* fileName);
  // Takes the queued stream back; true when none is queued any more, false
  // when it is already being decoded (it will be heard).
  bool CancelNext();
  // Whether a stream is queued.
  bool HasQueued() const { return queued_; }
  // True once after IsPlaying has found that the queued stream became the
  // current one (the one before it was heard to its end).
  bool TakeJoined();
  // The sound device's volume in percent (0..100), applied at once and kept
  // for later streams.
  void SetVolume(uint32_t percent);
  bool IsSeekable();
  int32_t GetLength();
  // Reads the length again into Length and returns it: the library's length of a
  // stream it cannot measure at Open is an estimate that grows during playback and
  // is exact at its end.
  int32_t RefreshLength();
  int32_t GetCurrentPos();
  int32_t GetLayer();
  int32_t GetBitrate();
  int32_t GetFrequency();
  // The library's player mode 0..4; anything else reads as 1.
  int32_t GetPlayerMode();
  void SetSoundDevice(int32_t device);
  // Level 0 (idle) .. 6 (time critical), 3 normal; stored and, when bound,
  // passed to the library as a thread priority.
  void SetPriorityLevel(int32_t level);
  int32_t GetPriorityLevel() const;
  // Open(fileName, no play) then Play(from, to, waveFileName).
  void PlayFile(const char* fileName, uint32_t from, uint32_t to, const char* waveFileName);

  // State, read freely; written by the operations (Finished also by the library).
  int32_t PlayCount = 0;     // 0 no stream; 1 after Open; +1 on every start
  uint8_t Finished = 1;      // playback ended or was stopped; written by the decoding thread
  uint8_t NextFinished = 1;  // the other completion byte, for a stream queued after the current one
  bool Playing = false;      // started and not stopped or noticed as finished
  bool Paused = false;
  bool Opened = false;
  int32_t Length = 0;    // ms, read at Open and by RefreshLength
  int32_t Priority = 0;  // thread priority of the decoding thread (0 normal)
  platform::HMODULE Library = nullptr;

  // The entry points, one per export the player uses (the rows of the export
  // table that it binds), named as exported.
  struct EntryPoints {
#define MAPLAYER_ENTRY(name, player) SONIDEC_FOR_PLAYER(player, decltype(&::name) name = nullptr;)
    SONIDEC_EXPORTS(MAPLAYER_ENTRY)
#undef MAPLAYER_ENTRY
  };
  EntryPoints Entry;

 private:
  void Bind(const char* libraryName);
  void RequireLibrary() const;
  void RaiseLastError();
  // The guarded call: throws "MPEG library not loaded" when nothing is bound,
  // calls entry, throws the library's error when it left one, and returns
  // what entry returned.
  template <typename Function, typename... Args>
  auto Guarded(Function entry, Args... args);
  void SetFinished(bool finished);

  uint8_t* finished_ = &Finished;  // the completion byte of the current stream
  bool queued_ = false;            // a stream is queued after the current one
  bool joined_ = false;            // the queued stream became current; not yet taken
};

#endif  // PLAYBACK_MAPLAYER_H
