// TPlayThread: the decoding thread of one playback.
#ifndef SONIDEC_PLAYER_THREAD_H
#define SONIDEC_PLAYER_THREAD_H

#include <cstdint>
#include <memory>

#include "args.h"
#include "header.h"
#include "threads.h"

namespace sonidec {

class MCIbuffer;

class TPlayThread {
 public:
  // args outlives the thread; context is the playback's, released by the thread.
  // finished is the caller's completion flag (may be null).
  TPlayThread(MPEG_Args* args, std::unique_ptr<PlayContext> context, uint8_t* finished);
  // Waits for the thread to end.
  virtual ~TPlayThread();

  // Starts Run on a new thread at the given priority level.
  void Start(int32_t priority);
  // Applies a priority level to the running thread. Caller's thread.
  void SetPriority(int32_t priority) { thread_.SetPriority(priority); }
  // Waits without time limit for the thread to end. Caller's thread.
  void Wait() { thread_.Wait(); }

 protected:
  // The decoding loop: decodes frame by frame until the end frame, the end of the
  // stream or a stop request. Decoding thread.
  virtual void Run();

 private:
  // The stream being decoded: the open one, or after the join the queued one.
  struct Source {
    Ibitstream* stream = nullptr;
    Header* header = nullptr;
    StreamIndex* index = nullptr;
    Timeline timeline;
    bool length_exact = false;
    uint32_t start_ms = 0;
    double end_ms = 0;  // on its timeline; HUGE_VAL: to its end
  };
  enum class Release { normal, aborted };
  // Destroys the output, the filters and the Layer III decoder, in that order.
  // Returns false when the output failed while finishing.
  bool ReleaseContext(Release how);
  void SetFinished();
  // The playback has ended by itself: the completion flag, then mode 2.
  void EndPlayback();
  // Decodes the current source's range (from its start, or on from where it is).
  // True when it ended (its end, the end of the stream); false when a stop request
  // ended the playback.
  bool DecodeRange(bool from_start);
  // After the range, with no stream queued: waits while the device still has more
  // than kLastCallMs to play, for a stream to be queued. Decoding thread.
  static constexpr uint32_t kLastCallMs = 800;  // the device's own latency, with room
  enum class Await { next, seek, stop, end };
  Await AwaitNext();
  // Makes src the source decoded from its current header on: a fresh Layer III
  // decoder and filters, the trim stage on its timeline.
  void UseSource(const Source& src);
  // After the range: begins the queued stream, if one is. last_call: when none is,
  // the range's decoding has ended (QueueNext refuses from then on). Decoding thread.
  bool TakeNext(bool last_call);
  // A seek while the join is not heard yet: back to the stream being heard; the
  // queued one waits for the end of its range again.
  void GiveBackNext();
  // The device has played the current range's last sample.
  void JoinHeard();
  static void JoinHeardHook(void* self) { static_cast<TPlayThread*>(self)->JoinHeard(); }
  // The position on the current source's timeline, in ms.
  double TimelineMs() const;
  void Publish();  // the position (and the latest header) for the caller
  void DecodeFrame();
  void MakeLayer3();
  // The frame just read has another rate, channel mode or frame size than the
  // frames before it.
  bool FormatChanged(const Header& header) const {
    const PlayContext& c = *context_;
    return header.frequency() != c.frequency || header.samples_per_frame() != c.samples ||
           (header.mode() == Header::single_channel) != c.single;
  }
  // Sets the decoding up for such a frame: its channels, filters, Layer III decoder,
  // and the adapter that brings its samples to the output's format.
  void AdaptTo(const Header& header);
  // Positions the stream at the frame that plays at ms of its timeline. False at the
  // end of the stream. clear: the output's queue is dropped (a seek; not a join).
  bool Reposition(uint32_t ms, bool clear = true);
  // The frame just decoded has played: the position moves on by its duration.
  void Advance(const Header& header);

  MPEG_Args* args_;
  std::unique_ptr<PlayContext> context_;
  uint8_t* finished_;
  Source source_;                // decoded now
  Source heard_;                 // while the join is pending: the one being heard
  bool published_ = true;        // the caller sees source_ (no join pending)
  MCIbuffer* device_ = nullptr;  // the output, when it is the sound device
  platform::Thread thread_;
  double position_ms_ = 0;      // start of the frame decoded next
  uint32_t seek_followed_ = 0;  // number of the latest seek request followed
};

}  // namespace sonidec

#endif  // SONIDEC_PLAYER_THREAD_H
