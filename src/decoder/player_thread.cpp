#include "player_thread.h"

#include <cmath>

#include "crc.h"
#include "errors.h"
#include "format_adapter.h"
#include "layer12.h"
#include "layer3.h"
#include "mci_buffer.h"
#include "obuffer.h"
#include "sonidec.h"
#include "synth.h"
#include "trim_stage.h"
#include "wavefile_obuffer.h"

namespace sonidec {

PlayContext::PlayContext() = default;
PlayContext::~PlayContext() = default;

// Seek requests made before Play are done with; one made after it (the caller
// may seek before this thread has started) is followed.
TPlayThread::TPlayThread(MPEG_Args* args, std::unique_ptr<PlayContext> context, uint8_t* finished)
    : args_(args),
      context_(std::move(context)),
      finished_(finished),
      seek_followed_(static_cast<uint32_t>(args->seek_request.load() >> 32)) {}

TPlayThread::~TPlayThread() {
  thread_.Wait();
}

void TPlayThread::Start(int32_t priority) {
  thread_.Start(
      [this] {
        keep_stream_errors_on_this_thread();
        Run();
      },
      priority);
}

void TPlayThread::SetFinished() {
  if (finished_ != nullptr) std::atomic_ref<uint8_t>(*finished_).store(1);
}

void TPlayThread::EndPlayback() {
  // Together, under the lock that the caller's reading of the mode takes: a caller
  // that has seen the flag finds mode 2, and one that sees mode 2 finds the flag.
  std::lock_guard<std::mutex> lock(args_->end_m);
  SetFinished();
  args_->mode = SONIDEC_MODE_FINISHED;
}

bool TPlayThread::ReleaseContext(Release how) {
  bool ok = true;
  if (context_->adapter && how == Release::normal) {
    try {
      // What the trim stage handed on into the adapter's last frame goes through first.
      if (context_->trim && context_->trim->held() > 0) context_->adapter->write_buffer(0);
      context_->adapter->flush();
    } catch (const TMPEGError&) {
      ok = false;
    }
  }
  if (context_->output) {
    if (how == Release::aborted) {
      context_->output->set_stop_flag();
    } else {
      try {
        // The timeline may end inside an output frame: only its samples are written.
        const uint32_t held = context_->trim ? context_->trim->held() : 0;
        if (!context_->adapter && held > 0) {
          context_->output->write_partial(held);
          context_->trim->clear_buffer();  // handed on: the position counts them
          Publish();
        }
        if (auto* file = dynamic_cast<Wavefile_Obuffer*>(context_->output.get())) file->finish();
      } catch (const TMPEGError&) {
        ok = false;
      }
    }
    device_ = nullptr;
    context_->output.reset();
  }
  context_->filter0.reset();
  context_->filter1.reset();
  context_->layer3.reset();
  context_->adapter.reset();
  context_->trim.reset();
  context_->target = nullptr;
  return ok;
}

void TPlayThread::MakeLayer3() {
  PlayContext& c = *context_;
  c.layer3 = std::make_unique<LayerIII_Decoder>(source_.stream, source_.header, c.filter0.get(),
                                                c.filter1.get(), c.target, c.channel_selection);
}

void TPlayThread::AdaptTo(const Header& header) {
  PlayContext& c = *context_;
  c.frequency = header.frequency();
  c.samples = header.samples_per_frame();
  c.single = header.mode() == Header::single_channel;
  c.channel_selection = c.single ? 1u : static_cast<unsigned>(args_->channel_selection != 0);
  const unsigned channels = c.channel_selection != 0 ? 1 : 2;
  // The trim stage hands on frames of the output's size whatever size the decoded
  // frames have; another rate or channel count needs the adapter.
  if (!c.adapter && (c.frequency != c.output_frequency || channels != c.output->channels())) {
    // From here to the end of the playback the frames go through the adapter.
    c.adapter =
        std::make_unique<FormatAdapter>(c.output.get(), c.output_frequency, c.output_samples);
    c.trim->set_next(c.adapter.get(), c.output_samples);
  }
  if (c.adapter) c.adapter->set_input(channels, c.frequency);
  c.trim->set_input(channels, c.samples);
  const float scale = args_->use_own_scalefactor ? args_->scalefactor : 32768.0f;
  c.filter0->reset();
  if (channels == 2 && !c.filter1) {
    c.filter1 = std::make_unique<SynthesisFilter>(1, scale);
  } else if (channels == 1) {
    c.filter1.reset();
  } else {
    c.filter1->reset();
  }
  // A fresh Layer III decoder: the reservoir and overlap of the other format do
  // not carry over.
  if (c.layer3) MakeLayer3();
}

double TPlayThread::TimelineMs() const {
  double ms = position_ms_ - source_.timeline.skip_ms;
  if (ms < 0) ms = 0;
  if (source_.timeline.keep != Timeline::kToTheEnd && ms > source_.timeline.keep_ms) {
    ms = source_.timeline.keep_ms;
  }
  return ms;
}

void TPlayThread::Publish() {
  if (!published_) return;
  // The samples handed into the output's frame being filled have not reached the
  // device yet: the position heard is told from what has.
  const PlayContext& c = *context_;
  double t = TimelineMs();
  if (c.trim && !c.adapter && c.output_frequency != 0) {
    t -= 1000.0 * c.trim->held() / c.output_frequency;
    if (t < 0) t = 0;
  }
  const auto ms = static_cast<int32_t>(t < 2147483647.0 ? t : 2147483647.0);
  args_->position_ms = ms;
  // An estimated length grows as the playback passes it; so does one that the
  // stream's info frame gave, should the stream play longer.
  if (ms > args_->length_ms) args_->length_ms = ms;
}

bool TPlayThread::Reposition(uint32_t ms, bool clear) {
  Ibitstream* stream = source_.stream;
  Header* header = source_.header;
  if (clear && context_->output) context_->output->clear_buffer();
  if (clear && context_->adapter) context_->adapter->clear_buffer();
  if (clear) context_->trim->clear_buffer();
  StreamIndex::Location where;
  // The timeline's start is in the first frame, or (where the delay is longer than a
  // frame) a later one, which decodes right only after the frames before it.
  const double raw = ms == 0 ? 0.0 : ms + source_.timeline.skip_ms;
  if (!source_.index->locate(stream, raw, &where)) return false;
  position_ms_ = where.start_ms;
  context_->trim->set_position(round_to_count(where.start_ms * header->frequency() / 1000.0));
  Publish();
  if (!header->read_header(stream, &context_->crc)) return false;
  if (published_) args_->latest.Take(*header);
  if (FormatChanged(*header)) AdaptTo(*header);
  if (context_->filter0) context_->filter0->reset();
  if (context_->filter1) context_->filter1->reset();
  if (context_->layer3) context_->layer3->seek_notify();
  return true;
}

void TPlayThread::Advance(const Header& header) {
  position_ms_ += 1000.0 * header.samples_per_frame() / header.frequency();
  Publish();
}

void TPlayThread::DecodeFrame() {
  PlayContext& c = *context_;
  Ibitstream* stream = source_.stream;
  const Header& header = *source_.header;
  switch (c.layer) {
    case 3:
      if (c.layer3) c.layer3->decode();
      break;
    case 2:
      decode_layer2_frame(stream, header, c.crc, c.channel_selection, c.filter0.get(),
                          c.filter1.get(), c.target);
      break;
    default:
      decode_layer1_frame(stream, header, c.crc, c.channel_selection, c.filter0.get(),
                          c.filter1.get(), c.target);
      break;
  }
}

void TPlayThread::UseSource(const Source& src) {
  PlayContext& c = *context_;
  source_ = src;
  c.trim->set_range(src.timeline.skip, src.timeline.keep);
  c.trim->set_position(0);
  // The layer of the first frame decides the decoder; a Layer III decoder reads
  // this source's stream.
  c.layer3.reset();
  c.layer = 0;
  c.crc = nullptr;
  if (FormatChanged(*src.header)) {
    AdaptTo(*src.header);
  } else {
    if (c.filter0) c.filter0->reset();
    if (c.filter1) c.filter1->reset();
  }
}

bool TPlayThread::TakeNext(bool last_call) {
  MPEG_Args& a = *args_;
  OpenedStream* next = nullptr;
  {
    std::lock_guard<std::mutex> lock(a.join_m);
    if (a.join != JoinState::queued || device_ == nullptr) {
      if (last_call) a.decoding_ended = true;
      return false;
    }
    a.join = JoinState::decoding;
    next = a.queued.get();
  }
  // The join is heard when the device has played what was given to it so far.
  a.join_position_ms = a.position_ms.load();
  heard_ = source_;
  published_ = false;
  Source src;
  src.stream = next->stream.get();
  src.header = next->header.get();
  src.index = next->index.get();
  src.timeline = next->timeline;
  src.length_exact = next->length_exact;
  src.start_ms = next->start_ms;
  src.end_ms = next->end_ms != 0 ? next->end_ms : HUGE_VAL;
  UseSource(src);
  const uint64_t mark = device_->samples_given() + (context_->adapter ? 0 : context_->trim->held());
  a.join_samples = mark;
  a.join_pending = true;
  device_->set_join_mark(mark, &JoinHeardHook, this);
  device_->check_join_mark();
  return true;
}

void TPlayThread::GiveBackNext() {
  MPEG_Args& a = *args_;
  device_->clear_join_mark();
  {
    std::lock_guard<std::mutex> lock(a.join_m);
    a.join = JoinState::queued;
    a.join_pending = false;
  }
  published_ = true;
  UseSource(heard_);
}

void TPlayThread::JoinHeard() {
  MPEG_Args& a = *args_;
  std::lock_guard<std::mutex> lock(a.join_m);
  if (a.join != JoinState::decoding) return;
  a.join = JoinState::heard;
  // The stream heard until now has finished; from here on the flag is the queued one's.
  SetFinished();
  finished_ = a.queued->finished;
  published_ = true;
  a.length_ms = a.queued->length_ms;
  a.latest.Take(*source_.header);
  Publish();
  a.join_pending = false;
}

TPlayThread::Await TPlayThread::AwaitNext() {
  MPEG_Args& a = *args_;
  if (device_ == nullptr) {
    TakeNext(true);
    return Await::end;
  }
  // Everything but the frames of the block being filled goes to the device now; a
  // stream queued before the device has played all but the last kLastCallMs of it
  // continues in that block.
  device_->give_held_blocks();
  for (;;) {
    if (a.stop_request) return Await::stop;
    if (static_cast<uint32_t>(a.seek_request.load() >> 32) != seek_followed_) return Await::seek;
    const uint32_t left = device_->unheard_ms();
    if (TakeNext(left <= kLastCallMs)) return Await::next;
    if (left <= kLastCallMs) return Await::end;
    device_->check_join_mark();
    device_->wait_for_change(left - kLastCallMs);
  }
}

bool TPlayThread::DecodeRange(bool from_start) {
  MPEG_Args& a = *args_;
  PlayContext& c = *context_;
  bool reposition = from_start && !source_.stream->not_seekable();
  uint32_t reposition_ms = source_.start_ms;
  for (;;) {
    Ibitstream* stream = source_.stream;
    Header* header = source_.header;
    if (a.stop_request) return false;
    const uint64_t request = a.seek_request.load();
    if (static_cast<uint32_t>(request >> 32) != seek_followed_) {
      seek_followed_ = static_cast<uint32_t>(request >> 32);
      // A seek is on the timeline of the stream heard.
      if (!published_) GiveBackNext();
      if (!source_.stream->not_seekable()) {
        reposition = true;
        reposition_ms = static_cast<uint32_t>(request);
      }
      continue;
    }
    if (reposition) {
      reposition = false;
      if (!Reposition(reposition_ms, published_)) return true;
    }
    if (TimelineMs() > source_.end_ms || c.trim->ended()) return true;
    if (header->layer() != c.layer) {
      if (header->layer() == 3) {
        MakeLayer3();
      } else if (c.layer == 3) {
        c.layer3.reset();
      }
      c.layer = header->layer();
    }
    if (a.mode == SONIDEC_MODE_PAUSED) {
      c.output->wait_while_paused();
      continue;
    }
    DecodeFrame();
    Advance(*header);
    if (device_) device_->check_join_mark();
    if (!header->read_header(stream, &c.crc)) {
      // The end of the stream: from now on its length is known.
      if (!source_.length_exact && published_) {
        const double t = TimelineMs();
        a.length_ms = static_cast<int32_t>(t < 2147483647.0 ? t : 2147483647.0);
      }
      return true;
    }
    if (published_) a.latest.Take(*header);
    if (FormatChanged(*header)) AdaptTo(*header);
  }
}

void TPlayThread::Run() {
  MPEG_Args& a = *args_;
  PlayContext& c = *context_;

  // The output has the format of the first frame; later frames of another are adapted.
  c.output_frequency = c.frequency = a.first_frequency;
  c.output_samples = c.samples = a.first_samples;
  c.single = a.first_single;
  device_ = dynamic_cast<MCIbuffer*>(c.output.get());
  source_.stream = a.stream.get();
  source_.header = a.header.get();
  source_.index = a.index.get();
  source_.timeline = a.timeline;
  source_.length_exact = a.length_exact;
  source_.start_ms = a.start_ms;
  source_.end_ms = a.end_ms != 0 ? a.end_ms : HUGE_VAL;
  try {
    c.trim = std::make_unique<TrimStage>(c.output.get(), c.output_samples);
    c.target = c.trim.get();
    c.trim->set_input(c.output->channels(), c.output_samples);
    UseSource(source_);
  } catch (...) {
    ReleaseContext(Release::aborted);
    set_last_error(SONIDEC_INTERNAL_ERROR);
    a.mode = SONIDEC_MODE_OPEN;
    return;
  }

  // Playback starts at the start position.
  position_ms_ = 0;

  try {
    bool from_start = true;
    for (;;) {
      Await next = Await::next;
      if (DecodeRange(from_start)) {
        from_start = true;
        next = TakeNext(false) ? Await::next : AwaitNext();
      } else {
        next = Await::stop;
      }
      if (next == Await::stop) {
        ReleaseContext(Release::aborted);
        a.stop_request = false;
        a.mode = SONIDEC_MODE_OPEN;
        return;
      }
      if (next == Await::end) break;
      // A seek while waiting goes back into the range; a next stream begins.
      from_start = next == Await::next;
    }
  } catch (const TMPEGError&) {
    // The output failed while writing: the playback ends, what was written stays.
    ReleaseContext(Release::normal);
    set_last_error(SONIDEC_OUTPUT_FAILURE);
    EndPlayback();
    return;
  } catch (...) {
    ReleaseContext(Release::aborted);
    set_last_error(SONIDEC_INTERNAL_ERROR);
    EndPlayback();
    return;
  }

  // The natural end: the output plays out (until its last sample has been heard),
  // then the flag is set, and only then the mode, so that a caller that sees mode 2
  // finds the flag set, and a reset after that is final.
  const bool ok = ReleaseContext(Release::normal);
  if (!ok) set_last_error(SONIDEC_OUTPUT_FAILURE);
  EndPlayback();
}

}  // namespace sonidec
