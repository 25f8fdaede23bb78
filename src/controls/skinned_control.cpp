#include "skinned_control.h"

#include <QPainter>
#include <QPixmap>

SkinnedControl::~SkinnedControl() {
  if (OwnsBitmap) delete Bitmap;
}

QPoint SkinnedControl::ImageOrigin(QPoint origin, QSize size, int image, int column) {
  return {origin.x() + column * (size.width() + 1), origin.y() + image * (size.height() + 1)};
}

void SkinnedControl::CopyImage(QPainter& painter, const QRect& target, const QPixmap* bitmap,
                               QPoint source) {
  if (bitmap == nullptr) return;
  painter.drawPixmap(target.topLeft(), *bitmap, QRect(source, target.size()));
}
