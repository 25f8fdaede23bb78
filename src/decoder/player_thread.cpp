#include "player_thread.h"

#include "crc.h"
#include "errors.h"
#include "layer12.h"
#include "layer3.h"
#include "obuffer.h"
#include "sonidec.h"
#include "synth.h"
#include "wavefile_obuffer.h"

namespace sonidec {

PlayContext::PlayContext() = default;
PlayContext::~PlayContext() = default;

TPlayThread::TPlayThread(MPEG_Args* args, std::unique_ptr<PlayContext> context, uint8_t* finished)
    : args_(args), context_(std::move(context)), finished_(finished) {}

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
  return ok;
}

bool TPlayThread::Reposition() {
  Ibitstream* stream = args_->stream.get();
  Header* header = args_->header.get();
  uint32_t target = args_->target_frame.load();
  if (context_->output) context_->output->clear_buffer();
  if (!header->reposition(stream, target)) return false;
  // A reposition over fixed-size frames leaves the frame before the target in the
  // buffer; read the target's header so that what is decoded next is the target.
  if (stream->current_frame() < static_cast<int32_t>(target)) {
    if (!header->read_header(stream, &context_->crc)) return false;
    args_->latest.Take(*header);
  }
  args_->position_change = false;
  if (context_->filter0) context_->filter0->reset();
  if (context_->filter1) context_->filter1->reset();
  if (context_->layer3) context_->layer3->seek_notify();
  args_->current_frame = stream->current_frame();
  return true;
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
                          c.filter1.get(), c.output.get());
      break;
    default:
      decode_layer1_frame(stream, header, c.crc, c.channel_selection, c.filter0.get(),
                          c.filter1.get(), c.output.get());
      break;
  }
}

void TPlayThread::Run() {
  MPEG_Args& a = *args_;
  PlayContext& c = *context_;
  Ibitstream* stream = a.stream.get();
  Header* header = a.header.get();

  auto make_layer3 = [&] {
    c.layer3 = std::make_unique<LayerIII_Decoder>(stream, header, c.filter0.get(), c.filter1.get(),
                                                  c.output.get(), c.channel_selection);
  };

  if (c.layer == 3) {
    try {
      make_layer3();
    } catch (...) {
      ReleaseContext(Release::aborted);
      set_last_error(SONIDEC_INTERNAL_ERROR);
      a.mode = SONIDEC_MODE_OPEN;
      return;
    }
  }

  a.target_frame = a.start_frame;
  a.position_change = true;

  try {
    for (;;) {
      if (a.stop_request) {
        ReleaseContext(Release::aborted);
        a.stop_request = false;
        a.mode = SONIDEC_MODE_OPEN;
        return;
      }
      if (static_cast<int64_t>(a.end_frame) < stream->current_frame()) {
        bool ok = ReleaseContext(Release::normal);
        if (!ok) set_last_error(SONIDEC_OUTPUT_FAILURE);
        a.mode = SONIDEC_MODE_FINISHED;
        SetFinished();
        return;
      }
      if (!stream->not_seekable() && a.position_change) {
        if (!Reposition()) {
          ReleaseContext(Release::normal);
          a.mode = SONIDEC_MODE_FINISHED;
          SetFinished();
          return;
        }
      }
      if (header->layer() != c.layer) {
        if (header->layer() == 3) {
          make_layer3();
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
      if (!header->read_header(stream, &c.crc)) break;
      a.latest.Take(*header);
      a.current_frame = stream->current_frame();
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

  a.current_frame = stream->current_frame();
  a.mode = SONIDEC_MODE_FINISHED;
  if (!ReleaseContext(Release::normal)) set_last_error(SONIDEC_OUTPUT_FAILURE);
  SetFinished();
}

}  // namespace sonidec
