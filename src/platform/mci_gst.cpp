#include "mci_gst.h"

#include <gst/gst.h>
#include <gst/pbutils/missing-plugins.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "mci_gst_device.h"
#include "mci_time.h"
#include "mci_types.h"
#include "video_window.h"

namespace platform::mcigst {

namespace {

using mcitime::kFrameNs;
using mcitime::Track;
using mcitypes::DeviceType;
using mcitypes::Kind;
using mcitypes::VolumeKindOf;

std::mutex g_missing_mutex;
std::string g_last_missing;

// Gives the sound device's sink that autoaudiosink picks for a device that
// plays sound alone a short buffer (50 ms, written in 10 ms parts).
void ShortenAudioBuffer(GstChildProxy*, GObject* child, gchar*, gpointer) {
  GObjectClass* type = G_OBJECT_GET_CLASS(child);
  if (g_object_class_find_property(type, "buffer-time") == nullptr ||
      g_object_class_find_property(type, "latency-time") == nullptr)
    return;
  g_object_set(child, "buffer-time", static_cast<gint64>(50000), "latency-time",
               static_cast<gint64>(10000), nullptr);
}

constexpr int kOpenTimeoutMs = 20000;
constexpr int kYieldStepMs = 20;

class GstDriver final : public MciDriver {
 public:
  MCIERROR SendCommand(MCIDEVICEID id, uint32_t command, DWORD_PTR flags,
                       DWORD_PTR param) override {
    std::string why;
    if (!EnsureGstreamer(&why)) return MCIERR_CANNOT_LOAD_DRIVER;
    if (command == MCI_OPEN) return Open(static_cast<uint32_t>(flags), param);
    if (command == MCI_SYSINFO) return SysInfo(id, static_cast<uint32_t>(flags), param);
    if (command == MCI_CLOSE && id == MCI_ALL_DEVICE_ID) {
      while (!devices_.empty()) Close(*devices_.begin()->second, 0, 0);
      return 0;
    }
    Device* device = Find(id);
    if (device == nullptr) return MCIERR_INVALID_DEVICE_ID;
    const uint32_t f = static_cast<uint32_t>(flags);
    MCIERROR result = 0;
    switch (command) {
      case MCI_CLOSE:
        return Close(*device, f, param);
      case MCI_PLAY:
        return Play(*device, f, param);
      case MCI_SEEK:
        result = Seek(*device, f, param);
        break;
      case MCI_STOP:
        result = Stop(*device);
        break;
      case MCI_PAUSE:
        result = Pause(*device);
        break;
      case MCI_RESUME:
        result = Resume(*device);
        break;
      case MCI_STATUS:
        result = Status(*device, f, param);
        break;
      case MCI_GETDEVCAPS:
        result = DevCaps(*device, f, param);
        break;
      case MCI_INFO:
        result = Info(*device, f, param);
        break;
      case MCI_SET:
        result = Set(*device, f, param);
        break;
      case MCI_RECORD:
      case MCI_SAVE:
      case MCI_LOAD:
      case MCI_CUE:
      case MCI_DELETE:
      case MCI_CUT:
      case MCI_COPY:
      case MCI_PASTE:
        return MCIERR_UNSUPPORTED_FUNCTION;
      default:
        return MCIERR_UNRECOGNIZED_COMMAND;
    }
    // The command may have ended the device (a yield procedure can close it).
    device = Find(id);
    if (result == 0 && (f & MCI_NOTIFY) && param != 0 && device != nullptr)
      PostMessage(reinterpret_cast<HWND>(reinterpret_cast<MCI_GENERIC_PARMS*>(param)->dwCallback),
                  MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(id));
    return result;
  }

  void SetVolume(VolumeKind kind, uint32_t volume) override {
    for (auto& [id, device] : devices_)
      if (VolumeKindOf(device->type->kind) == kind) device->ApplyVolume(volume);
  }

  bool PlaySound(const void* sound, uint32_t flags, uint32_t memory_size) override;

 private:
  // The sound of sndPlaySoundA: one at a time, on a pipeline of its own.
  struct Sound : Pipeline {
    bool loop = false;
    bool Playing() {
      GstState state = GST_STATE_NULL;
      gst_element_get_state(pipeline, &state, nullptr, 0);
      return state == GST_STATE_PLAYING;
    }
  };

  std::map<MCIDEVICEID, std::unique_ptr<Device>> devices_;
  MCIDEVICEID next_id_ = 1;
  std::unique_ptr<Sound> sound_;

  // Handles one bus message of the sound; false when it has ended.
  static bool SoundMessage(Sound& sound, GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_EOS:
        if (sound.loop) {
          gst_element_seek_simple(sound.pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
          return true;
        }
        return false;
      case GST_MESSAGE_ERROR:
        return false;
      default:
        return true;
    }
  }

  // Takes up everything the sound's bus holds; the sound ends with its stream.
  void DrainSound() {
    while (sound_ != nullptr) {
      GstMessage* message = gst_bus_pop(sound_->bus);
      if (message == nullptr) return;
      const bool goes_on = SoundMessage(*sound_, message);
      gst_message_unref(message);
      if (!goes_on) sound_.reset();
    }
  }

  Device* Find(MCIDEVICEID id) {
    auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : it->second.get();
  }

  void HandleMessage(Device& device, GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_EOS:
        if (device.mode == MCI_MODE_PLAY) {
          device.at_end = true;
          device.mode = MCI_MODE_STOP;
          gst_element_set_state(device.pipeline, GST_STATE_PAUSED);
          device.Notify(MCI_NOTIFY_SUCCESSFUL);
        }
        break;
      case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        if (!device.failed) device.failure = ErrorFromGst(error);
        device.failed = true;
        if (error != nullptr) g_error_free(error);
        device.mode = MCI_MODE_STOP;
        device.Notify(MCI_NOTIFY_FAILURE);
        break;
      }
      case GST_MESSAGE_ELEMENT:
        if (gst_is_missing_plugin_message(message)) {
          gchar* description = gst_missing_plugin_message_get_description(message);
          device.missing.push_back(description != nullptr ? description : "unknown plug-in");
          g_free(description);
          if (device.mode == MCI_MODE_PLAY) {
            // Playback without the missing part would end silently: fail instead.
            device.mode = MCI_MODE_STOP;
            gst_element_set_state(device.pipeline, GST_STATE_PAUSED);
            device.Notify(MCI_NOTIFY_FAILURE);
          }
        }
        break;
      case GST_MESSAGE_ASYNC_DONE:
        device.async_done = true;
        break;
      case GST_MESSAGE_DURATION_CHANGED:
        device.duration = -1;
        break;
      case GST_MESSAGE_TOC: {
        GstToc* toc = nullptr;
        gst_message_parse_toc(message, &toc, nullptr);
        if (toc != nullptr) {
          ReadToc(device, toc);
          gst_toc_unref(toc);
        }
        break;
      }
      default:
        break;
    }
  }

  // Takes up everything the device's bus holds. User-interface thread.
  void Drain(MCIDEVICEID id) {
    while (Device* device = Find(id)) {
      GstMessage* message = gst_bus_pop(device->bus);
      if (message == nullptr) return;
      HandleMessage(*device, message);
      gst_message_unref(message);
    }
  }

  // Handles the device's messages until done() holds, the time runs out or the
  // yield procedure (when use_yield) asks to stop. False unless done() held.
  bool Pump(MCIDEVICEID id, const std::function<bool(Device&)>& done, int timeout_ms,
            bool use_yield) {
    QElapsedTimer clock;
    clock.start();
    while (Device* device = Find(id)) {
      if (done(*device)) return true;
      const int64_t left = timeout_ms < 0 ? kYieldStepMs : timeout_ms - clock.elapsed();
      if (left <= 0) return false;
      DWORD_PTR data = 0;
      YIELDPROC yield = use_yield ? mciGetYieldProc(id, &data) : nullptr;
      const int64_t step = yield != nullptr ? std::min<int64_t>(left, kYieldStepMs) : left;
      if (GstMessage* message = gst_bus_timed_pop(device->bus, step * GST_MSECOND)) {
        HandleMessage(*device, message);
        gst_message_unref(message);
      }
      if (yield != nullptr && Find(id) != nullptr && yield(id, data) != 0) return false;
    }
    return false;
  }

  MCIERROR Open(uint32_t flags, DWORD_PTR param) {
    if (param == 0) return MCIERR_NULL_PARAMETER_BLOCK;
    auto* block = reinterpret_cast<MCI_OPEN_PARMSA*>(param);
    const char* type_name = (flags & MCI_OPEN_TYPE) ? block->lpstrDeviceType : nullptr;
    const char* element = (flags & MCI_OPEN_ELEMENT) ? block->lpstrElementName : nullptr;
    if (element != nullptr && *element == '\0') element = nullptr;
    const DeviceType* type = nullptr;
    if (type_name != nullptr && *type_name != '\0') {
      type = mcitypes::TypeByName(type_name);
      if (type == nullptr) return MCIERR_INVALID_DEVICE_NAME;
    } else if (element != nullptr) {
      type = mcitypes::TypeByExtension(element);
      if (type == nullptr) return MCIERR_EXTENSION_NOT_FOUND;
    } else {
      return MCIERR_MISSING_PARAMETER;
    }

    auto device = std::make_unique<Device>();
    device->id = next_id_;
    device->type = type;
    std::string uri;
    if (type->kind == Kind::CdAudio) {
      if (!gst_uri_protocol_is_supported(GST_URI_SRC, "cdda")) {
        RememberMissing("CD audio source (cdda://)");
        return MCIERR_CANNOT_LOAD_DRIVER;
      }
      device->cd_device = FindCdDrive();
      if (device->cd_device.empty()) return MCIERR_DEVICE_NOT_INSTALLED;
      device->time_format = MCI_FORMAT_MSF;
      uri = "cdda://1";
    } else {
      if (element == nullptr) return MCIERR_FILENAME_REQUIRED;
      struct stat info {};
      if (stat(element, &info) != 0 || !S_ISREG(info.st_mode) || access(element, R_OK) != 0)
        return MCIERR_FILE_NOT_FOUND;
      device->element = element;
      gchar* file_uri = gst_filename_to_uri(element, nullptr);
      if (file_uri == nullptr) return MCIERR_FILE_NOT_FOUND;
      uri = file_uri;
      g_free(file_uri);
    }

    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (playbin == nullptr) {
      RememberMissing("playbin (GStreamer base plug-ins)");
      return MCIERR_CANNOT_LOAD_DRIVER;
    }
    device->Take(playbin);
    g_object_set(playbin, "uri", uri.c_str(), nullptr);
    if (type->kind == Kind::CdAudio)
      g_signal_connect(playbin, "source-setup", G_CALLBACK(OnCdSourceSetup), device.get());
    if (GstElement* sink = SinkFromEnvironment("ORFEOLA_AUDIO_SINK")) {
      g_object_set(playbin, "audio-sink", sink, nullptr);
    } else if (!type->video) {
      // Sound alone is paced by the sound device itself. A sink that waits
      // for the pipeline's clock would hold back the first sound of a device
      // that was prerolled ahead (for the song that follows the current one)
      // by as long as it waited prerolled. Its buffer is kept short, so that
      // the position the pipeline reports stays the one heard.
      if (GstElement* audio = gst_element_factory_make("autoaudiosink", nullptr)) {
        g_object_set(audio, "sync", FALSE, nullptr);
        g_signal_connect(audio, "child-added", G_CALLBACK(ShortenAudioBuffer), nullptr);
        g_object_set(playbin, "audio-sink", audio, nullptr);
      }
    }
    if (type->video) {
      GstElement* video_sink = SinkFromEnvironment("ORFEOLA_VIDEO_SINK");
      if (video_sink == nullptr && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        auto* parent_block = reinterpret_cast<MCI_ANIM_OPEN_PARMSA*>(param);
        QWidget* parent = (flags & MCI_ANIM_OPEN_PARENT)
                              ? qobject_cast<QWidget*>(parent_block->hWndParent)
                              : nullptr;
        device->video_parent = parent;
        device->video =
            new VideoWindow(QFileInfo(QString::fromLocal8Bit(element)).fileName(), parent);
        video_sink = VideoWindow::MakeSink(device->video.data());
      }
      if (video_sink == nullptr) video_sink = gst_element_factory_make("fakesink", nullptr);
      if (video_sink != nullptr) g_object_set(playbin, "video-sink", video_sink, nullptr);
    } else {
      // Audio devices neither show pictures nor subtitles.
      guint play_flags = 0;
      g_object_get(playbin, "flags", &play_flags, nullptr);
      play_flags &= ~(0x1u | 0x4u | 0x8u);  // video, text, visualisation
      g_object_set(playbin, "flags", play_flags, nullptr);
    }
    device->ApplyVolume(CurrentVolume(VolumeKindOf(type->kind)));

    const MCIDEVICEID id = next_id_++;
    devices_[id] = std::move(device);
    Device& d = *devices_[id];
    gst_element_set_state(d.pipeline, GST_STATE_PAUSED);
    const bool ready = Pump(
        id, [](Device& dev) { return dev.async_done || dev.failed; }, kOpenTimeoutMs, false);
    // A decoder that is missing for one stream only leaves the others playing:
    // still an error, so that the user learns why there is no picture or sound.
    MCIERROR result = 0;
    if (!d.missing.empty()) {
      RememberMissing(d.missing.front());
      result = MCIERR_CANNOT_LOAD_DRIVER;
    } else if (d.failed) {
      result = d.failure;
    } else if (!ready) {
      result = MCIERR_DEVICE_NOT_READY;
    } else if (d.type->kind == Kind::CdAudio) {
      // The CD source posts the disc's table of contents while it prerolls.
      if (d.tracks.empty()) result = MCIERR_HARDWARE;
    }
    if (result != 0) {
      devices_.erase(id);
      return result;
    }
    d.Watch([this, id] { Drain(id); });
    block->wDeviceID = id;
    return 0;
  }

  MCIERROR Close(Device& device, uint32_t flags, DWORD_PTR param) {
    device.Notify(MCI_NOTIFY_ABORTED);
    const MCIDEVICEID id = device.id;
    devices_.erase(id);
    if ((flags & MCI_NOTIFY) && param != 0)
      PostMessage(reinterpret_cast<HWND>(reinterpret_cast<MCI_GENERIC_PARMS*>(param)->dwCallback),
                  MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(id));
    return 0;
  }

  MCIERROR Play(Device& device, uint32_t flags, DWORD_PTR param) {
    auto* block = reinterpret_cast<MCI_PLAY_PARMS*>(param);
    if ((flags & (MCI_FROM | MCI_TO | MCI_NOTIFY)) && block == nullptr)
      return MCIERR_NULL_PARAMETER_BLOCK;
    const int64_t length = device.Length();
    int64_t from = 0, to = 0;
    if ((flags & MCI_FROM) && !device.ToNs(block->dwFrom, &from)) return MCIERR_OUTOFRANGE;
    if ((flags & MCI_TO) && !device.ToNs(block->dwTo, &to)) return MCIERR_OUTOFRANGE;
    // One frame of slack: lengths given back in MSF are rounded down.
    const int64_t slack = kFrameNs;
    if (((flags & MCI_FROM) && from > length + slack) || ((flags & MCI_TO) && to > length + slack))
      return MCIERR_OUTOFRANGE;
    from = std::min(from, length);
    to = std::min(to, length);
    const int64_t start = (flags & MCI_FROM) ? from : device.Position();
    const int64_t stop = (flags & MCI_TO) ? to : length;
    if ((flags & MCI_FROM) && (flags & MCI_TO) && to < from) return MCIERR_OUTOFRANGE;

    device.Notify(MCI_NOTIFY_SUPERSEDED);
    if (flags & MCI_NOTIFY) {
      device.notify_window = reinterpret_cast<HWND>(block->dwCallback);
      device.notify_pending = true;
    }
    if (stop <= start) {
      // Nothing left to play: the play is done at once.
      device.mode = MCI_MODE_STOP;
      device.Notify(MCI_NOTIFY_SUCCESSFUL);
      return 0;
    }
    const bool reposition =
        (flags & (MCI_FROM | MCI_TO)) || device.at_end || device.range_stop >= 0;
    if (reposition && !device.Seek(start, (flags & MCI_TO) ? stop : -1))
      return MCIERR_DRIVER_INTERNAL;
    device.at_end = false;
    device.mode = MCI_MODE_PLAY;
    gint video_streams = 0;
    if (device.video != nullptr) g_object_get(device.pipeline, "n-video", &video_streams, nullptr);
    if (video_streams > 0 && !device.video_shown) {
      device.video_shown = true;
      device.video->show();
    }
    if (gst_element_set_state(device.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      device.mode = MCI_MODE_STOP;
      device.notify_pending = false;
      return MCIERR_HARDWARE;
    }
    if (flags & MCI_WAIT) {
      const MCIDEVICEID id = device.id;
      Pump(
          id, [](Device& d) { return d.mode != MCI_MODE_PLAY; }, -1, true);
      Device* still = Find(id);
      if (still != nullptr && still->failed) return still->failure;
    }
    return 0;
  }

  MCIERROR Seek(Device& device, uint32_t flags, DWORD_PTR param) {
    const uint32_t where = flags & (MCI_TO | MCI_SEEK_TO_START | MCI_SEEK_TO_END);
    if (where == 0) return MCIERR_MISSING_PARAMETER;
    if (where != MCI_TO && where != MCI_SEEK_TO_START && where != MCI_SEEK_TO_END)
      return MCIERR_FLAGS_NOT_COMPATIBLE;
    const int64_t length = device.Length();
    int64_t target = where == MCI_SEEK_TO_END ? length : 0;
    if (where == MCI_TO) {
      if (param == 0) return MCIERR_NULL_PARAMETER_BLOCK;
      if (!device.ToNs(reinterpret_cast<MCI_SEEK_PARMS*>(param)->dwTo, &target) ||
          target > length + kFrameNs)
        return MCIERR_OUTOFRANGE;
      target = std::min(target, length);
    }
    device.Notify(MCI_NOTIFY_ABORTED);
    device.mode = MCI_MODE_STOP;
    gst_element_set_state(device.pipeline, GST_STATE_PAUSED);
    if (!device.Seek(target, -1)) return MCIERR_DRIVER_INTERNAL;
    device.at_end = target >= length;
    if (flags & MCI_WAIT) device.Settle(kSeekTimeoutMs);
    return 0;
  }

  MCIERROR Stop(Device& device) {
    device.Notify(MCI_NOTIFY_ABORTED);
    if (device.mode == MCI_MODE_PLAY || device.mode == MCI_MODE_PAUSE)
      gst_element_set_state(device.pipeline, GST_STATE_PAUSED);
    device.mode = MCI_MODE_STOP;
    return 0;
  }

  MCIERROR Pause(Device& device) {
    if (device.mode == MCI_MODE_PLAY) {
      gst_element_set_state(device.pipeline, GST_STATE_PAUSED);
      device.mode = MCI_MODE_PAUSE;
    }
    return 0;
  }

  MCIERROR Resume(Device& device) {
    if (device.mode == MCI_MODE_PAUSE) {
      device.mode = MCI_MODE_PLAY;
      if (gst_element_set_state(device.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return MCIERR_HARDWARE;
    }
    return 0;
  }

  MCIERROR Status(Device& device, uint32_t flags, DWORD_PTR param) {
    if (param == 0) return MCIERR_NULL_PARAMETER_BLOCK;
    auto* block = reinterpret_cast<MCI_STATUS_PARMS*>(param);
    if (!(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
    const bool with_track = flags & MCI_TRACK;
    const uint32_t track_count =
        device.type->kind == Kind::CdAudio ? static_cast<uint32_t>(device.tracks.size()) : 1;
    if (with_track && (block->dwTrack < 1 || block->dwTrack > track_count))
      return MCIERR_OUTOFRANGE;
    const Track whole{0, device.Length()};
    const Track& track = device.type->kind == Kind::CdAudio && with_track
                             ? device.tracks[block->dwTrack - 1]
                             : whole;
    switch (block->dwItem) {
      case MCI_STATUS_LENGTH:
        block->dwReturn = device.LengthIn(track.length);
        return 0;
      case MCI_STATUS_POSITION:
        block->dwReturn = device.FromNs(with_track                   ? track.start
                                        : (flags & MCI_STATUS_START) ? 0
                                                                     : device.Position());
        return 0;
      case MCI_STATUS_NUMBER_OF_TRACKS:
        block->dwReturn = track_count;
        return 0;
      case MCI_STATUS_MODE:
        block->dwReturn = device.mode;
        return 0;
      case MCI_STATUS_MEDIA_PRESENT:
      case MCI_STATUS_READY:
        block->dwReturn = 1;
        return 0;
      case MCI_STATUS_TIME_FORMAT:
        block->dwReturn = device.time_format;
        return 0;
      case MCI_STATUS_CURRENT_TRACK: {
        const uint32_t tmsf =
            device.time_format == MCI_FORMAT_TMSF ? device.FromNs(device.Position()) : 1;
        block->dwReturn = device.type->kind == Kind::CdAudio ? MCI_TMSF_TRACK(tmsf) : 1;
        if (device.type->kind == Kind::CdAudio && device.time_format != MCI_FORMAT_TMSF)
          block->dwReturn = mcitime::TrackAt(device.Position(), device.tracks);
        return 0;
      }
      default:
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
  }

  MCIERROR DevCaps(Device& device, uint32_t flags, DWORD_PTR param) {
    if (param == 0) return MCIERR_NULL_PARAMETER_BLOCK;
    auto* block = reinterpret_cast<MCI_GETDEVCAPS_PARMS*>(param);
    if (!(flags & MCI_GETDEVCAPS_ITEM)) return MCIERR_MISSING_PARAMETER;
    const bool cd = device.type->kind == Kind::CdAudio;
    switch (block->dwItem) {
      case MCI_GETDEVCAPS_DEVICE_TYPE:
        block->dwReturn = device.type->devtype;
        return 0;
      case MCI_GETDEVCAPS_HAS_AUDIO:
      case MCI_GETDEVCAPS_CAN_PLAY:
        block->dwReturn = 1;
        return 0;
      case MCI_GETDEVCAPS_HAS_VIDEO:
        block->dwReturn = device.type->video ? 1 : 0;
        return 0;
      case MCI_GETDEVCAPS_USES_FILES:
      case MCI_GETDEVCAPS_COMPOUND_DEVICE:
        block->dwReturn = cd ? 0 : 1;
        return 0;
      case MCI_GETDEVCAPS_CAN_RECORD:
      case MCI_GETDEVCAPS_CAN_SAVE:
      case MCI_GETDEVCAPS_CAN_EJECT:
        block->dwReturn = 0;
        return 0;
      default:
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
  }

  static MCIERROR CopyOut(const std::string& text, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return MCIERR_NULL_PARAMETER_BLOCK;
    if (text.size() + 1 > size) {
      buffer[0] = '\0';
      return MCIERR_PARAM_OVERFLOW;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
  }

  MCIERROR Info(Device& device, uint32_t flags, DWORD_PTR param) {
    if (param == 0) return MCIERR_NULL_PARAMETER_BLOCK;
    auto* block = reinterpret_cast<MCI_INFO_PARMSA*>(param);
    if (flags & MCI_INFO_FILE) {
      if (device.type->kind == Kind::CdAudio) return MCIERR_UNSUPPORTED_FUNCTION;
      return CopyOut(device.element, block->lpstrReturn, block->dwRetSize);
    }
    if (flags & MCI_INFO_PRODUCT)
      return CopyOut(std::string("GStreamer ") + device.type->name + " player", block->lpstrReturn,
                     block->dwRetSize);
    return MCIERR_MISSING_PARAMETER;
  }

  MCIERROR Set(Device& device, uint32_t flags, DWORD_PTR param) {
    if (param == 0) return MCIERR_NULL_PARAMETER_BLOCK;
    auto* block = reinterpret_cast<MCI_SET_PARMS*>(param);
    if (!(flags & (MCI_SET_TIME_FORMAT | MCI_SET_AUDIO))) return MCIERR_MISSING_PARAMETER;
    if (flags & MCI_SET_TIME_FORMAT) {
      const uint32_t format = block->dwTimeFormat;
      const bool cd = device.type->kind == Kind::CdAudio;
      if (format != MCI_FORMAT_MILLISECONDS && format != MCI_FORMAT_MSF &&
          !(format == MCI_FORMAT_TMSF && cd))
        return MCIERR_BAD_TIME_FORMAT;
      device.time_format = format;
    }
    if (flags & MCI_SET_AUDIO) {
      const bool on = flags & MCI_SET_ON, off = flags & MCI_SET_OFF;
      if (on == off) return MCIERR_MISSING_PARAMETER;
      if (block->dwAudio > MCI_SET_AUDIO_RIGHT) return MCIERR_OUTOFRANGE;
      // One level for both channels: turning either off mutes the device.
      device.muted = off;
      g_object_set(device.pipeline, "mute", device.muted ? TRUE : FALSE, nullptr);
    }
    return 0;
  }

  MCIERROR SysInfo(MCIDEVICEID id, uint32_t flags, DWORD_PTR param) {
    if (param == 0) return MCIERR_NULL_PARAMETER_BLOCK;
    auto* block = reinterpret_cast<MCI_SYSINFO_PARMSA*>(param);
    if (flags & MCI_SYSINFO_INSTALLNAME) {
      Device* device = Find(id);
      if (device == nullptr) return MCIERR_INVALID_DEVICE_ID;
      return CopyOut(device->type->name, block->lpstrReturn, block->dwRetSize);
    }
    // The device types (or, with MCI_SYSINFO_OPEN, the open devices) of the
    // asked device type, 0 meaning all.
    std::vector<std::string> names;
    const auto wanted = [&](const DeviceType& type) {
      return block->wDeviceType == 0 || block->wDeviceType == type.devtype;
    };
    if (flags & MCI_SYSINFO_OPEN) {
      for (auto& [device_id, device] : devices_)
        if (wanted(*device->type)) names.push_back(device->type->name);
    } else {
      for (const DeviceType& type : mcitypes::DeviceTypes())
        if (wanted(type)) names.push_back(type.name);
    }
    if (flags & MCI_SYSINFO_QUANTITY)
      return CopyOut(std::to_string(names.size()), block->lpstrReturn, block->dwRetSize);
    if (flags & MCI_SYSINFO_NAME) {
      if (block->dwNumber < 1 || block->dwNumber > names.size()) return MCIERR_OUTOFRANGE;
      return CopyOut(names[block->dwNumber - 1], block->lpstrReturn, block->dwRetSize);
    }
    return MCIERR_MISSING_PARAMETER;
  }

  static void RememberMissing(const std::string& description) {
    std::lock_guard<std::mutex> lock(g_missing_mutex);
    g_last_missing = description;
  }
};

bool GstDriver::PlaySound(const void* sound, uint32_t flags, uint32_t memory_size) {
  if (sound == nullptr) {
    sound_.reset();
    return true;
  }
  if (!EnsureGstreamer(nullptr)) return false;
  DrainSound();
  if ((flags & SND_NOSTOP) && sound_ != nullptr && sound_->Playing()) return false;
  sound_.reset();

  GBytes* bytes = nullptr;
  if (flags & SND_MEMORY) {
    const auto* image = static_cast<const uint8_t*>(sound);
    uint32_t size = memory_size;
    if (size == 0) {
      if (std::memcmp(image, "RIFF", 4) != 0) return false;
      uint32_t riff = 0;
      std::memcpy(&riff, image + 4, 4);
      size = riff + 8;
    }
    bytes = g_bytes_new(image, size);
  } else {
    gchar* contents = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(static_cast<const char*>(sound), &contents, &size, nullptr))
      return false;
    bytes = g_bytes_new_take(contents, size);
  }

  const char* chosen = std::getenv("ORFEOLA_AUDIO_SINK");
  const std::string description =
      std::string("appsrc name=image ! wavparse ! audioconvert ! audioresample ! ") +
      (chosen != nullptr && *chosen != '\0' ? chosen : "autoaudiosink");
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  if (pipeline == nullptr) {
    g_bytes_unref(bytes);
    return false;
  }
  auto playing = std::make_unique<Sound>();
  playing->Take(pipeline);
  playing->loop = (flags & SND_LOOP) && (flags & SND_ASYNC);
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "image");
  g_object_set(source, "format", GST_FORMAT_BYTES, nullptr);
  GstBuffer* buffer = gst_buffer_new_wrapped_bytes(bytes);
  g_bytes_unref(bytes);
  GstFlowReturn pushed = GST_FLOW_OK;
  g_signal_emit_by_name(source, "push-buffer", buffer, &pushed);
  gst_buffer_unref(buffer);
  g_signal_emit_by_name(source, "end-of-stream", &pushed);
  gst_object_unref(source);
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return false;

  if (!(flags & SND_ASYNC)) {
    GstMessage* message = gst_bus_timed_pop_filtered(
        playing->bus, GST_CLOCK_TIME_NONE,
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool played = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message != nullptr) gst_message_unref(message);
    return played;
  }
  playing->Watch([this] { DrainSound(); });
  sound_ = std::move(playing);
  return true;
}

}  // namespace

bool EnsureGstreamer(std::string* why) {
  static std::once_flag once;
  static bool started = false;
  static std::string reason;
  std::call_once(once, [] {
    GError* error = nullptr;
    started = gst_init_check(nullptr, nullptr, &error);
    if (error != nullptr) {
      reason = error->message;
      g_error_free(error);
    }
  });
  if (!started && why != nullptr) *why = reason;
  return started;
}

MciDriver& Driver() {
  static GstDriver driver;
  return driver;
}

std::string LastMissingPlugin() {
  std::lock_guard<std::mutex> lock(g_missing_mutex);
  return g_last_missing;
}

}  // namespace platform::mcigst
