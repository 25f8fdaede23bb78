// The ticker tape's drawing straight to its own X window, where the program
// runs on an X display: a scroll step of the ticker then costs the X server
// one small CopyArea request from a pixmap that it already holds (the title
// with a window's width of black on each side), and nothing is painted
// through the widget stack or sent as pixels. Frames of an entrance effect
// are sent whole (PutImage); they last a fraction of a second per title.
//
// The surface speaks to the X server over a connection of its own, so that
// the steady scroll can run on its own (StartScrolling): the user-interface
// thread's event loop then does not wake for every step, and while the
// ticker stands still nothing wakes at all. Where the server has the SYNC
// extension, the server itself times the steps: the surface queues the
// steps of the next few seconds on its connection, each an Await on the
// server's millisecond clock followed by the step's CopyArea, in one write,
// and the server holds the connection back until each step is due; neither
// the program nor the server reads anything per step, and the program
// wakes every few seconds to top the queue up. A stop releases the queue at
// once through Qt's connection: it empties the clip of the queued steps' GC
// and sets a counter of the surface's own that every queued Await also
// waits on, so the released steps draw nothing; then the surface's own
// connection, after them, gives the GC its clip back. Elsewhere a timer on
// the surface's thread sends each step when it is due.
//
// Made only for a 24-bit true-colour window whose pixels are laid out as
// QImage::Format_RGB32 (the common case); elsewhere Make returns null and the
// ticker paints through Qt. The pixels shown are the ones Qt would paint.
//
// A NOTE ON THREADS: every member function is called on the user-interface
// thread. The scroll thread only steps the offset and draws it, or tops the
// server's queue up; it and the drawing functions take one lock, so each
// request goes out whole and in the order of the calls, and once
// StopScrolling has returned neither the thread nor a queued step draws
// until the scroll is started again. Requests are flushed at once and never waited for; errors that
// the server sends back are read and dropped by the thread.
#ifndef CONTROLS_TICKER_X11_SURFACE_H
#define CONTROLS_TICKER_X11_SURFACE_H

#include <QImage>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>

class TickerX11Surface {
 public:
  // The surface of window (the X window of the ticker, of the given client
  // size), or null when the program is not on X11, no connection of its own
  // can be opened to the server that holds the window, or the window's pixel
  // format is not Format_RGB32's.
  static std::unique_ptr<TickerX11Surface> Make(uintptr_t window, QSize size);
  // Stops the scroll thread and ends it.
  ~TickerX11Surface();
  TickerX11Surface(const TickerX11Surface&) = delete;
  TickerX11Surface& operator=(const TickerX11Surface&) = delete;

  // Sends text (an image as tall as the window or taller, drawn on black) to
  // the server once, for ShowText. False when the server cannot hold it (too
  // wide); ShowText then draws black.
  bool SetText(const QImage& text);
  // Shows the window with the text image's left edge at x (any x: what
  // falls outside the window is not shown, the rest is black). One request.
  // While scrolling, shows the scroll's own position instead.
  void ShowText(int x);
  // Shows frame (the window's client size, Format_RGB32) as it is.
  void ShowFrame(const QImage& frame);

  // From now on, every periodMs on the scroll thread: offset = step(offset),
  // then the text image is shown with its left edge at offset + left. step
  // must be a plain function of its argument (it runs on the scroll thread).
  // Does nothing when already scrolling.
  void StartScrolling(int offset, int left, std::function<int(int)> step, int periodMs);
  // Ends the scroll and returns the offset it reached. No step is drawn
  // after it returns. Returns offset unchanged when not scrolling.
  int StopScrolling(int offset);
  bool Scrolling() const;
  // Whether the scroll's steps are timed by the X server now (for tests).
  bool StepsTimedByServer() const;
  // Whether surfaces made from now on may have the server time the steps
  // (true by default; tests turn it off to see the thread's own timer).
  static void TimeStepsOnServer(bool allowed);
  // Waits until the server has carried out every request of the surface
  // sent so far (one round trip): another connection's requests after it
  // see what the surface drew. Does nothing while the server times the
  // steps (it would wait for the queued ones).
  void Sync();

 private:
  struct Connection;
  explicit TickerX11Surface(std::unique_ptr<Connection> x);
  void PutImage(uint32_t drawable, const QImage& image, int x, int y);
  void FreeText();
  // Whether any of the text shows with its image's left edge at x, and
  // drawing it there; with the lock held.
  bool Shows(int x) const;
  // Shows the text image with its left edge at x; through Qt's connection
  // instead of the surface's own when throughQt.
  void DrawText(int x, bool flush = true, bool throughQt = false);
  // Queues the steps of the next seconds on the server's clock, after
  // forgetting those due by now (our clock, in ms); with the lock held.
  void Queue(int64_t now);
  // Forgets the queued steps due by now, taking the last one's offset.
  void ForgetDue(int64_t now);
  void RunScrollThread();

  std::unique_ptr<Connection> x_;
};

#endif  // CONTROLS_TICKER_X11_SURFACE_H
