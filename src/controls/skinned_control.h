// The base of every skinned control: it knows the skin bitmap that its images
// are copied from and where in that bitmap its images begin.
//
// The skin is shared: the main window loads it once and hands the same
// bitmap to every control, which never owns it. A control owns its bitmap
// only when it is built with the owns flag (none of the main window's do).
//
// Image strips: with w x h the control's size, the images of one control lie
// in a column starting at the skin origin, one below the other with a
// one-pixel gap: image n (0-based) at (SourceX, SourceY + n * (h + 1)). A
// second column, where there is one, starts at SourceX + w + 1.
//
// Coordinates are the skin's logical pixels. A skin drawn for a device pixel
// ratio (2 at twice the scale) holds that many device pixels per logical one;
// the copies take the device pixels of the logical rectangle
// (skin_layout::DeviceRect), so that nothing is scaled on the way.
#ifndef CONTROLS_SKINNED_CONTROL_H
#define CONTROLS_SKINNED_CONTROL_H

#include <QPixmap>
#include <QPoint>
#include <QRect>

class QPainter;
class QWidget;

class SkinnedControl {
 public:
  SkinnedControl(const QPixmap* bitmap, bool ownsBitmap) : Bitmap(bitmap), OwnsBitmap(ownsBitmap) {}
  virtual ~SkinnedControl();
  SkinnedControl(const SkinnedControl&) = delete;
  SkinnedControl& operator=(const SkinnedControl&) = delete;

  // The source position of image (0-based) of a control of the given size
  // whose strip begins at origin.
  static QPoint ImageOrigin(QPoint origin, QSize size, int image, int column = 0);

  // Copies the rectangle of target's size at source from bitmap to target.
  // Nothing is drawn when bitmap is null.
  static void CopyImage(QPainter& painter, const QRect& target, const QPixmap* bitmap,
                        QPoint source);

  // The device pixels of the logical rectangle source of skin.
  static QRectF SkinSource(const QPixmap& skin, const QRect& source);
  // An off-screen image for painting widget in one copy: its size in the
  // device pixels of its screen, with that ratio set.
  static QPixmap ScreenBuffer(const QWidget& widget);

  // The keyboard focus mark over a control's image at rect: four corner
  // brackets in the skin's accent colour, which fit round and square
  // controls alike and hide none of the image. A control shows it while it
  // has the focus that the keyboard gave it (Tab or Backtab), not after a
  // window's activation alone: the mark appears once the keyboard is used.
  static void DrawFocusMark(QPainter& painter, const QRect& rect);
  static bool KeyboardFocus(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
  }
  bool FocusMarked = false;  // the focus came from the keyboard

  const QPixmap* Bitmap;  // the skin (or another image strip); may be null
  bool OwnsBitmap;        // delete Bitmap with the control
};

#endif  // CONTROLS_SKINNED_CONTROL_H
