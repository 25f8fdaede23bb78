// The drawing of the artwork: every image of the resource library, painted
// with QPainter in the skin's logical pixels, so that it can be drawn for any
// device pixel ratio (see artwork.h).
#include "artwork.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <functional>

#include "skin_layout.h"

namespace {

// Skin geometry: the collapsed face, the expanded strip and the area where the
// control images live (skin_layout.h, shared with the window).
using skin_layout::kFaceHeight;
using skin_layout::kFaceWidth;
using skin_layout::kSkinHeight;
using skin_layout::kSkinWidth;
using skin_layout::kStripHeight;
using skin_layout::kStripX;
constexpr int kStripWindowY = skin_layout::kStripTop;  // where the strip is drawn in the window

// The palette of the face.
const QColor kBodyTop(0x3b, 0x40, 0x4a);
const QColor kBodyBottom(0x22, 0x25, 0x2b);
const QColor kBevelLight(0x63, 0x6a, 0x76);
const QColor kBevelDark(0x12, 0x14, 0x17);
const QColor kRecess(0x17, 0x19, 0x1d);
const QColor kGlyph(0xd2, 0xd8, 0xe1);
const QColor kGlyphHot(0xc8, 0xf3, 0xff);
const QColor kAccent(0x4f, 0xd3, 0xff);
const QColor kLabel(0x8e, 0x97, 0xa5);
const QColor kLcdOff(0x1c, 0x24, 0x2c);
const QColor kLcdGreen(0, 255, 0);

enum class State { Normal, Hot, Pressed };
enum class Shape { Round, Square, Small };

QFont SansFont(double pixelSize, int weight = QFont::Normal) {
  QFont font("Liberation Sans");
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

QFont SerifFont(double pixelSize, bool italic) {
  QFont font("Liberation Serif");
  font.setPixelSize(static_cast<int>(std::lround(pixelSize)));
  font.setBold(true);
  font.setItalic(italic);
  return font;
}

void Bevel(QPainter& p, const QRectF& r, const QColor& light, const QColor& dark) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(light);
  p.drawLine(QPointF(r.left(), r.top()), QPointF(r.right(), r.top()));
  p.drawLine(QPointF(r.left(), r.top()), QPointF(r.left(), r.bottom()));
  p.setPen(dark);
  p.drawLine(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.bottom()));
  p.drawLine(QPointF(r.right(), r.top()), QPointF(r.right(), r.bottom()));
  p.restore();
}

// A sunken rounded recess, the shape of the logo plate, the display panel and
// the list well.
void Recess(QPainter& p, const QRectF& r, double radius, const QColor& fill) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient rim(r.topLeft(), r.bottomLeft());
  rim.setColorAt(0, kBevelDark);
  rim.setColorAt(1, kBevelLight);
  p.setPen(Qt::NoPen);
  p.setBrush(rim);
  p.drawRoundedRect(r, radius, radius);
  p.setBrush(fill);
  p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
  p.restore();
}

void BodyBackground(QPainter& p, const QRect& r, int gradientHeight) {
  QLinearGradient body(0, 0, 0, gradientHeight);
  body.setColorAt(0, kBodyTop);
  body.setColorAt(1, kBodyBottom);
  p.fillRect(r, body);
  // A faint horizontal grain keeps the large areas from looking flat.
  p.save();
  for (int y = r.top(); y <= r.bottom(); y += 2) {
    p.setPen(QColor(255, 255, 255, (y % 4 == 0) ? 6 : 3));
    p.drawLine(r.left(), y, r.right(), y);
  }
  p.restore();
}

// ---------------------------------------------------------------------------
// Glyphs, drawn in a box. Each returns a filled path.

QPainterPath Triangle(const QRectF& b, bool right) {
  QPainterPath path;
  if (right) {
    path.moveTo(b.left(), b.top());
    path.lineTo(b.right(), b.center().y());
    path.lineTo(b.left(), b.bottom());
  } else {
    path.moveTo(b.right(), b.top());
    path.lineTo(b.left(), b.center().y());
    path.lineTo(b.right(), b.bottom());
  }
  path.closeSubpath();
  return path;
}

using GlyphFn = std::function<QPainterPath(const QRectF&)>;

QPainterPath PlayGlyph(const QRectF& c) {
  const double s = c.width();
  QRectF b(c.center().x() - s * 0.30, c.center().y() - s * 0.36, s * 0.68, s * 0.72);
  return Triangle(b, true);
}
QPainterPath StopGlyph(const QRectF& c) {
  QPainterPath path;
  const double s = c.width() * 0.56;
  path.addRoundedRect(QRectF(c.center().x() - s / 2, c.center().y() - s / 2, s, s), 1.5, 1.5);
  return path;
}
QPainterPath PauseGlyph(const QRectF& c) {
  QPainterPath path;
  const double h = c.height() * 0.64, w = c.width() * 0.2, gap = c.width() * 0.16;
  const double top = c.center().y() - h / 2;
  path.addRoundedRect(QRectF(c.center().x() - gap / 2 - w, top, w, h), 1.2, 1.2);
  path.addRoundedRect(QRectF(c.center().x() + gap / 2, top, w, h), 1.2, 1.2);
  return path;
}
QPainterPath DoubleTriangle(const QRectF& c, bool right, bool bar) {
  QPainterPath path;
  const double h = c.height() * 0.5, w = c.width() * 0.3;
  const double total = 2 * w + (bar ? c.width() * 0.1 : 0);
  double x = c.center().x() - total / 2;
  const double top = c.center().y() - h / 2;
  if (bar && !right) {
    path.addRect(QRectF(x, top, c.width() * 0.08, h));
    x += c.width() * 0.1;
  }
  path.addPath(Triangle(QRectF(x, top, w, h), right));
  path.addPath(Triangle(QRectF(x + w * 0.92, top, w, h), right));
  if (bar && right)
    path.addRect(QRectF(x + 2 * w - w * 0.08 + c.width() * 0.02, top, c.width() * 0.08, h));
  path.setFillRule(Qt::WindingFill);
  return path;
}
QPainterPath NextGlyph(const QRectF& c) {
  return DoubleTriangle(c, true, true);
}
QPainterPath PreviousGlyph(const QRectF& c) {
  return DoubleTriangle(c, false, true);
}
QPainterPath ForwardGlyph(const QRectF& c) {
  return DoubleTriangle(c, true, false);
}
QPainterPath RewindGlyph(const QRectF& c) {
  return DoubleTriangle(c, false, false);
}

QPainterPath StrokeOf(const QPainterPath& line, double width, Qt::PenCapStyle cap = Qt::RoundCap) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(cap);
  stroker.setJoinStyle(Qt::RoundJoin);
  return stroker.createStroke(line).simplified();
}

QPainterPath PlusGlyph(const QRectF& c) {
  const double a = c.width() * 0.26;
  QPainterPath line;
  line.moveTo(c.center().x() - a, c.center().y());
  line.lineTo(c.center().x() + a, c.center().y());
  line.moveTo(c.center().x(), c.center().y() - a);
  line.lineTo(c.center().x(), c.center().y() + a);
  return StrokeOf(line, c.width() * 0.12);
}
QPainterPath MinusGlyph(const QRectF& c) {
  const double a = c.width() * 0.26;
  QPainterPath line;
  line.moveTo(c.center().x() - a, c.center().y());
  line.lineTo(c.center().x() + a, c.center().y());
  return StrokeOf(line, c.width() * 0.12);
}
QPainterPath ArrowGlyph(const QRectF& c, bool up) {
  const double s = c.width();
  const double dir = up ? -1 : 1;  // the direction the arrow points in
  const double cx = c.center().x(), cy = c.center().y();
  const QPointF tip(cx, cy + dir * s * 0.28);
  const double base = tip.y() - dir * s * 0.26;
  QPainterPath head;
  head.moveTo(tip);
  head.lineTo(cx - s * 0.24, base);
  head.lineTo(cx + s * 0.24, base);
  head.closeSubpath();
  const double tail = cy - dir * s * 0.28;
  QPainterPath shaft;
  shaft.addRect(
      QRectF(cx - s * 0.075, std::min(base, tail) - 0.5, s * 0.15, std::abs(tail - base) + 1));
  return head.united(shaft);
}
QPainterPath UpGlyph(const QRectF& c) {
  return ArrowGlyph(c, true);
}
QPainterPath DownGlyph(const QRectF& c) {
  return ArrowGlyph(c, false);
}

// A sheet of paper with a folded corner (new list).
QPainterPath PageGlyph(const QRectF& c) {
  const double s = c.width();
  const QRectF r(c.center().x() - s * 0.22, c.center().y() - s * 0.28, s * 0.44, s * 0.56);
  const double fold = s * 0.16;
  QPainterPath outline;
  outline.moveTo(r.left(), r.top());
  outline.lineTo(r.right() - fold, r.top());
  outline.lineTo(r.right(), r.top() + fold);
  outline.lineTo(r.right(), r.bottom());
  outline.lineTo(r.left(), r.bottom());
  outline.closeSubpath();
  QPainterPath line = outline;
  line.moveTo(r.right() - fold, r.top());
  line.lineTo(r.right() - fold, r.top() + fold);
  line.lineTo(r.right(), r.top() + fold);
  return StrokeOf(line, s * 0.07, Qt::SquareCap);
}
// A tray with an arrow going down into it (save).
QPainterPath SaveGlyph(const QRectF& c) {
  const double s = c.width();
  QPainterPath tray;
  tray.moveTo(c.center().x() - s * 0.26, c.center().y() + s * 0.04);
  tray.lineTo(c.center().x() - s * 0.26, c.center().y() + s * 0.26);
  tray.lineTo(c.center().x() + s * 0.26, c.center().y() + s * 0.26);
  tray.lineTo(c.center().x() + s * 0.26, c.center().y() + s * 0.04);
  QPainterPath arrow;
  arrow.moveTo(c.center().x(), c.center().y() - s * 0.3);
  arrow.lineTo(c.center().x(), c.center().y() + s * 0.1);
  arrow.moveTo(c.center().x() - s * 0.13, c.center().y() - s * 0.03);
  arrow.lineTo(c.center().x(), c.center().y() + s * 0.1);
  arrow.lineTo(c.center().x() + s * 0.13, c.center().y() - s * 0.03);
  return StrokeOf(tray, s * 0.075).united(StrokeOf(arrow, s * 0.075));
}
// An open folder (open list).
QPainterPath FolderGlyph(const QRectF& c) {
  const double s = c.width();
  const double l = c.center().x() - s * 0.28, r = c.center().x() + s * 0.28;
  const double t = c.center().y() - s * 0.22, b = c.center().y() + s * 0.22;
  QPainterPath back;
  back.moveTo(l, b);
  back.lineTo(l, t);
  back.lineTo(l + s * 0.18, t);
  back.lineTo(l + s * 0.24, t + s * 0.07);
  back.lineTo(r - s * 0.04, t + s * 0.07);
  back.lineTo(r - s * 0.04, t + s * 0.15);
  QPainterPath front;
  front.moveTo(l, b);
  front.lineTo(l + s * 0.1, t + s * 0.2);
  front.lineTo(r + s * 0.04, t + s * 0.2);
  front.lineTo(r - s * 0.06, b);
  front.closeSubpath();
  return StrokeOf(back, s * 0.065).united(StrokeOf(front, s * 0.065));
}
QPainterPath ChevronGlyph(const QRectF& c, bool down) {
  const double s = c.width();
  const double dir = down ? 1 : -1;
  QPainterPath line;
  line.moveTo(c.center().x() - s * 0.24, c.center().y() - dir * s * 0.11);
  line.lineTo(c.center().x(), c.center().y() + dir * s * 0.13);
  line.lineTo(c.center().x() + s * 0.24, c.center().y() - dir * s * 0.11);
  return StrokeOf(line, s * 0.13);
}
QPainterPath MinimiseGlyph(const QRectF& c) {
  const double s = c.width();
  QPainterPath line;
  line.moveTo(c.center().x() - s * 0.22, c.center().y() + s * 0.14);
  line.lineTo(c.center().x() + s * 0.22, c.center().y() + s * 0.14);
  return StrokeOf(line, s * 0.13);
}
QPainterPath CloseGlyph(const QRectF& c) {
  const double a = c.width() * 0.2;
  QPainterPath line;
  line.moveTo(c.center().x() - a, c.center().y() - a);
  line.lineTo(c.center().x() + a, c.center().y() + a);
  line.moveTo(c.center().x() + a, c.center().y() - a);
  line.lineTo(c.center().x() - a, c.center().y() + a);
  return StrokeOf(line, c.width() * 0.13);
}

// ---------------------------------------------------------------------------
// Buttons.

void DrawButton(QPainter& p, const QRectF& box, Shape shape, State state, const GlyphFn& glyph) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF outer = box.adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = shape == Shape::Round ? outer.width() / 2 : (shape == Shape::Small ? 4 : 7);
  auto shapePath = [&](const QRectF& r, double rad) {
    QPainterPath path;
    if (shape == Shape::Round)
      path.addEllipse(r);
    else
      path.addRoundedRect(r, rad, rad);
    return path;
  };

  // Drop shadow and rim: light from above, the rim is brighter at the top.
  if (state != State::Pressed) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawPath(shapePath(outer.translated(0, 0.8), radius));
  }
  QLinearGradient rim(outer.topLeft(), outer.bottomLeft());
  if (state == State::Pressed) {
    rim.setColorAt(0, QColor(0x0e, 0x10, 0x13));
    rim.setColorAt(1, QColor(0x5a, 0x61, 0x6c));
  } else {
    rim.setColorAt(0, QColor(0x8a, 0x92, 0x9e));
    rim.setColorAt(1, QColor(0x18, 0x1b, 0x20));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(rim);
  p.drawPath(shapePath(outer, radius));

  const double inset = shape == Shape::Small ? 1.2 : 1.6;
  const QRectF face = outer.adjusted(inset, inset, -inset, -inset);
  QLinearGradient faceFill(face.topLeft(), face.bottomLeft());
  switch (state) {
    case State::Normal:
      faceFill.setColorAt(0, QColor(0x4a, 0x51, 0x5c));
      faceFill.setColorAt(1, QColor(0x25, 0x29, 0x30));
      break;
    case State::Hot:
      faceFill.setColorAt(0, QColor(0x52, 0x5d, 0x6b));
      faceFill.setColorAt(1, QColor(0x29, 0x30, 0x3a));
      break;
    case State::Pressed:
      faceFill.setColorAt(0, QColor(0x17, 0x1a, 0x1f));
      faceFill.setColorAt(1, QColor(0x2e, 0x33, 0x3b));
      break;
  }
  p.setBrush(faceFill);
  p.drawPath(shapePath(face, std::max(1.0, radius - inset)));

  // A soft highlight on the upper half of a raised face.
  if (state != State::Pressed) {
    QRectF sheen =
        face.adjusted(face.width() * 0.12, 1, -face.width() * 0.12, -face.height() * 0.5);
    QLinearGradient sheenFill(sheen.topLeft(), sheen.bottomLeft());
    sheenFill.setColorAt(0, QColor(255, 255, 255, 40));
    sheenFill.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(sheenFill);
    p.drawPath(shapePath(sheen, std::max(1.0, radius * 0.6)));
  }

  // Hot: an accent ring lights up around the face.
  if (state == State::Hot) {
    p.setBrush(Qt::NoBrush);
    QPen ring(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 200),
              shape == Shape::Small ? 1.0 : 1.4);
    p.setPen(ring);
    p.drawPath(shapePath(face.adjusted(0.6, 0.6, -0.6, -0.6), std::max(1.0, radius - inset - 0.6)));
  }

  // The glyph; pressed glyphs sink by one pixel.
  QRectF glyphBox = face;
  if (state == State::Pressed) glyphBox.translate(0, 1);
  const QPainterPath g = glyph(glyphBox);
  if (state != State::Pressed) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawPath(g.translated(0, 1));
  }
  if (state == State::Hot) {
    // Glow: the glyph, blurred by drawing it widened in translucent accent.
    for (int w = 4; w >= 1; --w) {
      QPainterPathStroker stroker;
      stroker.setWidth(w * 1.2);
      stroker.setJoinStyle(Qt::RoundJoin);
      p.setBrush(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 26));
      p.drawPath(stroker.createStroke(g).united(g));
    }
  }
  p.setPen(Qt::NoPen);
  p.setBrush(state == State::Normal ? kGlyph : (state == State::Hot ? kGlyphHot : kAccent));
  p.drawPath(g);
  p.restore();
}

// ---------------------------------------------------------------------------
// The face.

void DrawLogoPlate(QPainter& p) {
  const QRectF plate(6, 5, 292, 56);
  Recess(p, plate, 7, kRecess);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // A faint sweep of light across the plate.
  QLinearGradient sweep(plate.topLeft(), plate.topRight());
  sweep.setColorAt(0, QColor(79, 211, 255, 0));
  sweep.setColorAt(0.35, QColor(79, 211, 255, 18));
  sweep.setColorAt(1, QColor(79, 211, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(sweep);
  p.drawRoundedRect(plate.adjusted(2, 2, -2, -2), 6, 6);

  // "ZOLV" in spaced capitals, "Orfeola" in a large silver italic.
  QFont zolv = SansFont(12, QFont::Bold);
  zolv.setLetterSpacing(QFont::AbsoluteSpacing, 3);
  p.setFont(zolv);
  p.setPen(kAccent);
  p.drawText(QPointF(20, 38), "ZOLV");
  const double zolvWidth = QFontMetricsF(zolv).horizontalAdvance("ZOLV");

  QFont name = SerifFont(34, true);
  QPainterPath text;
  text.addText(QPointF(20 + zolvWidth + 6, 44), name, "Orfeola");
  QLinearGradient silver(0, 14, 0, 46);
  silver.setColorAt(0, QColor(0xf4, 0xf7, 0xfb));
  silver.setColorAt(0.55, QColor(0xb9, 0xc2, 0xce));
  silver.setColorAt(1, QColor(0x7d, 0x87, 0x94));
  p.setBrush(QColor(0, 0, 0, 150));
  p.drawPath(text.translated(1, 1.5));
  p.setBrush(silver);
  p.drawPath(text);

  QFont tagFont = SansFont(8);
  tagFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  const QFontMetricsF tagMetrics(tagFont);
  p.setFont(tagFont);
  p.setPen(kLabel);
  const QString tag = "SONGS LIST PLAYER";
  p.drawText(QPointF(plate.right() - 12 - tagMetrics.horizontalAdvance(tag), 44), tag);
  p.setPen(QColor(0x5c, 0x66, 0x73));
  p.drawText(QPointF(plate.right() - 12 - tagMetrics.horizontalAdvance("v2.00"), 30), "v2.00");
  p.restore();
}

void DrawPanel(QPainter& p) {
  // The display panel behind the ticker, the time display, the order buttons
  // and the banner. Its black interior matches the display windows' black.
  const QRectF panel(48, 78, 254, 106);
  Recess(p, panel, 6, Qt::black);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(QRect(50, 80, 250, 102), Qt::black);
  // A hairline between the ticker and the lower displays.
  QLinearGradient divider(52, 0, 297, 0);
  divider.setColorAt(0, QColor(0x1d, 0x5a, 0x70, 0));
  divider.setColorAt(0.5, QColor(0x1d, 0x5a, 0x70, 255));
  divider.setColorAt(1, QColor(0x1d, 0x5a, 0x70, 0));
  p.fillRect(QRect(52, 132, 245, 1), divider);
  // A separator between the time display and the order buttons.
  p.fillRect(QRect(184, 140, 1, 21), QColor(0x1d, 0x3a, 0x48));
  p.fillRect(QRect(218, 140, 1, 21), QColor(0x1d, 0x3a, 0x48));
  p.restore();
}

void DrawFace(QImage& face) {
  QPainter p(&face);
  BodyBackground(p, QRect(0, 0, kFaceWidth, kFaceHeight), kFaceHeight);
  // The case: a light top-left edge and a dark outline.
  Bevel(p, QRectF(0, 0, kFaceWidth - 1, kFaceHeight - 1), kBevelLight, kBevelDark);
  Bevel(p, QRectF(1, 1, kFaceWidth - 3, kFaceHeight - 3), QColor(0x4c, 0x52, 0x5c),
        QColor(0x1a, 0x1c, 0x20));
  DrawLogoPlate(p);
  // The caption buttons' recess.
  Recess(p, QRectF(301, 6, 44, 24), 5, kRecess);
  DrawPanel(p);
  // Small engraved marks beside the side buttons.
  p.setRenderHint(QPainter::Antialiasing);
  QFont mark = SansFont(7, QFont::Bold);
  mark.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  p.setFont(mark);
  p.setPen(kLabel);
  auto centred = [&](int cx, int y, const QString& text) {
    const double w = QFontMetricsF(mark).horizontalAdvance(text);
    p.drawText(QPointF(cx - w / 2, y), text);
  };
  centred(28, 134, "TRACK");
  centred(327, 134, "TRACK");
  centred(28, 185, "SEEK");
  centred(327, 185, "SEEK");
  // The transport deck: a shallow groove that holds stop, play and pause.
  Recess(p, QRectF(62, 192, 230, 57), 28, QColor(0x1b, 0x1e, 0x23));
  p.setFont(mark);
  centred(21, 220, "LIST");
  // The bottom rim; the expanded strip replaces it when the list is shown.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(QRect(2, 250, kFaceWidth - 4, 4), QColor(0x1d, 0x20, 0x25));
  p.setPen(kBevelDark);
  p.drawLine(0, kFaceHeight - 1, kFaceWidth - 1, kFaceHeight - 1);
}

void DrawStrip(QImage& strip) {
  QPainter p(&strip);
  BodyBackground(p, QRect(0, 0, kFaceWidth, kStripHeight), kStripHeight);
  p.setRenderHint(QPainter::Antialiasing, false);
  // A seam at the top, where the strip meets the face.
  p.fillRect(QRect(0, 0, kFaceWidth, 3), QColor(0x1d, 0x20, 0x25));
  p.setPen(QColor(0x0f, 0x11, 0x14));
  p.drawLine(0, 3, kFaceWidth - 1, 3);
  p.setPen(kBevelLight);
  p.drawLine(0, 4, kFaceWidth - 1, 4);
  p.setPen(kBevelLight);
  p.drawLine(0, 0, 0, kStripHeight - 1);
  p.setPen(kBevelDark);
  p.drawLine(kFaceWidth - 1, 0, kFaceWidth - 1, kStripHeight - 1);
  p.drawLine(0, kStripHeight - 1, kFaceWidth - 1, kStripHeight - 1);

  p.setRenderHint(QPainter::Antialiasing);
  QFont label = SansFont(8, QFont::Bold);
  label.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
  p.setFont(label);
  p.setPen(kLabel);
  p.drawText(QPointF(14, 18), "SONGS LIST");
  p.setPen(QColor(0x5c, 0x66, 0x73));
  const QString hint = "drop files here";
  p.drawText(QPointF(336 - QFontMetricsF(label).horizontalAdvance(hint), 18), hint);
  // The well of the songs list (12, 273) 325 x 87 in the window.
  Recess(p, QRectF(10, 22, 329, 91), 3, QColor(0x0c, 0x0e, 0x11));
  // Group marks under the button rows.
  p.setFont(SansFont(7, QFont::Bold));
  auto groove = [&](double x0, double x1) {
    p.setPen(QPen(QColor(0x14, 0x16, 0x1a), 1));
    p.drawLine(QPointF(x0, 147.5), QPointF(x1, 147.5));
  };
  groove(12, 79);
  groove(90, 157);
  groove(237, 339);
  // The blank middle of the row carries the name in small type.
  QFont name = SerifFont(13, true);
  QPainterPath text;
  const QString word = "Orfeola";
  const double w = QFontMetricsF(name).horizontalAdvance(word);
  text.addText(QPointF(197 - w / 2, 135), name, word);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 120));
  p.drawPath(text.translated(0, 1));
  p.setBrush(QColor(0x6f, 0x78, 0x85));
  p.drawPath(text);
}

// ---------------------------------------------------------------------------
// Time-display glyphs and the order indicators, all on the panel's black.

void DrawStateGlyph(QPainter& p, const QRect& box, int state) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(box, Qt::black);
  const QRectF c = QRectF(box).adjusted(3, 3, -3, -3);
  QPainterPath path;
  switch (state) {
    case 0:
      path = Triangle(QRectF(c.left() + 3, c.top() + 1, c.width() - 5, c.height() - 2), true);
      break;
    case 1:
      path.addRect(c.adjusted(2, 2, -2, -2));
      break;
    case 2:
      path.addRect(QRectF(c.left() + 2, c.top() + 1, 5.5, c.height() - 2));
      path.addRect(QRectF(c.right() - 7.5, c.top() + 1, 5.5, c.height() - 2));
      break;
    case 3:
    case 4: {
      const bool right = state == 4;
      const QRectF a(c.left(), c.top() + 2, c.width() / 2 + 1, c.height() - 4);
      path.addPath(Triangle(a, right));
      path.addPath(Triangle(a.translated(c.width() / 2 - 1, 0), right));
      break;
    }
  }
  // Unlit segments read as a faint ghost, like a real display.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 255, 0, 60));
  QPainterPathStroker glow;
  glow.setWidth(2.5);
  glow.setJoinStyle(Qt::RoundJoin);
  p.drawPath(glow.createStroke(path).united(path));
  p.setBrush(kLcdGreen);
  p.drawPath(path);
  p.restore();
}

// Images for the repeat check box and the order radio buttons: a symbol with
// an indicator bar beneath; lit when checked.
QPainterPath RepeatSymbol(const QRectF& c) {
  QPainterPath loop;
  const QRectF r(c.center().x() - 8, c.top() + 3, 16, 10);
  loop.moveTo(r.left() + 4, r.bottom());
  loop.lineTo(r.left() + 2, r.bottom());
  loop.arcTo(QRectF(r.left(), r.top(), 5, r.height()), 270, -180);
  loop.lineTo(r.right() - 3, r.top());
  loop.moveTo(r.right() - 4, r.top());
  loop.lineTo(r.right() - 2, r.top());
  loop.arcTo(QRectF(r.right() - 5, r.top(), 5, r.height()), 90, -180);
  loop.lineTo(r.left() + 3, r.bottom());
  QPainterPath path = StrokeOf(loop, 1.6);
  QPainterPath head;
  head.moveTo(r.right() - 1.5, r.top());
  head.lineTo(r.right() - 5.5, r.top() - 3);
  head.lineTo(r.right() - 5.5, r.top() + 3);
  head.closeSubpath();
  head.moveTo(r.left() + 1.5, r.bottom());
  head.lineTo(r.left() + 5.5, r.bottom() - 3);
  head.lineTo(r.left() + 5.5, r.bottom() + 3);
  head.closeSubpath();
  return path.united(head);
}
QPainterPath SequentialSymbol(const QRectF& c) {
  QPainterPath line;
  line.moveTo(c.center().x() - 4.5, c.top() + 8);
  line.lineTo(c.center().x() + 2, c.top() + 8);
  QPainterPath path = StrokeOf(line, 1.6);
  QPainterPath head;
  head.moveTo(c.center().x() + 5, c.top() + 8);
  head.lineTo(c.center().x() + 0.5, c.top() + 4);
  head.lineTo(c.center().x() + 0.5, c.top() + 12);
  head.closeSubpath();
  return path.united(head);
}
QPainterPath ShuffleSymbol(const QRectF& c) {
  const double l = c.center().x() - 8, r = c.center().x() + 5;
  const double t = c.top() + 4, b = c.top() + 12;
  QPainterPath line;
  line.moveTo(l, b);
  line.cubicTo(l + 6, b, r - 6, t, r, t);
  line.moveTo(l, t);
  line.cubicTo(l + 6, t, r - 6, b, r, b);
  QPainterPath path = StrokeOf(line, 1.5, Qt::FlatCap);
  QPainterPath head;
  for (double y : {t, b}) {
    head.moveTo(r + 3.5, y);
    head.lineTo(r - 0.5, y - 3);
    head.lineTo(r - 0.5, y + 3);
    head.closeSubpath();
  }
  return path.united(head);
}
QPainterPath DieSymbol(const QRectF& c) {
  QPainterPath path;
  const QRectF face(c.center().x() - 6.5, c.top() + 1.5, 13, 13);
  QPainterPath frame;
  frame.addRoundedRect(face, 2.5, 2.5);
  path = StrokeOf(frame, 1.3);
  const double d = 3.3;
  for (QPointF pip :
       {face.center(), face.topLeft() + QPointF(d, d), face.topRight() + QPointF(-d, d),
        face.bottomLeft() + QPointF(d, -d), face.bottomRight() + QPointF(-d, -d)}) {
    QPainterPath dot;
    dot.addEllipse(pip, 1.3, 1.3);
    path = path.united(dot);
  }
  return path;
}

void DrawIndicator(QPainter& p, const QRect& box, bool lit, const GlyphFn& symbol) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF c(box);
  const QPainterPath s = symbol(c);
  const QColor on(0x39, 0xd5, 0xff);
  if (lit) {
    QPainterPathStroker glow;
    glow.setWidth(2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(on.red(), on.green(), on.blue(), 60));
    p.drawPath(glow.createStroke(s).united(s));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(lit ? on : QColor(0x46, 0x52, 0x5e));
  p.drawPath(s);
  // The indicator bar.
  const QRectF bar(c.left() + 2, c.top() + 18, c.width() - 4, 3);
  if (lit) {
    p.setBrush(QColor(on.red(), on.green(), on.blue(), 70));
    p.drawRoundedRect(bar.adjusted(-1, -1, 1, 1), 2, 2);
  }
  p.setBrush(lit ? on : kLcdOff);
  p.drawRoundedRect(bar, 1.2, 1.2);
  p.restore();
}

// ---------------------------------------------------------------------------
// Type icons: a coloured tile with a white symbol, drawn in a 16-unit box.

void DrawTypeSymbol(QPainter& p, int type) {
  const QColor tiles[7] = {QColor(0x7a, 0x5c, 0xe6), QColor(0x2e, 0xa8, 0x5e),
                           QColor(0x8c, 0x96, 0xa3), QColor(0xe8, 0x84, 0x2a),
                           QColor(0x1f, 0x9b, 0xe0), QColor(0xd9, 0x4f, 0x86),
                           QColor(0x6c, 0x74, 0x80)};
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient tile(0, 0, 0, 16);
  tile.setColorAt(0, tiles[type].lighter(125));
  tile.setColorAt(1, tiles[type].darker(115));
  p.setPen(QPen(tiles[type].darker(170), 0.8));
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(0.6, 0.6, 14.8, 14.8), 3, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  QPainterPath s;
  switch (type) {
    case 0: {  // MIDI sequencer: a beamed pair of notes
      s.addEllipse(QPointF(5, 11.3), 2.1, 1.6);
      s.addEllipse(QPointF(11, 10.3), 2.1, 1.6);
      s.addRect(QRectF(6.3, 3.6, 1.2, 7.6));
      s.addRect(QRectF(12.3, 2.6, 1.2, 7.6));
      QPainterPath beam;
      beam.moveTo(6.3, 3.6);
      beam.lineTo(13.5, 2.6);
      beam.lineTo(13.5, 4.6);
      beam.lineTo(6.3, 5.6);
      beam.closeSubpath();
      s.addPath(beam);
      s.setFillRule(Qt::WindingFill);
      break;
    }
    case 1: {  // wave audio: a waveform
      QPainterPath wave;
      wave.moveTo(2.5, 8);
      for (int i = 0; i <= 22; ++i) {
        const double x = 2.5 + i * 0.5;
        wave.lineTo(x, 8 - 4.5 * std::sin(i * 0.57) * std::exp(-i * 0.03));
      }
      s = StrokeOf(wave, 1.4);
      break;
    }
    case 2: {  // CD track: a disc
      QPainterPath disc;
      disc.addEllipse(QPointF(8, 8), 5.6, 5.6);
      disc.addEllipse(QPointF(8, 8), 1.5, 1.5);
      s = disc;
      s.setFillRule(Qt::OddEvenFill);
      p.setBrush(QColor(255, 255, 255, 235));
      p.drawPath(s);
      p.setBrush(QColor(0x8c, 0x96, 0xa3));
      QPainterPath sheen;
      sheen.moveTo(8, 8);
      sheen.arcTo(QRectF(3.6, 3.6, 8.8, 8.8), 30, 40);
      sheen.closeSubpath();
      s = sheen;
      break;
    }
    case 3: {  // digital video: a film frame
      QPainterPath frame;
      frame.addRoundedRect(QRectF(2.5, 3.5, 11, 9), 1, 1);
      for (int i = 0; i < 4; ++i) {
        frame.addRect(QRectF(3.6 + i * 2.6, 4.3, 1.4, 1.3));
        frame.addRect(QRectF(3.6 + i * 2.6, 10.4, 1.4, 1.3));
      }
      frame.addRect(QRectF(3.6, 6.4, 8.8, 3.2));
      frame.setFillRule(Qt::OddEvenFill);
      s = frame;
      break;
    }
    case 4: {  // MPEG audio: level bars
      const double h[5] = {4, 8, 10.5, 7, 5};
      for (int i = 0; i < 5; ++i)
        s.addRoundedRect(QRectF(2.6 + i * 2.3, 13 - h[i], 1.6, h[i]), 0.6, 0.6);
      break;
    }
    case 5: {  // tracker module: a pattern grid
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
          if ((r + c) % 2 == 0 || r == 1) s.addRect(QRectF(3 + c * 3.6, 3 + r * 3.6, 2.8, 2.8));
      break;
    }
    default: {  // unknown: a question mark
      QFont q = SansFont(12, QFont::Bold);
      s.addText(QPointF(4.3, 12.6), q, "?");
      break;
    }
  }
  p.drawPath(s);
}

QImage TypeIconImage(int type, int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.scale(size / 16.0, size / 16.0);
  DrawTypeSymbol(p, type);
  return img;
}

// The program icon at one size. Each size is drawn on its own, so that the
// small ones stay crisp instead of being scaled down from the big one.
QImage ProgramIconImage(int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 64.0, size / 64.0);
  // Below 32 pixels the shadow and the thin outline blur into the body;
  // a wider ring and a bigger note keep the shape readable.
  const bool small = size < 32;
  QLinearGradient body(0, 0, 0, 64);
  body.setColorAt(0, QColor(0x4a, 0x51, 0x5c));
  body.setColorAt(1, QColor(0x1c, 0x1f, 0x24));
  p.setPen(small ? QPen(Qt::NoPen) : QPen(QColor(0x0e, 0x10, 0x13), 1.5));
  p.setBrush(body);
  p.drawRoundedRect(small ? QRectF(0, 0, 64, 64) : QRectF(2, 2, 60, 60), 13, 13);
  // The ring of the "O", in the accent colour.
  p.setBrush(Qt::NoBrush);
  if (!small) {
    p.setPen(QPen(QColor(0, 0, 0, 110), 7));
    p.drawEllipse(QPointF(32, 33), 19, 19);
  }
  QConicalGradient ring(32, 32, 90);
  ring.setColorAt(0, QColor(0x9c, 0xea, 0xff));
  ring.setColorAt(0.5, QColor(0x1f, 0x8f, 0xc8));
  ring.setColorAt(1, QColor(0x9c, 0xea, 0xff));
  p.setPen(QPen(QBrush(ring), small ? 9 : 6));
  p.drawEllipse(QPointF(32, 32), small ? 21 : 19, small ? 21 : 19);
  // A yellow note inside.
  QPainterPath note;
  note.addEllipse(QPointF(28, 40), 5.2, 4.0);
  note.addRect(QRectF(31.2, 20, 2.6, 20));
  QPainterPath flag;
  flag.moveTo(33.8, 20);
  flag.cubicTo(40, 23, 42, 27, 39, 32);
  flag.cubicTo(39, 28, 37, 26, 33.8, 25.5);
  flag.closeSubpath();
  note.addPath(flag);
  note.setFillRule(Qt::WindingFill);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xff, 0xe0, 0x3a));
  if (small) {
    // Grown about its centre, so that its stem is at least a pixel wide.
    p.translate(32, 30);
    p.scale(1.35, 1.35);
    p.translate(-32, -30);
  }
  p.drawPath(note);
  return img;
}

// The list strip: seven 16-pixel images on magenta. Edge pixels are made
// either opaque or magenta, so that no pink fringe shows once magenta is
// keyed out.
QImage ListStripImage() {
  QImage strip(16 * 7, 16, QImage::Format_RGB32);
  strip.fill(QColor(255, 0, 255));
  for (int type = 0; type < 7; ++type) {
    const QImage icon = TypeIconImage(type, 16).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        QColor c = icon.pixelColor(x, y);
        if (c.alpha() >= 128) {
          c.setAlpha(255);
          if (c == QColor(255, 0, 255)) c = QColor(254, 0, 254);
          strip.setPixelColor(type * 16 + x, y, c);
        }
      }
  }
  return strip;
}

// ---------------------------------------------------------------------------
// Placing the controls.

struct ButtonSpec {
  skin_layout::Place place;  // in the window, and its images in the skin
  Shape shape;
  GlyphFn glyph;
  GlyphFn glyph2;  // second column (the expand button), or empty
};

// The device pixels of a logical rectangle on an image drawn at ratio.
QRect DeviceRect(const QRect& r, qreal ratio) {
  const skin_layout::Rect d = skin_layout::DeviceRect(r.x(), r.y(), r.width(), r.height(), ratio);
  return {d.x, d.y, d.w, d.h};
}

// A logical rectangle of an image drawn for a device pixel ratio, as an image
// of that ratio.
QImage CopyLogical(const QImage& image, const QRect& r) {
  QImage part = image.copy(DeviceRect(r, image.devicePixelRatio()));
  part.setDevicePixelRatio(image.devicePixelRatio());
  return part;
}

QImage WindowBackground(const QImage& face, const QImage& strip, const QRect& r) {
  // The part of the window behind a control: the face, or the strip for the
  // controls below the collapsed height.
  if (r.top() >= kStripWindowY) return CopyLogical(strip, r.translated(0, -kStripWindowY));
  return CopyLogical(face, r);
}

// An image of ratio width x height logical pixels, filled with fill.
QImage Canvas(int width, int height, qreal ratio, QImage::Format format, const QColor& fill) {
  const QRect device = DeviceRect(QRect(0, 0, width, height), ratio);
  QImage image(device.size(), format);
  image.setDevicePixelRatio(ratio);
  image.fill(fill);
  return image;
}

// Puts part (an image of the skin's ratio) at logical point at of the skin,
// onto the device pixels that the window's controls copy it from.
void PutImage(QImage& skin, const QPoint& at, QImage part) {
  const qreal ratio = skin.devicePixelRatio();
  const QRect device = DeviceRect(QRect(at, QSize(1, 1)), ratio);
  part.setDevicePixelRatio(1);
  skin.setDevicePixelRatio(1);
  {
    QPainter p(&skin);
    p.drawImage(device.topLeft(), part);
  }
  skin.setDevicePixelRatio(ratio);
}

}  // namespace

QImage DrawSkin(qreal ratio) {
  QImage face = Canvas(kFaceWidth, kFaceHeight, ratio, QImage::Format_RGB32, Qt::black);
  DrawFace(face);
  QImage strip = Canvas(kFaceWidth, kStripHeight, ratio, QImage::Format_RGB32, Qt::black);
  DrawStrip(strip);

  QImage skin =
      Canvas(kSkinWidth, kSkinHeight, ratio, QImage::Format_RGB32, QColor(0x10, 0x12, 0x15));
  PutImage(skin, QPoint(0, 0), face);
  PutImage(skin, QPoint(kStripX, 0), strip);

  using namespace skin_layout;
  const ButtonSpec buttons[] = {
      {kPlay, Shape::Round, PlayGlyph, {}},
      {kStop, Shape::Round, StopGlyph, {}},
      {kPause, Shape::Round, PauseGlyph, {}},
      {kFastForward, Shape::Round, ForwardGlyph, {}},
      {kRewind, Shape::Round, RewindGlyph, {}},
      {kNextSong, Shape::Round, NextGlyph, {}},
      {kPreviousSong, Shape::Round, PreviousGlyph, {}},
      {kAddSongs, Shape::Square, PlusGlyph, {}},
      {kRemoveSongs, Shape::Square, MinusGlyph, {}},
      {kMoveUp, Shape::Square, UpGlyph, {}},
      {kMoveDown, Shape::Square, DownGlyph, {}},
      {kNewList, Shape::Square, PageGlyph, {}},
      {kSaveList, Shape::Square, SaveGlyph, {}},
      {kOpenList, Shape::Square, FolderGlyph, {}},
      {kExpandCollapse, Shape::Small, [](const QRectF& c) { return ChevronGlyph(c, true); },
       [](const QRectF& c) { return ChevronGlyph(c, false); }},
      {kMinimise, Shape::Small, MinimiseGlyph, {}},
      {kClose, Shape::Small, CloseGlyph, {}},
  };
  for (const ButtonSpec& button : buttons) {
    const Place& b = button.place;
    const QImage back = WindowBackground(face, strip, QRect(b.x, b.y, b.w, b.h));
    const int columns = button.glyph2 ? 2 : 1;
    for (int column = 0; column < columns; ++column) {
      const GlyphFn& glyph = column == 0 ? button.glyph : button.glyph2;
      for (int image = 0; image < 3; ++image) {
        const State state = image == 0 ? State::Normal : (image == 1 ? State::Hot : State::Pressed);
        QImage img = back;
        QPainter bp(&img);
        DrawButton(bp, QRectF(0, 0, b.w, b.h), button.shape, state, glyph);
        bp.end();
        PutImage(skin, QPoint(b.sx + column * (b.w + 1), b.sy + image * (b.h + 1)), img);
      }
    }
  }

  // Time-display glyphs, by state.
  for (int state = 0; state < 5; ++state) {
    const Rect& g = kStateGlyphs[state];
    QImage glyph = Canvas(g.w, g.h, ratio, QImage::Format_RGB32, Qt::black);
    QPainter gp(&glyph);
    DrawStateGlyph(gp, QRect(0, 0, g.w, g.h), state);
    gp.end();
    PutImage(skin, QPoint(g.x, g.y), glyph);
  }

  // The repeat check box and the three order buttons: image 1 checked,
  // image 2 unchecked.
  struct Indicator {
    Place place;
    GlyphFn symbol;
  };
  const Indicator indicators[] = {
      {kRepeatList, RepeatSymbol},
      {kPlaySequential, SequentialSymbol},
      {kPlayRandom, ShuffleSymbol},
      {kPlayRandomPick, DieSymbol},
  };
  for (const Indicator& indicator : indicators) {
    const Place& ind = indicator.place;
    for (int image = 0; image < 2; ++image) {
      QImage img = CopyLogical(face, QRect(ind.x, ind.y, ind.w, ind.h));
      QPainter ip(&img);
      DrawIndicator(ip, QRect(0, 0, ind.w, ind.h), image == 0, indicator.symbol);
      ip.end();
      PutImage(skin, QPoint(ind.sx, ind.sy + image * (ind.h + 1)), img);
    }
  }

  return skin;
}

QImage DrawListStrip() {
  return ListStripImage();
}

QImage DrawProgramIcon(int size) {
  return ProgramIconImage(size);
}

QImage DrawTypeIcon(int type, int size) {
  return TypeIconImage(type, size);
}
