#include "player_thread.h"

#include <cmath>

#include "crc.h"
#include "errors.h"
#include "format_adapter.h"
#include "layer12.h"
#include "layer3.h"
#include "obuffer.h"
#include "sonidec.h"
#include "synth.h"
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

bool TPlayThread::ReleaseContext(Release how) {
  bool ok = true;
  if (context_->adapter && how == Release::normal) {
    try {
      context_->adapter->flush();
    } catch (const TMPEGError&) {
      ok = false;
    }
  }
  if (context_->output) {
    if (how == Release::aborted) {
      context_->output->set_stop_flag();
    } else if (auto* file = dynamic_cast<Wavefile_Obuffer*>(context_->output.get())) {
      try {
        file->finish();
      } catch (const TMPEGError&) {
        ok = false;
      }
    }
    context_->output.reset();
  }
  context_->filter0.reset();
  context_->filter1.reset();
  context_->layer3.reset();
  context_->adapter.reset();
  context_->target = nullptr;
  return ok;
}

void TPlayThread::MakeLayer3() {
  PlayContext& c = *context_;
  c.layer3 =
      std::make_unique<LayerIII_Decoder>(args_->stream.get(), args_->header.get(), c.filter0.get(),
                                         c.filter1.get(), c.target, c.channel_selection);
}

void TPlayThread::AdaptTo(const Header& header) {
  PlayContext& c = *context_;
  c.frequency = header.frequency();
  c.samples = header.samples_per_frame();
  c.single = header.mode() == Header::single_channel;
  c.channel_selection = c.single ? 1u : static_cast<unsigned>(args_->channel_selection != 0);
  const unsigned channels = c.channel_selection != 0 ? 1 : 2;
  if (!c.adapter && (c.frequency != c.output_frequency || c.samples != c.output_samples ||
                     channels != c.output->channels())) {
    // From here to the end of the playback the frames go through the adapter, so
    // that the output's frames stay whole whatever follows.
    c.adapter =
        std::make_unique<FormatAdapter>(c.output.get(), c.output_frequency, c.output_samples);
    c.target = c.adapter.get();
  }
  if (c.adapter) c.adapter->set_input(channels, c.frequency);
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

bool TPlayThread::Reposition(uint32_t ms) {
  Ibitstream* stream = args_->stream.get();
  Header* header = args_->header.get();
  if (context_->output) context_->output->clear_buffer();
  StreamIndex::Location where;
  if (!args_->index->locate(stream, ms, &where)) return false;
  position_ms_ = where.start_ms;
  args_->position_ms = static_cast<int32_t>(position_ms_);
  if (!header->read_header(stream, &context_->crc)) return false;
  args_->latest.Take(*header);
  if (FormatChanged(*header)) AdaptTo(*header);
  if (context_->filter0) context_->filter0->reset();
  if (context_->filter1) context_->filter1->reset();
  if (context_->layer3) context_->layer3->seek_notify();
  return true;
}

void TPlayThread::Advance(const Header& header) {
  position_ms_ += 1000.0 * header.samples_per_frame() / header.frequency();
  const auto ms = static_cast<int32_t>(position_ms_ < 2147483647.0 ? position_ms_ : 2147483647.0);
  args_->position_ms = ms;
  // An estimated length grows as the playback passes it; so does one that the
  // stream's info frame gave, should the stream play longer.
  if (ms > args_->length_ms) args_->length_ms = ms;
}

void TPlayThread::DecodeFrame() {
  PlayContext& c = *context_;
  Ibitstream* stream = args_->stream.get();
  const Header& header = *args_->header;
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

void TPlayThread::Run() {
  MPEG_Args& a = *args_;
  PlayContext& c = *context_;
  Ibitstream* stream = a.stream.get();
  Header* header = a.header.get();

  // The output has the format of the first frame; later frames of another are adapted.
  c.target = c.output.get();
  c.output_frequency = c.frequency = a.first_frequency;
  c.output_samples = c.samples = a.first_samples;
  c.single = a.first_single;
  if (FormatChanged(*header)) {
    try {
      AdaptTo(*header);
    } catch (...) {
      ReleaseContext(Release::aborted);
      set_last_error(SONIDEC_INTERNAL_ERROR);
      a.mode = SONIDEC_MODE_OPEN;
      return;
    }
  }

  if (c.layer == 3) {
    try {
      MakeLayer3();
    } catch (...) {
      ReleaseContext(Release::aborted);
      set_last_error(SONIDEC_INTERNAL_ERROR);
      a.mode = SONIDEC_MODE_OPEN;
      return;
    }
  }

  // Playback starts at the start position.
  position_ms_ = 0;
  bool reposition = !stream->not_seekable();
  uint32_t reposition_ms = a.start_ms;
  const double end_ms = a.end_ms != 0 ? a.end_ms : HUGE_VAL;

  auto finish = [&] {
    a.mode = SONIDEC_MODE_FINISHED;
    if (!ReleaseContext(Release::normal)) set_last_error(SONIDEC_OUTPUT_FAILURE);
    SetFinished();
  };

  try {
    for (;;) {
      if (a.stop_request) {
        ReleaseContext(Release::aborted);
        a.stop_request = false;
        a.mode = SONIDEC_MODE_OPEN;
        return;
      }
      const uint64_t request = a.seek_request.load();
      if (static_cast<uint32_t>(request >> 32) != seek_followed_) {
        seek_followed_ = static_cast<uint32_t>(request >> 32);
        if (!stream->not_seekable()) {
          reposition = true;
          reposition_ms = static_cast<uint32_t>(request);
        }
      }
      if (reposition) {
        reposition = false;
        if (!Reposition(reposition_ms)) break;
      }
      if (position_ms_ > end_ms) {
        finish();
        return;
      }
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
      if (!header->read_header(stream, &c.crc)) break;
      a.latest.Take(*header);
      if (FormatChanged(*header)) AdaptTo(*header);
    }
  } catch (const TMPEGError&) {
    // The output failed while writing: the playback ends, what was written stays.
    ReleaseContext(Release::normal);
    set_last_error(SONIDEC_OUTPUT_FAILURE);
    a.mode = SONIDEC_MODE_FINISHED;
    SetFinished();
    return;
  } catch (...) {
    ReleaseContext(Release::aborted);
    set_last_error(SONIDEC_INTERNAL_ERROR);
    a.mode = SONIDEC_MODE_FINISHED;
    SetFinished();
    return;
  }

  // The end of the stream: from now on its length is known.
  if (!a.length_exact) {
    a.length_ms = static_cast<int32_t>(position_ms_ < 2147483647.0 ? position_ms_ : 2147483647.0);
  }
  finish();
}

}  // namespace sonidec
