// SongEngine: the one interface through which the song player plays a song,
// whatever its media type. Three engines stand behind it: MpegEngine (MPEG
// audio through the decoder library, MAPlayer), CdEngine (a CD track on the
// MCI "cdaudio" device) and MciEngine (any other file on the MCI device its
// extension picks). MakeSongEngine chooses by the entry's media type, so the
// song player never asks what kind of song it has.
//
// An engine plays at most one song. Open makes it ready (the MCI device is
// opened and prerolled, the MPEG stream opened and measured) without a sound;
// Start lets it be heard. The song player opens the next song's engine while
// the current one plays, so that it starts at once when the current one ends.
//
// Errors: every operation throws AppError with the text for the user (the MCI
// error text, MAPlayer's texts); the engine is then as it was before the
// failing step, and Close still cleans it up.
//
// A NOTE ON THREADS: user-interface thread only. MCI engines learn their end
// from MM_MCINOTIFY sent to the notify window (IsEndNotice); the MPEG engine
// from polling its completion byte (Poll), which the decoding thread writes.
#ifndef PLAYBACK_SONG_ENGINE_H
#define PLAYBACK_SONG_ENGINE_H

#include <QWidget>
#include <cstdint>
#include <memory>

#include "maplayer.h"
#include "songs_list_item.h"
#include "zolvmmplayer.h"

class SongEngine {
 public:
  // What the end test finds.
  enum class Progress {
    Playing,  // the song plays on
    Joined,   // the song queued after it (Queue) is heard now, on the same stream
    Ended     // the song has been heard to its end
  };

  virtual ~SongEngine() = default;

  // Makes song ready without a sound; Length is known afterwards.
  virtual void Open(const SongsListItem& song) = 0;
  // Lets the opened song be heard from its start. MPEG audio goes into
  // waveFile instead of the sound device when it is given.
  virtual void Start(const char* waveFile) = 0;
  // Stops the song (what it still has queued for the device is dropped) and
  // closes it. Does nothing when nothing is open.
  virtual void Close() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Moves to ms (within 0 .. Length) and leaves the song playing; paused
  // tells that it was paused.
  virtual void Seek(int32_t ms, bool paused) = 0;
  // The position heard, in ms.
  virtual int32_t Position() = 0;
  // ms; an MPEG stream's length may grow while it plays (see MAPlayer).
  virtual int32_t Length() const = 0;
  virtual bool Seekable() = 0;
  // The CD track number of a CD song, -1 for any other.
  virtual int32_t CdTrack() const { return -1; }

  // True when the engine learns its end by Poll rather than by a notification.
  virtual bool Polled() const { return false; }
  // The end test of a polled engine.
  virtual Progress Poll() { return Progress::Playing; }
  // Whether an MM_MCINOTIFY with code and device is this song's end.
  virtual bool IsEndNotice(uintptr_t /*code*/, intptr_t /*device*/) const { return false; }

  // Queues song to be heard right after this one on the same output stream,
  // with no sample added or lost between them (a join). False when this engine
  // cannot join it; the song is then played by its own engine after the end.
  virtual bool Queue(const SongsListItem& /*song*/) { return false; }
  // Takes the queued song back: true when none is queued any more, false when
  // it is already on its way to the device (it will be heard).
  virtual bool CancelQueued() { return true; }
};

// The engine for song's media type. The MPEG engine drives mpeg (there is one
// decoder library and one stream); the MCI engines open their own device with
// notifyWindow receiving MM_MCINOTIFY.
std::unique_ptr<SongEngine> MakeSongEngine(const SongsListItem& song, MAPlayer& mpeg,
                                           QWidget* notifyWindow);

#endif  // PLAYBACK_SONG_ENGINE_H
