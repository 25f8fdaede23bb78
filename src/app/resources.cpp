#include "resources.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QMap>
#include <QMenu>
#include <QPainter>
#include <QResource>
#include <QStyle>
#include <QStyleOption>
#include <atomic>

#include "app_error.h"
#include "raw_image.h"

namespace {

QString Unescape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const QChar next = text[++i];
      out += next == 'n' ? QChar('\n') : next == 't' ? QChar('\t') : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

QString ReadText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// Splits "word rest of line" into the word and the rest.
std::pair<QString, QString> Word(const QString& line) {
  const QString trimmed = line.trimmed();
  const qsizetype space = trimmed.indexOf(' ');
  if (space < 0) return {trimmed, {}};
  return {trimmed.left(space), trimmed.mid(space + 1).trimmed()};
}

}  // namespace

// --- menus -----------------------------------------------------------------

MenuTemplate ParseMenuTemplate(const QString& text) {
  MenuTemplate menu;
  // The open popups by depth: stack[d] receives the entries indented 2*(d+1).
  std::vector<MenuTemplateItem*> stack;
  for (const QString& raw : text.split('\n')) {
    if (raw.trimmed().isEmpty() || raw.trimmed().startsWith('#')) continue;
    qsizetype indent = 0;
    while (indent < raw.size() && raw[indent] == u' ') ++indent;
    const auto depth = static_cast<size_t>(indent / 2);
    const auto [keyword, rest] = Word(raw);
    MenuTemplateItem item;
    if (keyword == "popup") {
      item.kind = MenuTemplateItem::Popup;
      item.text = Unescape(rest);
    } else if (keyword == "separator") {
      item.kind = MenuTemplateItem::Separator;
    } else if (keyword == "item") {
      const auto [id, label] = Word(rest);
      bool ok = false;
      item.id = id.toInt(&ok);
      if (!ok) continue;
      item.text = Unescape(label);
    } else {
      continue;
    }
    if (depth == 0) {
      if (item.kind != MenuTemplateItem::Popup) continue;
      menu.popups.push_back(std::move(item));
      stack.assign(1, &menu.popups.back());
      continue;
    }
    if (depth > stack.size()) continue;
    stack.resize(depth);
    MenuTemplateItem* parent = stack.back();
    parent->items.push_back(std::move(item));
    if (parent->items.back().kind == MenuTemplateItem::Popup)
      stack.push_back(&parent->items.back());
  }
  return menu;
}

namespace {
void FillMenu(QMenu* menu, const MenuTemplateItem& popup) {
  for (const MenuTemplateItem& item : popup.items) {
    switch (item.kind) {
      case MenuTemplateItem::Separator:
        menu->addSeparator();
        break;
      case MenuTemplateItem::Popup:
        FillMenu(menu->addMenu(item.text), item);
        break;
      case MenuTemplateItem::Command: {
        const qsizetype tab = item.text.indexOf('\t');
        QAction* action = menu->addAction(tab < 0 ? item.text : item.text.left(tab));
        if (tab >= 0) action->setShortcut(QKeySequence(item.text.mid(tab + 1)));
        action->setShortcutVisibleInContextMenu(true);
        action->setData(item.id);
        break;
      }
    }
  }
}
}  // namespace

std::unique_ptr<QMenu> BuildMenu(const MenuTemplateItem& popup, QWidget* parent) {
  auto menu = std::make_unique<QMenu>(popup.text, parent);
  FillMenu(menu.get(), popup);
  return menu;
}

int CommandIdOf(const QAction* action) {
  return action != nullptr && !action->isSeparator() && action->menu() == nullptr
             ? action->data().toInt()
             : 0;
}

QAction* FindCommand(const QMenu* menu, int id) {
  for (QAction* action : menu->actions())
    if (CommandIdOf(action) == id) return action;
  return nullptr;
}

// --- dialogs ---------------------------------------------------------------

const DialogTemplateControl* DialogTemplate::Control(int id) const {
  for (const auto& control : controls)
    if (control.id == id) return &control;
  return nullptr;
}

DialogTemplate ParseDialogTemplate(const QString& text) {
  DialogTemplate dialog;
  for (const QString& raw : text.split('\n')) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
    if (fields[0] == "dialog" && fields.size() >= 3) {
      dialog.width = fields[1].toInt();
      dialog.height = fields[2].toInt();
      dialog.caption = fields.mid(3).join(' ');
      continue;
    }
    if (fields.size() < 6) continue;
    DialogTemplateControl control;
    control.kind = fields[0];
    control.id = fields[1].toInt();
    control.x = fields[2].toInt();
    control.y = fields[3].toInt();
    control.w = fields[4].toInt();
    control.h = fields[5].toInt();
    control.text = Unescape(fields.mid(6).join(' '));
    dialog.controls.push_back(control);
  }
  return dialog;
}

// --- the library -----------------------------------------------------------

QStringList ResourceLibrary::SearchPaths(const QString& programDir) {
  const QDir dir(programDir);
  QStringList paths{dir.filePath(kFileName),
                    QDir::cleanPath(dir.filePath(QStringLiteral("../share/orfeola/") + kFileName))};
#ifdef ORFEOLA_INSTALL_DATADIR
  const QString installed = QStringLiteral(ORFEOLA_INSTALL_DATADIR "/orfeola/") + kFileName;
  if (!paths.contains(installed)) paths << installed;
#endif
  return paths;
}

std::unique_ptr<ResourceLibrary> ResourceLibrary::Load(const QString& programDir) {
  const QStringList paths = SearchPaths(programDir);
  for (const QString& path : paths)
    if (QFileInfo(path).isFile()) return std::make_unique<ResourceLibrary>(path);
  throw AppError(("The resource library " + QString(kFileName) +
                  " could not be found. ZOLV Orfeola looked for it in:\n" + paths.join('\n'))
                     .toStdString());
}

ResourceLibrary::ResourceLibrary(const QString& path) : path_(path) {
  // Each library gets its own root, so that two loaded at once do not mix.
  static std::atomic<int> serial{0};
  root_ = QStringLiteral("/zolvof%1").arg(serial++);
  if (!QResource::registerResource(path_, root_))
    throw AppError(("The resource library " + path_ + " could not be loaded.").toStdString());
  for (const QString& raw : ReadText(":" + root_ + "/strings").split('\n')) {
    if (raw.startsWith('#')) continue;
    const qsizetype tab = raw.indexOf('\t');
    if (tab <= 0) continue;
    bool ok = false;
    const int id = raw.left(tab).toInt(&ok);
    if (ok) strings_.insert(id, Unescape(raw.mid(tab + 1)));
  }
}

ResourceLibrary::~ResourceLibrary() {
  QResource::unregisterResource(path_, root_);
}

QString ResourceLibrary::Resource(const QString& kind, int id) const {
  return QStringLiteral(":%1/%2/%3").arg(root_, kind).arg(id);
}

QPixmap ResourceLibrary::Bitmap(int id) const {
  return ReadPixmap(Resource("bitmap", id));
}

QIcon ResourceLibrary::Icon(int id) const {
  const QString path = Resource("icon", id);
  return QFileInfo::exists(path) ? QIcon(path) : QIcon();
}

QString ResourceLibrary::String(int id, int maxChars) const {
  return strings_.value(id).left(maxChars);
}

MenuTemplate ResourceLibrary::Menu(int id) const {
  return ParseMenuTemplate(ReadText(Resource("menu", id)));
}

DialogTemplate ResourceLibrary::Dialog(int id) const {
  return ParseDialogTemplate(ReadText(Resource("dialog", id)));
}

QPixmap ReadPixmap(const QString& path) {
  // An image kept as its pixels is copied out as it stands.
  const QResource resource(path);
  if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression &&
      IsRawImage(resource.data(), resource.size()))
    return QPixmap::fromImage(RawImageView(resource.data(), resource.size()).copy());
  QImageReader reader(path);
  // A PNG is read by Qt's own reader at once; other contents are left to
  // Qt's detection, which loads and asks every image format plug-in.
  QFile file(path);
  if (file.open(QIODevice::ReadOnly) && file.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8)) {
    reader.setFormat("png");
    reader.setAutoDetectImageFormat(false);
  }
  return QPixmap::fromImage(reader.read());
}

namespace {

// The program icon as one image per size, so that every window system and
// panel finds the size it asks for without scaling (X11 drops sizes above
// its limit). An image is read when a size is asked for and not kept: the
// window system and the notification area take their copies once, and the
// icon then costs no memory while the program runs.
class ProgramIconEngine final : public QIconEngine {
 public:
  explicit ProgramIconEngine(QMap<int, QString> files) : files_(std::move(files)) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    if (files_.isEmpty() || size.isEmpty()) return {};
    // The smallest image that covers the size, else the largest.
    const int side = std::max(size.width(), size.height());
    auto best = files_.lowerBound(side);
    if (best == files_.end()) --best;
    QPixmap image = ReadPixmap(best.value());
    if (image.isNull()) return {};
    const QSize actual = actualSize(size, mode, state);
    if (image.size() != actual)
      image = image.scaled(actual, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (mode != QIcon::Normal)
      if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QStyleOption option;
        option.palette = QApplication::palette();
        image = app->style()->generatedIconPixmap(mode, image, &option);
      }
    return image;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    if (files_.isEmpty()) return {};
    const int side = std::max(size.width(), size.height());
    auto best = files_.lowerBound(side);
    if (best == files_.end()) --best;
    const QSize image(best.key(), best.key());
    return image.width() <= size.width() && image.height() <= size.height()
               ? image
               : image.scaled(size, Qt::KeepAspectRatio);
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device()->devicePixelRatio();
    QPixmap image = pixmap(rect.size() * ratio, mode, state);
    image.setDevicePixelRatio(ratio);
    const QSize shown = image.deviceIndependentSize().toSize();
    painter->drawPixmap(
        QRect(QPoint(), shown).translated(rect.center() - QRect(QPoint(), shown).center()), image);
  }

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (const int side : files_.keys()) sizes.append(QSize(side, side));
    return sizes;
  }

  bool isNull() override { return files_.isEmpty(); }
  QString key() const override { return QStringLiteral("OrfeolaProgramIcon"); }
  QIconEngine* clone() const override { return new ProgramIconEngine(files_); }

 private:
  QMap<int, QString> files_;  // by the side of the square image
};

}  // namespace

QIcon ProgramIcon() {
  // The icon is compiled into a static library; naming its initialiser
  // keeps the linker from dropping it.
  static const bool registered = [] {
    Q_INIT_RESOURCE(orfeola_program);
    return true;
  }();
  (void)registered;
  QMap<int, QString> files;
  const QDir sizes(QStringLiteral(":/program/icon/500"));
  for (const QString& size : sizes.entryList(QDir::Files)) {
    bool ok = false;
    const int side = size.toInt(&ok);
    if (ok && side > 0) files.insert(side, sizes.filePath(size));
  }
  if (files.isEmpty()) return {};
  return QIcon(new ProgramIconEngine(std::move(files)));
}
