// libsonidec: the MPEG audio decoder library's exported interface.
//
// The library plays one MPEG audio stream at a time (MPEG-1 Layers I, II and III,
// MPEG-2 low sampling frequencies, MPEG-2.5 Layer III, free format included) on a
// decoding thread of its own, to the sound
// device or to a RIFF/WAVE file. Callers load the library by file name and bind
// these functions by name; nothing else is exported.
//
// A NOTE ON THREADS: every function is called from one caller thread at a time.
// The decoding thread started by Play shares only the player mode, the position,
// the length while it is an estimate, the stop/pause/seek requests and the caller's
// completion flag with it, each written by one side and polled by the other, and the
// next-stream queue under a lock. None
// of these functions blocks, except Stop and Close (they wait for the decoding
// thread to end) and deinit (which closes an open stream). Open, Play and Restart
// end the thread of the playback before, which has stopped decoding by then; what
// it still had queued for the sound device is dropped, so that takes no time.
//
// Errors never escape as exceptions: a failing call returns its error result and
// leaves a code for LastError (see SonidecError).
//
// THE TIMELINE. Every time in ms (GetLength, GetCurrentPos, Seek, Play's range,
// QueueNext's range) and every sample written to a WAV file is on the stream's
// timeline. Where the stream's first frame is an info frame carrying LAME's tag
// (in the Xing or "Info" frame), that tag records the encoder delay (silence the
// encoder put before the audio) and the padding (silence it put after): the
// timeline leaves out the encoder delay plus the decoder's own delay of 529
// samples at the start and the padding at the end, so that time 0 is the source's
// first sample and a track decodes to exactly the source's sample count. A
// stream without such a record keeps every decoded sample, frame by frame. With
// UseGapless(false) every stream opened afterwards keeps every frame.
#ifndef SONIDEC_SONIDEC_H
#define SONIDEC_SONIDEC_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#if defined(SONIDEC_BUILDING)
#define SONIDEC_API __attribute__((visibility("default")))
#else
#define SONIDEC_API
#endif

// Codes returned by LastError.
enum SonidecError {
  SONIDEC_NO_ERROR = 0,        // nothing went wrong
  SONIDEC_INTERNAL_ERROR = 1,  // internal decoder error
  SONIDEC_INCORRECT_MODE = 2,  // not initialised, or not allowed in this player mode
  SONIDEC_STREAM_ERROR = 3,    // the input stream cannot be opened, read or repositioned
  SONIDEC_NOT_SEEKABLE = 4,    // the input stream cannot be repositioned
  SONIDEC_OUTPUT_FAILURE = 5,  // the sound device or WAV file cannot be created or written
  SONIDEC_FORMAT_DIFFERS = 6   // QueueNext: the stream's rate or channels differ from the device's
};

// Player modes returned by GetPlayerMode.
enum SonidecMode {
  SONIDEC_MODE_CLOSED = 0,    // initialised, no stream open
  SONIDEC_MODE_OPEN = 1,      // stream open, not playing
  SONIDEC_MODE_FINISHED = 2,  // playback ended by itself; the completion flag is 1
  SONIDEC_MODE_PLAYING = 3,   // the thread decodes
  SONIDEC_MODE_PAUSED = 4     // the thread runs but decodes nothing
};

// Output kinds of SetOutputDevice.
enum SonidecOutput {
  SONIDEC_OUTPUT_DEVICE = 0,      // the sound device (1 means the same)
  SONIDEC_OUTPUT_DEVICE_ALT = 1,  // the sound device
  SONIDEC_OUTPUT_WAVE_FILE = 2    // a RIFF/WAVE file
};

// Caller-supplied stream (Open with use_callbacks true). Every callback gets the
// caller's user value first; the handle is what OpenProc returned.
typedef void (*SonidecOpenProc)(uint32_t user, bool* not_seekable, uint32_t* handle);
typedef void (*SonidecCloseProc)(uint32_t user, uint32_t handle);
typedef void (*SonidecRewindProc)(uint32_t user, uint32_t handle, bool* ok);
// Succeeds only when *ok is true and all count bytes were read.
typedef void (*SonidecReadProc)(uint32_t user, uint32_t handle, void* buffer, uint32_t count,
                                uint32_t* count_read, bool* ok);
// origin 0 = from the start, 1 = from the current position. A new position of
// 0xFFFFFFFF means failure from the start; 0 means failure for a relative move.
typedef void (*SonidecSeekProc)(uint32_t user, uint32_t handle, int32_t offset, int32_t origin,
                                uint32_t* new_position);
// 0xFFFFFFFF means failure.
typedef void (*SonidecSizeProc)(uint32_t user, uint32_t handle, uint32_t* size);

// Initialises the library: mode 0, no stream. False with error 2 when already initialised.
SONIDEC_API bool init(void);
// Closes any stream and releases the library state. Always true.
SONIDEC_API bool deinit(void);
// Chooses the PCM scale (32768.0 is full scale) for the next Play; scale is kept only when use.
SONIDEC_API bool UseScaleFactor(bool use, float scale);
// Chooses the sound device for the next Play; -1 is the system's default device.
// False with error 5 for a device number above the last device.
SONIDEC_API bool SetSndDevice(int32_t device);
// kind 0/1: the sound device; kind 2: the WAV file file_name; other kinds change nothing.
SONIDEC_API bool SetOutputDevice(int32_t kind, const char* file_name);
// Returns the pending error code (SonidecError) and clears it.
SONIDEC_API int32_t LastError(void);
// The position in ms. On the sound device it is the one heard: the start of the
// frame the decoding thread decodes next, less what the device still holds.
// Modes 1-4; -1 with error 2 otherwise.
SONIDEC_API int32_t GetCurrentPos(void);
// Length of the open stream in ms, -1 when none is open. Exact for a seekable
// stream; for one that is not (and has no info frame) an estimate from its size,
// which grows while playback passes it and becomes exact at the end: poll it.
SONIDEC_API int32_t GetLength(void);
// Channel mode of the latest header: 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel.
SONIDEC_API int32_t GetStereoMode(void);
// Layer of the latest header: 1, 2 or 3.
SONIDEC_API int32_t GetLayer(void);
// Bit rate in bits per second: of the latest header, or for a variable-rate stream
// its average, which is never one of the bit-rate table's rates.
SONIDEC_API int32_t GetBitrate(void);
// Sampling frequency of the latest header in Hz.
SONIDEC_API int32_t GetFrequency(void);
// 1 when the open stream can be repositioned, else 0.
SONIDEC_API int32_t Seekable(void);
// Mode 2 becomes mode 1 and the completion flag is cleared; other modes: nothing.
SONIDEC_API void ResetPlayerMode(void);
// The player mode (SonidecMode); -1 with error 2 when not initialised.
SONIDEC_API int32_t GetPlayerMode(void);
// Thread priority (Windows levels: -15 idle ... 0 normal ... 2 highest, 15 time critical)
// for the decoding thread; applied at once while playing.
SONIDEC_API bool SetPriority(int32_t priority);
// Requests a reposition to the frame that plays at ms, while playing or paused; a
// later request replaces one not yet done. False beyond the length.
SONIDEC_API bool Seek(uint32_t ms);
// Opens a stream from file_name, or through the callbacks when use_callbacks. The
// first header must be confirmed by the ones that follow it; a stream without such
// a header is refused with error 3. Reads the headers of a seekable stream without
// an info frame to know its length (in large blocks, without decoding).
SONIDEC_API bool Open(const char* file_name, bool use_callbacks, SonidecOpenProc open_proc,
                      SonidecCloseProc close_proc, SonidecRewindProc rewind_proc,
                      SonidecReadProc read_proc, SonidecSeekProc seek_proc,
                      SonidecSizeProc size_proc, uint32_t user);
// Starts decoding from the frame that plays at start_ms to the one that plays at end_ms
// (0 = to the end) on the decoding thread.
// *finished is set to 1 when playback ends by itself. Returns 0 when decoding
// started (or was refused with error 2), 1 when the output cannot be created.
SONIDEC_API int32_t Play(uint32_t start_ms, uint32_t end_ms, uint8_t* finished);
// resume false pauses a playing stream, resume true resumes a paused one. The
// mode changes at once, and so does the sound: the device stops (or goes on)
// within one audio period.
SONIDEC_API bool Pause(bool resume);
// Plays the last range again from its start (modes 1 and 2).
SONIDEC_API bool Restart(void);
// Stops playback and waits for the decoding thread to end; queued sound is discarded.
SONIDEC_API bool Stop(void);
// Stops playback if needed and closes the stream.
SONIDEC_API bool Close(void);

// Gapless timeline (default on). For streams opened after the call: true trims what an info frame
// (LAME's tag in the Xing/"Info" frame) records as encoder delay (plus the decoder's own delay of
// 529 samples) at the start and padding at the end; false keeps every frame. Always true.
SONIDEC_API bool UseGapless(bool on);

// While a stream plays (or is paused) to the sound device: opens file_name as the stream that
// follows the end of the current range (start_ms..end_ms of the new stream, end 0 = to its end) on
// the same open device, with no sample added or lost at the join. Its decoding starts when the
// current range's decoding ends. When the current range's last sample has been HEARD, the current
// Play's *finished is set to 1 and the queued stream becomes the current one: mode PLAYING,
// GetCurrentPos/GetLength/GetLayer/GetBitrate/GetFrequency/Seekable describe it, and next_finished
// is its completion flag. Before that moment every query describes the current stream. At most one
// stream is queued. False with error 2 when nothing plays to the device, when a stream is already
// queued, or when the current range's decoding has already ended; error 3 when file_name cannot be
// opened (no confirmed header); error 6 (SONIDEC_FORMAT_DIFFERS) when its sampling rate or channel
// count differs from the open device's (the caller then plays it the ordinary way after the end).
// Stop, Close, Open, Play and Restart also forget a queued stream.
// The decoding runs ahead of what is heard by what the device holds (three blocks of 32
// frames, about 2.5 s at 44.1 kHz), and a shorter stream is decoded at once; its decoding
// ends (and a stream queued later is refused) once the device has no more than the last
// 800 ms of it to play. Queue the next stream as soon as it is known (right after Play, and
// right after each join). A seek before the join is heard is in the current stream; the
// queued one then waits for the end of its range again.
SONIDEC_API bool QueueNext(const char* file_name, uint32_t start_ms, uint32_t end_ms,
                           uint8_t* next_finished);
// Forgets the queued stream. True when none was queued or it was dropped before any of it was
// decoded; false with error 2 once its decoding has begun (it will be heard; the caller lets it
// play).
SONIDEC_API bool CancelNext(void);
// The volume of the sound device's stream, 0..100 (percent, linear amplitude), applied at once
// while playing and kept for later Plays. Values above 100 are 100. Always true.
SONIDEC_API bool SetVolume(uint32_t percent);

#ifdef __cplusplus
}
#endif

#endif  // SONIDEC_SONIDEC_H
