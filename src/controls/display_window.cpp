#include "display_window.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QSet>

DisplayWindow::DisplayWindow(QWidget* parent, int x, int y, int w, int h) : QWidget(parent) {
  setGeometry(x, y, w, h);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(false);
}

void DisplayWindow::SetUpFont() {
  Font = CreateDisplayFont();
}

int DisplayWindow::TextExtent(const QString& text) const {
  return QFontMetrics(Font ? *Font : font()).horizontalAdvance(text);
}

void DisplayWindow::DrawText(QPainter& painter, int x, int y, const QString& text,
                             const QColor& color) const {
  if (text.isEmpty()) return;
  const QFont& f = Font ? *Font : font();
  const QFontMetrics metrics(f);
  painter.setFont(f);
  // The buffer is black already, so the text needs no opaque background of
  // its own.
  painter.setPen(color);
  painter.drawText(QPoint(x, y + metrics.ascent()), text);
}

QImage DisplayWindow::Render() {
  // In the device pixels of the screen, so that text is drawn sharp there.
  const qreal ratio = devicePixelRatioF();
  QImage buffer(size() * ratio, QImage::Format_RGB32);
  buffer.setDevicePixelRatio(ratio);
  buffer.fill(Qt::black);
  {
    QPainter painter(&buffer);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintContent(painter, buffer);
  }
  return buffer;
}

QImage DisplayWindow::Rendered() {
  return Render();
}

void DisplayWindow::paintEvent(QPaintEvent*) {
  QPainter(this).drawImage(0, 0, Render());
}

namespace {

// Whether the font database holds family, from one list of its families
// taken at the first call.
bool HasFontFamily(const QString& family) {
  static const QSet<QString> families = [] {
    QSet<QString> folded;
    for (const QString& name : QFontDatabase::families()) folded.insert(name.toCaseFolded());
    return folded;
  }();
  return families.contains(family.toCaseFolded());
}

}  // namespace

std::unique_ptr<QFont> MakeDisplayFont(const QString& face, int pixelHeight, int weight) {
  auto font = std::make_unique<QFont>();
  QString standIn;
  if (face == "MS Sans Serif" || face == "Arial") standIn = "Liberation Sans";
  if (face == "Times New Roman") standIn = "Liberation Serif";
  // A face the database lacks is not asked for: Qt would first ask the
  // system for the fallbacks of that face (a sort of every font) and only
  // then try the metric-compatible stand-in, which it takes in the end.
  QStringList families;
  if (standIn.isEmpty() || HasFontFamily(face)) families << face;
  if (!standIn.isEmpty()) families << standIn;
  font->setFamilies(families);
  font->setPixelSize(pixelHeight);
  font->setWeight(static_cast<QFont::Weight>(weight));
  font->setItalic(false);
  font->setUnderline(false);
  font->setStrikeOut(false);
  return font;
}
