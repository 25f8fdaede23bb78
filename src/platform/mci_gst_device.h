// One open MCI device of the GStreamer driver: its playbin and bus, its play
// state, and its time format over the medium's ns. Internal to the MCI layer;
// the driver (mci_gst.cpp) owns the devices and pumps their buses.
#ifndef PLATFORM_MCI_GST_DEVICE_H
#define PLATFORM_MCI_GST_DEVICE_H

#include <gst/gst.h>

#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mci.h"
#include "mci_time.h"
#include "mci_types.h"
#include "video_window.h"

namespace platform::mcigst {

// How long a seek (and a state change before it) may take to settle.
inline constexpr int kSeekTimeoutMs = 5000;

// A GStreamer pipeline with its bus, torn down once, and the watch that hands
// its bus messages to the user-interface thread. Every device and the sound of
// sndPlaySoundA play on one.
struct Pipeline {
  GstElement* pipeline = nullptr;
  GstBus* bus = nullptr;
  std::unique_ptr<QSocketNotifier> notifier;

  Pipeline() = default;
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  ~Pipeline() { Release(); }

  // Takes element (floating or not) as the pipeline, with its bus.
  void Take(GstElement* element);
  // Calls on_message on the user-interface thread whenever the bus holds a
  // message (nothing without an application object).
  void Watch(std::function<void()> on_message);
  // Stops and drops the pipeline; does nothing the second time.
  void Release();
};

class Device : public Pipeline {
 public:
  MCIDEVICEID id = 0;
  const mcitypes::DeviceType* type = nullptr;
  std::string element;
  QPointer<VideoWindow> video;
  QPointer<QWidget> video_parent;
  bool video_shown = false;
  uint32_t time_format = MCI_FORMAT_MILLISECONDS;
  uint32_t mode = MCI_MODE_STOP;
  bool at_end = false;
  int64_t range_stop = -1;  // ns where the current play ends; -1 = the end
  bool async_done = false;
  bool failed = false;
  MCIERROR failure = 0;
  std::vector<std::string> missing;
  QPointer<QObject> notify_window;
  bool notify_pending = false;
  int64_t duration = -1;
  mcitime::Tracks tracks;
  std::string cd_device;
  bool muted = false;

  ~Device() {
    // The pipeline first: its video sink draws into the window.
    Release();
    delete video.data();
  }

  void Notify(uint32_t code) {
    if (!notify_pending) return;
    notify_pending = false;
    PostMessage(notify_window.data(), MM_MCINOTIFY, code, static_cast<LPARAM>(id));
  }

  int64_t Length() {
    if (type->kind == mcitypes::Kind::CdAudio) {
      if (tracks.empty()) return 0;
      return tracks.back().start + tracks.back().length;
    }
    if (duration < 0) {
      gint64 value = -1;
      if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &value) && value >= 0)
        duration = value;
    }
    return std::max<int64_t>(duration, 0);
  }

  int64_t Position() {
    const int64_t length = Length();
    if (at_end) return range_stop >= 0 ? std::min(range_stop, length) : length;
    gint64 value = 0;
    if (!gst_element_query_position(pipeline, GST_FORMAT_TIME, &value) || value < 0) value = 0;
    return std::clamp<int64_t>(value, 0, length);
  }

  // Converts a value in the current time format to ns from the start of the
  // medium. False when it names no place on it (a TMSF track that is not there).
  bool ToNs(uint32_t value, int64_t* ns) const {
    return mcitime::ToNs(time_format, value, tracks, ns);
  }
  // A position in the current time format.
  uint32_t FromNs(int64_t ns) const { return mcitime::FromNs(time_format, ns, tracks); }
  // A length in the current time format.
  uint32_t LengthIn(int64_t ns) const { return mcitime::LengthIn(time_format, ns); }

  void ApplyVolume(uint32_t word) {
    const uint32_t level = std::max(word & 0xFFFF, word >> 16);
    g_object_set(pipeline, "volume", level / 65535.0, nullptr);
  }

  // Lets a state change that is under way settle (at most timeout_ms); true
  // when the pipeline is prerolled.
  bool Settle(int timeout_ms) {
    return gst_element_get_state(pipeline, nullptr, nullptr, timeout_ms * GST_MSECOND) ==
           GST_STATE_CHANGE_SUCCESS;
  }

  bool Seek(int64_t start, int64_t stop) {
    range_stop = stop;
    // A seek sent while the pipeline is still changing state can be lost.
    Settle(kSeekTimeoutMs);
    return gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            GST_SEEK_TYPE_SET, start, GST_SEEK_TYPE_SET,
                            stop >= 0 ? stop : static_cast<int64_t>(GST_CLOCK_TIME_NONE));
  }
};

// The MCI error for a GStreamer error.
MCIERROR ErrorFromGst(const GError* error);
// The sink described in the environment variable (a gst-launch description),
// or null when it is unset or does not parse.
GstElement* SinkFromEnvironment(const char* variable);
// The CD drive to read: ORFEOLA_CD_DEVICE, else the first readable of the
// usual device files; "" when none.
std::string FindCdDrive();
// playbin's "source-setup" for a CD device (data: the Device).
void OnCdSourceSetup(GstElement* playbin, GstElement* source, gpointer data);
// Takes the disc's tracks from its table of contents.
void ReadToc(Device& device, GstToc* toc);

}  // namespace platform::mcigst

#endif  // PLATFORM_MCI_GST_DEVICE_H
