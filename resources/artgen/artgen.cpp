// The artwork generator: draws every image of the resource library with
// QPainter, so that the skin is reviewable code. Run by the build:
//
//   orfeola_artgen <output folder> <program icon size>...
//
// writes skin2500.png (the skin) and list2501.png (the songs list's type
// strip), each with a .raw beside it (its pixels, which the resource library
// holds, raw_image.h), icon500-<size>.png (the program icon at each size a desktop asks for) and
// icon501.png ... icon507.png (the type icons). The control images are painted over a crop of the
// face they sit on, so that the window reads as one surface whatever control state is shown.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstring>
#include <vector>

#include "artwork.h"
#include "raw_image.h"

namespace {

bool WriteImage(const QImage& image, const QString& path) {
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "orfeola_artgen: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

// Writes image as a PNG at <stem>.png and its pixels, exactly as the PNG
// reads back, at <stem>.raw: the resource library holds the bitmaps that
// every start reads as their pixels, so that a start decodes no PNG (and
// Qt's image reader never looks for its format plug-ins).
bool WriteImageWithPixels(const QImage& image, const QDir& out, const QString& stem) {
  const QString png = out.filePath(stem + ".png");
  if (!WriteImage(image, png)) return false;
  QFile raw(out.filePath(stem + ".raw"));
  const QByteArray bytes = RawImageBytes(QImage(png));
  if (!raw.open(QIODevice::WriteOnly) || raw.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "orfeola_artgen: cannot write %s\n", qPrintable(raw.fileName()));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::puts(
        "usage: orfeola_artgen <output folder> <program icon size>...\n"
        "Draws the skin, the list strip and the icons into the folder.");
    return 0;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::vector<int> iconSizes;
  for (int i = 2; i < argc; ++i) {
    bool number = false;
    const int size = QByteArray(argv[i]).toInt(&number);
    if (!number || size < 1 || size > 1024) {
      std::fprintf(stderr, "orfeola_artgen: %s is no icon size\n", argv[i]);
      return 2;
    }
    iconSizes.push_back(size);
  }
  if (argc < 3 || argv[1][0] == '-') {  // an option is never taken for a folder
    std::fprintf(stderr, "usage: orfeola_artgen <output folder> <program icon size>...\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(out.path())) {
    std::fprintf(stderr, "orfeola_artgen: cannot create %s\n", argv[1]);
    return 1;
  }

  bool ok = WriteImageWithPixels(DrawSkin(1), out, "skin2500");
  ok = WriteImageWithPixels(DrawListStrip(), out, "list2501") && ok;
  for (const int size : iconSizes)
    ok = WriteImage(DrawProgramIcon(size), out.filePath(QString("icon500-%1.png").arg(size))) && ok;
  for (int type = 0; type < 7; ++type)
    ok = WriteImage(DrawTypeIcon(type, 32), out.filePath(QString("icon%1.png").arg(501 + type))) &&
         ok;
  return ok ? 0 : 1;
}
