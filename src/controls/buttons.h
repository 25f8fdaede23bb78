// Skinned push buttons and owner-drawn link buttons.
//
// FloatButton is a bitmap button that lights up under the mouse; its images
// come from a bitmap through DrawNormal, DrawHot and DrawPressed.
// ofFloatButton takes the three images from a strip of the skin,
// ofHoldButton repeats a command while it is held, and ofMoreButton (the
// expand button) has a second strip for the expanded state.
// ofOwnerDrawnButton draws itself through DrawNormal, DrawFocused and
// DrawPressed; HyperLinkText draws its title as an underlined link.
//
// Every button reports a click by posting its control id to its parent window
// (see command.h), as a system push button does. A float button takes the
// keyboard focus with Tab (not with a click), shows it with the skin's focus
// mark, and is pressed with Space or Return. Painting goes through an
// off-screen image and reaches the screen in one copy. Hover tracking uses
// enter and leave events; no timer polls the cursor.
//
// User-interface thread only.
#ifndef CONTROLS_BUTTONS_H
#define CONTROLS_BUTTONS_H

#include <QAbstractButton>
#include <QBasicTimer>
#include <QColor>
#include <QFont>

#include "skinned_control.h"

class FloatButton : public QAbstractButton, public SkinnedControl {
 public:
  // A button whose place the caller sets (as for one laid out in a dialog).
  FloatButton(QWidget* parent, int id, const QPixmap* bitmap, bool ownsBitmap);
  // A button created at a position. isDefault makes it the default button of
  // its dialog.
  FloatButton(QWidget* parent, int id, int x, int y, int w, int h, bool isDefault,
              const QPixmap* bitmap, bool ownsBitmap);

  // True while the mouse is over the enabled button.
  bool IsHot() const { return Hot; }

 protected:
  // Draw the button's image into rect. Called for every paint: pressed while
  // the button is held down with the mouse over it, else hot while Hot and
  // enabled, else normal.
  virtual void DrawNormal(QPainter& painter, const QRect& rect, const QPixmap* bitmap) = 0;
  virtual void DrawPressed(QPainter& painter, const QRect& rect, const QPixmap* bitmap) = 0;
  virtual void DrawHot(QPainter& painter, const QRect& rect, const QPixmap* bitmap) = 0;

  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

  // Sets Hot (and repaints when it changed).
  void SetHot(bool hot);

  bool Hot = false;

 private:
  void Init(int id);
};

class ofFloatButton : public FloatButton {
 public:
  ofFloatButton(QWidget* parent, int id, int x, int y, int w, int h, int sourceX, int sourceY,
                const QPixmap* bitmap);

  int SourceX;  // skin origin of the image strip
  int SourceY;

 protected:
  void DrawNormal(QPainter& painter, const QRect& rect, const QPixmap* bitmap) override;  // image 1
  void DrawHot(QPainter& painter, const QRect& rect, const QPixmap* bitmap) override;     // image 2
  void DrawPressed(QPainter& painter, const QRect& rect,
                   const QPixmap* bitmap) override;  // image 3
  // The column of the strip to draw from; the more button's second column is 1.
  virtual int Column() const { return 0; }

 private:
  void DrawImage(QPainter& painter, const QRect& rect, const QPixmap* bitmap, int image);
};

// Auto-repeat for seeking: posts HoldCommand when pressed, then every 300 ms
// while held, every 100 ms from the 4th repeat and every 1 ms from the 28th.
// Its control id is the release command: posted as the ordinary click when the
// button is released over itself, or when the mouse leaves it while held.
// With the keyboard, Space or Return held down is the hold: HoldCommand at
// the press and at each of the keyboard's repeats, the release command when
// the key comes up.
class ofHoldButton : public ofFloatButton {
 public:
  ofHoldButton(QWidget* parent, int holdCommand, int releaseCommand, int x, int y, int w, int h,
               int sourceX, int sourceY, const QPixmap* bitmap);

  bool IsHolding() const { return Holding; }
  // The repeat period now in force, in ms; 0 when not holding.
  int RepeatInterval() const { return Holding ? interval_ : 0; }
  int TimerId() const { return timer_.timerId(); }

  int HoldTicks = 0;     // repeats so far
  int HoldCommand;       // posted at the press and at every repeat
  bool Holding = false;  // the repeat timer runs

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void StartTimer(int ms);
  void StopHolding();

  QBasicTimer timer_;
  int interval_ = 0;
};

// The expand / collapse button: an ofFloatButton at skin_layout::kExpandCollapse
// ((12, 225), 18 x 18, strips at (403, 283)); the second column shows the
// expanded state.
class ofMoreButton : public ofFloatButton {
 public:
  ofMoreButton(QWidget* parent, int id, const QPixmap* bitmap);

  // Stores the state and repaints.
  void SetExpanded(bool expanded);
  bool IsExpanded() const { return Expanded; }

  bool Expanded = false;

 protected:
  int Column() const override { return Expanded ? 1 : 0; }
};

class ofOwnerDrawnButton : public QAbstractButton {
 public:
  ofOwnerDrawnButton(QWidget* parent, int id);
  ofOwnerDrawnButton(QWidget* parent, int id, const QString& title, int x, int y, int w, int h,
                     bool isDefault);

 protected:
  // Pressed while held down with the mouse over it, else focused while it has
  // the keyboard focus, else normal.
  virtual void DrawNormal(QPainter& painter, const QRect& rect) = 0;
  virtual void DrawFocused(QPainter& painter, const QRect& rect) = 0;
  virtual void DrawPressed(QPainter& painter, const QRect& rect) = 0;

  void paintEvent(QPaintEvent* event) override;

 private:
  void Init(int id);
};

// A link: the title, underlined, in the state's colour on the dialog's face.
class HyperLinkText : public ofOwnerDrawnButton {
 public:
  HyperLinkText(QWidget* parent, int id, QColor normal, QColor focus, QColor pressed);
  HyperLinkText(QWidget* parent, int id, const QString& title, int x, int y, int w, int h,
                QColor normal, QColor focus, QColor pressed, bool isDefault);

  QColor NormalColor;
  QColor FocusColor;
  QColor PressedColor;

 protected:
  // The font the link is drawn in (underlined): its parent's font.
  virtual QFont GetTextFont() const;

  void DrawNormal(QPainter& painter, const QRect& rect) override;
  void DrawFocused(QPainter& painter, const QRect& rect) override;
  void DrawPressed(QPainter& painter, const QRect& rect) override;

 private:
  void Init();
  void DrawLink(QPainter& painter, const QRect& rect, const QColor& color);
};

#endif  // CONTROLS_BUTTONS_H
