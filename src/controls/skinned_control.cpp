#include "skinned_control.h"

#include "skin_layout.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <algorithm>

SkinnedControl::~SkinnedControl() {
  if (OwnsBitmap) delete Bitmap;
}

QPoint SkinnedControl::ImageOrigin(QPoint origin, QSize size, int image, int column) {
  return {origin.x() + column * (size.width() + 1), origin.y() + image * (size.height() + 1)};
}

void SkinnedControl::DrawFocusMark(QPainter& painter, const QRect& r) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QColor accent(0x4f, 0xd3, 0xff);
  const int arm = std::max(3, std::min(r.width(), r.height()) / 4);
  const QPoint corners[4] = {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()};
  for (const QPoint& c : corners) {
    const int dx = c.x() == r.left() ? 1 : -1, dy = c.y() == r.top() ? 1 : -1;
    painter.fillRect(QRect(QPoint(std::min(c.x(), c.x() + dx * (arm - 1)), c.y()), QSize(arm, 1)),
                     accent);
    painter.fillRect(QRect(QPoint(c.x(), std::min(c.y(), c.y() + dy * (arm - 1))), QSize(1, arm)),
                     accent);
  }
  painter.restore();
}

void SkinnedControl::CopyImage(QPainter& painter, const QRect& target, const QPixmap* bitmap,
                               QPoint source) {
  if (bitmap == nullptr) return;
  painter.drawPixmap(QRectF(target), *bitmap, SkinSource(*bitmap, QRect(source, target.size())));
}

QRectF SkinnedControl::SkinSource(const QPixmap& skin, const QRect& source) {
  const skin_layout::Rect d = skin_layout::DeviceRect(source.x(), source.y(), source.width(),
                                                      source.height(), skin.devicePixelRatio());
  return QRectF(d.x, d.y, d.w, d.h);
}

QPixmap SkinnedControl::ScreenBuffer(const QWidget& widget) {
  const qreal ratio = widget.devicePixelRatioF();
  QPixmap buffer(widget.size() * ratio);
  buffer.setDevicePixelRatio(ratio);
  return buffer;
}
