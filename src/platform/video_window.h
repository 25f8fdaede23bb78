// The window that shows the pictures of an MCI video device: a top-level
// window of its own, or a child of the parent window given to the open.
// Internal to the MCI layer.
#ifndef PLATFORM_VIDEO_WINDOW_H
#define PLATFORM_VIDEO_WINDOW_H

#include <QImage>
#include <QWidget>

typedef struct _GstElement GstElement;

namespace platform {

class VideoWindow final : public QWidget {
 public:
  // User-interface thread.
  VideoWindow(const QString& title, QWidget* parent);

  // A GStreamer sink bin that delivers its pictures to window. The window
  // must outlive the pipeline's streaming (set the pipeline to NULL first).
  static GstElement* MakeSink(VideoWindow* window);

  // Shows picture from now on. User-interface thread.
  void SetFrame(const QImage& picture);
  // Pictures shown so far.
  int FrameCount() const { return frames_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  int frames_ = 0;
  bool sized_ = false;
};

}  // namespace platform

#endif  // PLATFORM_VIDEO_WINDOW_H
