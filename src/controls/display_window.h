// The common base of the display windows (time display, ticker tape, banner):
// a black child window at a fixed place that paints off-screen into an image
// of its client size and copies it to the screen in one step, never erasing
// first, so that its animations do not flicker. Each display creates its own
// font when it is set up.
//
// User-interface thread only; all animation is driven by the window's timers.
#ifndef CONTROLS_DISPLAY_WINDOW_H
#define CONTROLS_DISPLAY_WINDOW_H

#include <QFont>
#include <QImage>
#include <QWidget>
#include <memory>

class DisplayWindow : public QWidget {
 public:
  DisplayWindow(QWidget* parent, int x, int y, int w, int h);

  // The window class name of the display ("ZOLV Orfeola TickerTape", ...).
  virtual QString ClassName() const = 0;
  // A new font for the display; the window owns it.
  virtual std::unique_ptr<QFont> CreateDisplayFont() const = 0;

  // Paints the content now, as a paint event would, and returns it (for tests
  // and screenshots).
  QImage Rendered();

 protected:
  // Draws the window's content into buffer, which is already black.
  virtual void PaintContent(QPainter& painter, QImage& buffer) = 0;

  // Creates Font with CreateDisplayFont; the derived class calls it when set up.
  void SetUpFont();
  // Draws text with its top-left corner at (x, y) on the black buffer.
  void DrawText(QPainter& painter, int x, int y, const QString& text, const QColor& color) const;
  // Width of text in pixels with the window's font.
  int TextExtent(const QString& text) const;

  void paintEvent(QPaintEvent* event) override;

  std::unique_ptr<QFont> Font;

 private:
  QImage Render();
};

// A font by face name, height in pixels (the character height, as a negative
// logical height asks for) and weight. Faces that are not installed resolve
// through fontconfig's aliases (Arial and Times New Roman to the Liberation
// faces) or, for MS Sans Serif, to Liberation Sans.
std::unique_ptr<QFont> MakeDisplayFont(const QString& face, int pixelHeight, int weight);

#endif  // CONTROLS_DISPLAY_WINDOW_H
