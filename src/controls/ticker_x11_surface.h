// The ticker tape's drawing straight to its own X window, where the program
// runs on an X display: a scroll step of the ticker then costs the X server
// one small CopyArea request from a pixmap that it already holds (the title
// with a window's width of black on each side), and nothing is painted
// through the widget stack or sent as pixels. Frames of an entrance effect
// are sent whole (PutImage); they last a fraction of a second per title.
//
// Made only for a 24-bit true-colour window whose pixels are laid out as
// QImage::Format_RGB32 (the common case); elsewhere Make returns null and the
// ticker paints through Qt. The pixels shown are the ones Qt would paint.
//
// User-interface thread only. Requests are flushed at once and never waited
// for; an X error ends with the connection like any other of the program.
#ifndef CONTROLS_TICKER_X11_SURFACE_H
#define CONTROLS_TICKER_X11_SURFACE_H

#include <QImage>
#include <QSize>
#include <cstdint>
#include <memory>

class TickerX11Surface {
 public:
  // The surface of window (the X window of the ticker, of the given client
  // size), or null when the program is not on X11 or the window's pixel
  // format is not Format_RGB32's.
  static std::unique_ptr<TickerX11Surface> Make(uintptr_t window, QSize size);
  ~TickerX11Surface();
  TickerX11Surface(const TickerX11Surface&) = delete;
  TickerX11Surface& operator=(const TickerX11Surface&) = delete;

  // Sends text (an image as tall as the window or taller, drawn on black) to
  // the server once, for ShowText. False when the server cannot hold it (too
  // wide); ShowText then draws black.
  bool SetText(const QImage& text);
  // Shows the window with the text image's left edge at x (any x: what
  // falls outside the window is not shown, the rest is black). One request.
  void ShowText(int x);
  // Shows frame (the window's client size, Format_RGB32) as it is.
  void ShowFrame(const QImage& frame);

 private:
  struct Connection;
  TickerX11Surface(Connection* x, uint32_t window, uint32_t gc, uint8_t depth, QSize size);
  void PutImage(uint32_t drawable, const QImage& image, int x, int y);
  void FreeText();

  Connection* x_;
  uint32_t window_, gc_;
  uint8_t depth_;
  QSize size_;
  uint32_t text_ = 0;  // the pixmap of the text with its black margins; 0 when none
  int textWidth_ = 0;  // the text image's width
  int margin_ = 0;     // black columns on each side of the text in the pixmap
};

#endif  // CONTROLS_TICKER_X11_SURFACE_H
