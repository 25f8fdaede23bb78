#include "raw_image.h"

#include <cstring>

namespace {

constexpr char kMagic[8] = {'Z', 'O', 'L', 'V', 'R', 'A', 'W', '1'};
constexpr qsizetype kHeaderSize = sizeof kMagic + 4 * 4;

void AppendWord(QByteArray& out, quint32 word) {
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((word >> (8 * i)) & 0xff));
}

quint32 WordAt(const uchar* data) {
  return quint32{data[0]} | quint32{data[1]} << 8 | quint32{data[2]} << 16 | quint32{data[3]} << 24;
}

}  // namespace

QByteArray RawImageBytes(const QImage& image) {
  QByteArray out(kMagic, sizeof kMagic);
  AppendWord(out, static_cast<quint32>(image.width()));
  AppendWord(out, static_cast<quint32>(image.height()));
  AppendWord(out, static_cast<quint32>(image.bytesPerLine()));
  AppendWord(out, static_cast<quint32>(image.format()));
  for (int y = 0; y < image.height(); ++y)
    out.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.bytesPerLine());
  return out;
}

bool IsRawImage(const uchar* data, qsizetype size) {
  return size >= static_cast<qsizetype>(sizeof kMagic) &&
         std::memcmp(data, kMagic, sizeof kMagic) == 0;
}

QImage RawImageView(const uchar* data, qsizetype size) {
  if (!IsRawImage(data, size) || size < kHeaderSize) return {};
  const quint32 width = WordAt(data + 8), height = WordAt(data + 12),
                bytesPerLine = WordAt(data + 16), format = WordAt(data + 20);
  if (width == 0 || height == 0 || width > 32768 || height > 32768 || format == 0 ||
      format >= QImage::NImageFormats)
    return {};
  const auto qtFormat = static_cast<QImage::Format>(format);
  const qint64 minLine = (qint64{width} * QImage::toPixelFormat(qtFormat).bitsPerPixel() + 7) / 8;
  if (bytesPerLine < minLine || bytesPerLine % 4 != 0 ||
      qint64{bytesPerLine} * height != size - kHeaderSize)
    return {};
  return QImage(data + kHeaderSize, static_cast<int>(width), static_cast<int>(height),
                static_cast<qsizetype>(bytesPerLine), qtFormat);
}
