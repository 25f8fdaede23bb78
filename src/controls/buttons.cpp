#include "buttons.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "command.h"
#include "skin_layout.h"

namespace {

bool IsPressKey(const QKeyEvent* event) {
  return event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
         event->key() == Qt::Key_Enter;
}

// Paints through one off-screen image, copied to the widget in one step.
template <typename DrawFn>
void PaintBuffered(QWidget* widget, DrawFn draw) {
  QPixmap buffer = SkinnedControl::ScreenBuffer(*widget);
  buffer.fill(Qt::transparent);
  {
    QPainter painter(&buffer);
    draw(painter, QRect(QPoint(0, 0), widget->size()));
  }
  QPainter(widget).drawPixmap(0, 0, buffer);
}

}  // namespace

// --- FloatButton -----------------------------------------------------------

FloatButton::FloatButton(QWidget* parent, int id, const QPixmap* bitmap, bool ownsBitmap)
    : QAbstractButton(parent), SkinnedControl(bitmap, ownsBitmap) {
  Init(id);
}

FloatButton::FloatButton(QWidget* parent, int id, int x, int y, int w, int h, bool isDefault,
                         const QPixmap* bitmap, bool ownsBitmap)
    : QAbstractButton(parent), SkinnedControl(bitmap, ownsBitmap) {
  Init(id);
  setGeometry(x, y, w, h);
  // A default button answers Enter in its dialog; the skinned window has none.
  setProperty("default", isDefault);
}

void FloatButton::Init(int id) {
  SetControlId(this, id);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, this,
          [this] { PostCommand(parentWidget(), ControlIdOf(this), this); });
}

void FloatButton::paintEvent(QPaintEvent*) {
  PaintBuffered(this, [this](QPainter& painter, const QRect& rect) {
    if (isDown())
      DrawPressed(painter, rect, Bitmap);
    else if (Hot && isEnabled())
      DrawHot(painter, rect, Bitmap);
    else
      DrawNormal(painter, rect, Bitmap);
    if (hasFocus() && FocusMarked) DrawFocusMark(painter, rect);
  });
}

void FloatButton::focusInEvent(QFocusEvent* event) {
  FocusMarked = KeyboardFocus(event->reason());
  QAbstractButton::focusInEvent(event);
}

void FloatButton::keyPressEvent(QKeyEvent* event) {
  // Space is the button's own key; Return presses it too.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    animateClick();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void FloatButton::SetHot(bool hot) {
  if (hot == Hot) return;
  Hot = hot;
  update();
}

void FloatButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  SetHot(isEnabled());
}

void FloatButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  SetHot(false);
}

void FloatButton::mouseMoveEvent(QMouseEvent* event) {
  QAbstractButton::mouseMoveEvent(event);
  // While the button is held the window system reports no leave until the
  // release, so the moves say whether the mouse is still over it.
  SetHot(isEnabled() && rect().contains(event->position().toPoint()));
}

void FloatButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) SetHot(isEnabled() && underMouse());
}

// --- ofFloatButton ---------------------------------------------------------

ofFloatButton::ofFloatButton(QWidget* parent, int id, int x, int y, int w, int h, int sourceX,
                             int sourceY, const QPixmap* bitmap)
    : FloatButton(parent, id, x, y, w, h, false, bitmap, false),
      SourceX(sourceX),
      SourceY(sourceY) {}

void ofFloatButton::DrawImage(QPainter& painter, const QRect& rect, const QPixmap* bitmap,
                              int image) {
  CopyImage(painter, rect, bitmap,
            ImageOrigin(QPoint(SourceX, SourceY), rect.size(), image, Column()));
}

void ofFloatButton::DrawNormal(QPainter& painter, const QRect& rect, const QPixmap* bitmap) {
  DrawImage(painter, rect, bitmap, 0);
}

void ofFloatButton::DrawHot(QPainter& painter, const QRect& rect, const QPixmap* bitmap) {
  DrawImage(painter, rect, bitmap, 1);
}

void ofFloatButton::DrawPressed(QPainter& painter, const QRect& rect, const QPixmap* bitmap) {
  DrawImage(painter, rect, bitmap, 2);
}

// --- ofHoldButton ----------------------------------------------------------

namespace {
constexpr int kFirstRepeatMs = 300;
constexpr int kFastRepeatMs = 100;  // from the 4th repeat
constexpr int kFastRepeatTicks = 4;
constexpr int kFastestRepeatMs = 1;  // from the 28th repeat
constexpr int kFastestRepeatTicks = 28;
}  // namespace

ofHoldButton::ofHoldButton(QWidget* parent, int holdCommand, int releaseCommand, int x, int y,
                           int w, int h, int sourceX, int sourceY, const QPixmap* bitmap)
    : ofFloatButton(parent, releaseCommand, x, y, w, h, sourceX, sourceY, bitmap),
      HoldCommand(holdCommand) {}

void ofHoldButton::StartTimer(int ms) {
  interval_ = ms;
  timer_.start(ms, this);
}

void ofHoldButton::StopHolding() {
  Holding = false;
  timer_.stop();
}

void ofHoldButton::mousePressEvent(QMouseEvent* event) {
  ofFloatButton::mousePressEvent(event);
  if (event->button() != Qt::LeftButton || !isDown()) return;
  Holding = true;
  HoldTicks = 0;
  StartTimer(kFirstRepeatMs);
  PostCommand(parentWidget(), HoldCommand, nullptr);
}

void ofHoldButton::mouseReleaseEvent(QMouseEvent* event) {
  ofFloatButton::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && Holding) StopHolding();
}

void ofHoldButton::mouseMoveEvent(QMouseEvent* event) {
  ofFloatButton::mouseMoveEvent(event);
  if (Holding && !Hot) {
    StopHolding();
    PostCommand(parentWidget(), ControlIdOf(this), nullptr);
  }
}

void ofHoldButton::keyPressEvent(QKeyEvent* event) {
  if (!IsPressKey(event)) {
    ofFloatButton::keyPressEvent(event);
    return;
  }
  if (!event->isAutoRepeat()) setDown(true);
  PostCommand(parentWidget(), HoldCommand, nullptr);
}

void ofHoldButton::keyReleaseEvent(QKeyEvent* event) {
  if (!IsPressKey(event)) {
    ofFloatButton::keyReleaseEvent(event);
    return;
  }
  if (event->isAutoRepeat()) return;
  setDown(false);
  PostCommand(parentWidget(), ControlIdOf(this), nullptr);
}

void ofHoldButton::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) {
    ofFloatButton::timerEvent(event);
    return;
  }
  ++HoldTicks;
  if (HoldTicks == kFastRepeatTicks) StartTimer(kFastRepeatMs);
  if (HoldTicks == kFastestRepeatTicks) StartTimer(kFastestRepeatMs);
  PostCommand(parentWidget(), HoldCommand, nullptr);
}

// --- ofMoreButton ----------------------------------------------------------

ofMoreButton::ofMoreButton(QWidget* parent, int id, const QPixmap* bitmap)
    : ofFloatButton(parent, id, skin_layout::kExpandCollapse.x, skin_layout::kExpandCollapse.y,
                    skin_layout::kExpandCollapse.w, skin_layout::kExpandCollapse.h,
                    skin_layout::kExpandCollapse.sx, skin_layout::kExpandCollapse.sy, bitmap) {}

void ofMoreButton::SetExpanded(bool expanded) {
  Expanded = expanded;
  update();
}

// --- ofOwnerDrawnButton ----------------------------------------------------

ofOwnerDrawnButton::ofOwnerDrawnButton(QWidget* parent, int id) : QAbstractButton(parent) {
  Init(id);
}

ofOwnerDrawnButton::ofOwnerDrawnButton(QWidget* parent, int id, const QString& title, int x, int y,
                                       int w, int h, bool isDefault)
    : QAbstractButton(parent) {
  Init(id);
  setText(title);
  setGeometry(x, y, w, h);
  setProperty("default", isDefault);
}

void ofOwnerDrawnButton::Init(int id) {
  SetControlId(this, id);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(this, &QAbstractButton::clicked, this,
          [this] { PostCommand(parentWidget(), ControlIdOf(this), this); });
}

void ofOwnerDrawnButton::paintEvent(QPaintEvent*) {
  PaintBuffered(this, [this](QPainter& painter, const QRect& rect) {
    if (isDown())
      DrawPressed(painter, rect);
    else if (hasFocus())
      DrawFocused(painter, rect);
    else
      DrawNormal(painter, rect);
  });
}

// --- HyperLinkText ---------------------------------------------------------

HyperLinkText::HyperLinkText(QWidget* parent, int id, QColor normal, QColor focus, QColor pressed)
    : ofOwnerDrawnButton(parent, id),
      NormalColor(normal),
      FocusColor(focus),
      PressedColor(pressed) {
  Init();
}

HyperLinkText::HyperLinkText(QWidget* parent, int id, const QString& title, int x, int y, int w,
                             int h, QColor normal, QColor focus, QColor pressed, bool isDefault)
    : ofOwnerDrawnButton(parent, id, title, x, y, w, h, isDefault),
      NormalColor(normal),
      FocusColor(focus),
      PressedColor(pressed) {
  Init();
}

void HyperLinkText::Init() {
  setCursor(Qt::PointingHandCursor);
}

QFont HyperLinkText::GetTextFont() const {
  return parentWidget() != nullptr ? parentWidget()->font() : font();
}

void HyperLinkText::DrawLink(QPainter& painter, const QRect& rect, const QColor& color) {
  QFont linkFont = GetTextFont();
  linkFont.setUnderline(true);
  painter.fillRect(rect, palette().color(QPalette::Window));
  painter.setFont(linkFont);
  painter.setPen(color);
  painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
}

void HyperLinkText::DrawNormal(QPainter& painter, const QRect& rect) {
  DrawLink(painter, rect, NormalColor);
}

void HyperLinkText::DrawFocused(QPainter& painter, const QRect& rect) {
  DrawLink(painter, rect, FocusColor);
}

void HyperLinkText::DrawPressed(QPainter& painter, const QRect& rect) {
  DrawLink(painter, rect, PressedColor);
}
