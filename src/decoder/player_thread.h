// TPlayThread: the decoding thread of one playback.
#ifndef SONIDEC_PLAYER_THREAD_H
#define SONIDEC_PLAYER_THREAD_H

#include <cstdint>
#include <memory>

#include "args.h"
#include "header.h"
#include "threads.h"

namespace sonidec {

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
  enum class Release { normal, aborted };
  // Destroys the output, the filters and the Layer III decoder, in that order.
  // Returns false when the output failed while finishing.
  bool ReleaseContext(Release how);
  void SetFinished();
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
  // Positions the stream at the frame that plays at ms. False at the end of the stream.
  bool Reposition(uint32_t ms);
  // The frame just decoded has played: the position moves on by its duration.
  void Advance(const Header& header);

  MPEG_Args* args_;
  std::unique_ptr<PlayContext> context_;
  uint8_t* finished_;
  platform::Thread thread_;
  double position_ms_ = 0;      // start of the frame decoded next
  uint32_t seek_followed_ = 0;  // number of the latest seek request followed
};

}  // namespace sonidec

#endif  // SONIDEC_PLAYER_THREAD_H
