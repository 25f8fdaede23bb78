#include "video_window.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QPainter>

namespace platform {

namespace {

GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data) {
  auto* window = static_cast<VideoWindow*>(data);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (sample == nullptr) return GST_FLOW_EOS;
  GstVideoInfo info;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) && buffer != nullptr &&
      gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    // The buffer belongs to GStreamer: copy the picture before handing it over.
    QImage picture = QImage(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                            GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32)
                         .copy();
    gst_buffer_unmap(buffer, &map);
    QMetaObject::invokeMethod(
        window, [window, picture] { window->SetFrame(picture); }, Qt::QueuedConnection);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

}  // namespace

VideoWindow::VideoWindow(const QString& title, QWidget* parent) : QWidget(parent) {
  setWindowTitle(title);
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(320, 240);
}

GstElement* VideoWindow::MakeSink(VideoWindow* window) {
  // QImage::Format_RGB32 is BGRx in memory on little-endian machines.
  GstElement* bin = gst_parse_bin_from_description(
      "videoconvert ! videoscale ! appsink name=picture_sink caps=video/x-raw,format=BGRx", TRUE,
      nullptr);
  if (bin == nullptr) return nullptr;
  GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "picture_sink");
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = OnNewSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, window, nullptr);
  g_object_set(sink, "max-buffers", 2, "drop", TRUE, nullptr);
  gst_object_unref(sink);
  return bin;
}

void VideoWindow::SetFrame(const QImage& picture) {
  picture_ = picture;
  ++frames_;
  if (!sized_ && parentWidget() == nullptr) {
    sized_ = true;
    resize(picture.size().expandedTo(QSize(160, 120)));
  }
  update();
}

void VideoWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (picture_.isNull()) return;
  QSize size = picture_.size().scaled(this->size(), Qt::KeepAspectRatio);
  QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  painter.drawImage(target, picture_);
}

}  // namespace platform
