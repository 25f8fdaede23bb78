#include <gtest/gtest.h>

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <set>

#include "app_error.h"
#include "app_fixture.h"
#include "artwork.h"
#include "raw_image.h"
#include "resources.h"

namespace {

// Every command id of the main window.
std::set<int> KnownCommands() {
  std::set<int> ids;
  for (int id = 1001; id <= 1024; ++id) ids.insert(id);
  for (int id = 1101; id <= 1119; ++id) ids.insert(id);
  for (int id = 2000; id <= 2009; ++id) ids.insert(id);
  return ids;
}

void CollectCommands(const MenuTemplateItem& popup, std::vector<int>& ids) {
  for (const auto& item : popup.items) {
    if (item.kind == MenuTemplateItem::Command) ids.push_back(item.id);
    if (item.kind == MenuTemplateItem::Popup) CollectCommands(item, ids);
  }
}

}  // namespace

TEST(ResourceLibrary, HoldsTheBitmapsAndIconsBySize) {
  ResourceLibrary& library = BuiltResources();
  const QPixmap skin = library.Bitmap(2500);
  ASSERT_FALSE(skin.isNull());
  EXPECT_GE(skin.width(), 701);
  EXPECT_GE(skin.height(), 349);  // the lowest strips end at y 348

  const QImage list = library.Bitmap(2501).toImage();
  ASSERT_EQ(list.size(), QSize(7 * 16, 16));
  // Kept as its pixels, the strip reads back as it was drawn.
  EXPECT_EQ(list.convertToFormat(QImage::Format_ARGB32),
            DrawListStrip().convertToFormat(QImage::Format_ARGB32));
  // Magenta is the transparent colour: each icon has it in its corners and
  // some content that is not magenta.
  for (int type = 0; type < 7; ++type) {
    EXPECT_EQ(QColor(list.pixel(type * 16, 0)), QColor(255, 0, 255)) << type;
    int content = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        content += QColor(list.pixel(type * 16 + x, y)) != QColor(255, 0, 255);
    EXPECT_GT(content, 60) << type;
  }
  for (int id = 501; id <= 507; ++id) EXPECT_FALSE(library.Icon(id).isNull()) << id;
  EXPECT_TRUE(library.Icon(508).isNull());
  EXPECT_TRUE(library.Bitmap(2502).isNull());
  EXPECT_FALSE(ProgramIcon().isNull());
}

// The skin is kept as its pixels: it reads back as drawn, and data that is
// cut short or not such an image gives no image instead of reading past it.
TEST(ResourceLibrary, TheSkinIsKeptAsItsPixels) {
  const QImage drawn = DrawSkin(1);
  const QImage kept = BuiltResources().Bitmap(2500).toImage();
  ASSERT_EQ(kept.size(), drawn.size());
  EXPECT_EQ(kept.convertToFormat(QImage::Format_RGB32),
            drawn.convertToFormat(QImage::Format_RGB32));

  QImage small(3, 2, QImage::Format_ARGB32);
  small.fill(QColor(10, 20, 30, 40));
  small.setPixel(2, 1, qRgba(1, 2, 3, 4));
  const QByteArray bytes = RawImageBytes(small);
  const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
  EXPECT_EQ(RawImageView(data, bytes.size()), small);
  QByteArray otherMagic = bytes;
  otherMagic[0] = 'X';
  QByteArray zeroWidth = bytes;
  zeroWidth[8] = 0;
  QByteArray badFormat = bytes;
  badFormat[20] = 127;
  for (const QByteArray& bad : {bytes.left(bytes.size() - 1), bytes + 'x', otherMagic, zeroWidth,
                                badFormat, bytes.left(8)}) {
    EXPECT_TRUE(RawImageView(reinterpret_cast<const uchar*>(bad.constData()), bad.size()).isNull());
  }
}

// The program icon reads its images when a size is asked for: each drawn
// size comes back as it was drawn, other sizes from the nearest larger image
// (or the largest) scaled to fit, as the window system and panels ask.
TEST(ResourceLibrary, ProgramIconGivesEveryDrawnSizeAndScalesTheRest) {
  const QIcon icon = ProgramIcon();
  const QList<QSize> sizes = icon.availableSizes();
  ASSERT_EQ(sizes.size(), 8);
  EXPECT_EQ(sizes.front(), QSize(16, 16));
  EXPECT_EQ(sizes.back(), QSize(256, 256));
  for (const QSize& size : sizes) {
    const QImage drawn(QStringLiteral(":/program/icon/500/%1").arg(size.width()));
    const QImage given = icon.pixmap(size).toImage().convertToFormat(drawn.format());
    EXPECT_EQ(given, drawn) << size.width();
  }
  const struct {
    QSize asked, given;
  } cases[] = {
      {{20, 20}, {20, 20}}, {{40, 30}, {30, 30}}, {{512, 512}, {256, 256}}, {{8, 8}, {8, 8}}};
  for (const auto& c : cases) {
    EXPECT_EQ(icon.pixmap(c.asked).size(), c.given) << c.asked.width() << "x" << c.asked.height();
    EXPECT_EQ(icon.actualSize(c.asked), c.given);
  }
  EXPECT_FALSE(icon.pixmap(QSize(32, 32), QIcon::Disabled).isNull());
}

TEST(ResourceLibrary, HoldsEveryTooltipAndHelpString) {
  ResourceLibrary& library = BuiltResources();
  for (int id = 1001; id <= 1024; ++id) {
    if (id == 1008 || id == 1015) continue;  // no control of their own
    EXPECT_FALSE(library.String(id).isEmpty()) << id;
  }
  EXPECT_LE(library.String(1201, 1000).size(), 300);
  EXPECT_FALSE(library.String(1201).isEmpty());
  for (int id = 1202; id <= 1226; ++id) {
    EXPECT_FALSE(library.String(id).isEmpty()) << id;
    EXPECT_LE(library.String(id, 1000).size(), 255) << id;
  }
  EXPECT_TRUE(library.String(1999).isEmpty());
  EXPECT_EQ(library.String(1201, 7), "Welcome");
}

TEST(ResourceLibrary, MenuHasSixSubMenusOfKnownCommands) {
  const MenuTemplate menu = BuiltResources().Menu(1100);
  ASSERT_EQ(menu.popups.size(), 6u);
  const std::set<int> known = KnownCommands();
  for (const auto& popup : menu.popups) {
    std::vector<int> ids;
    CollectCommands(popup, ids);
    EXPECT_FALSE(ids.empty()) << popup.text.toStdString();
    for (int id : ids) EXPECT_TRUE(known.count(id)) << id;
  }
  // Sub-menu 1 starts with "play selected song" and a separator, the two
  // items taken away when no row is selected.
  const auto& list = menu.popups[1].items;
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[0].id, 1116);
  EXPECT_EQ(list[1].kind, MenuTemplateItem::Separator);
  // Sub-menu 3 (the open button) holds 1016, where the recent files go.
  std::vector<int> open;
  CollectCommands(menu.popups[3], open);
  EXPECT_NE(std::find(open.begin(), open.end(), 1016), open.end());
}

TEST(ResourceLibrary, BuiltMenusCarryTheirCommandIds) {
  const MenuTemplate menu = BuiltResources().Menu(1100);
  auto built = BuildMenu(menu.popups[0]);
  ASSERT_NE(FindCommand(built.get(), 1001), nullptr);
  EXPECT_EQ(FindCommand(built.get(), 1001)->text(), "&Play");
  EXPECT_EQ(FindCommand(built.get(), 1116), nullptr);
  QAction* help = FindCommand(built.get(), 1101);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->text(), "&Help on This Place");  // the hint after the tab is the shortcut
  EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
}

TEST(ResourceLibrary, ParsesMenusAndSkipsWhatItCannotRead) {
  const MenuTemplate menu = ParseMenuTemplate(
      "# comment\n"
      "item 5 stray item before any popup\n"
      "popup First\n"
      "  item 10 &Ten\n"
      "  popup Deeper\n"
      "    item 11 Eleven\n"
      "  item x not a number\n"
      "  separator\n"
      "  item 12 Twelve\\tCtrl+T\n"
      "popup Second\n"
      "      item 13 too deep for its popup\n");
  ASSERT_EQ(menu.popups.size(), 2u);
  const auto& first = menu.popups[0].items;
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[1].kind, MenuTemplateItem::Popup);
  ASSERT_EQ(first[1].items.size(), 1u);
  EXPECT_EQ(first[1].items[0].id, 11);
  EXPECT_EQ(first[3].text, "Twelve\tCtrl+T");
  EXPECT_TRUE(menu.popups[1].items.empty());
}

TEST(ResourceLibrary, DialogHasThePropertiesControls) {
  const DialogTemplate dialog = BuiltResources().Dialog(1120);
  EXPECT_EQ(dialog.caption, "Song Properties");
  for (int id : {1121, 1122, 1123, 1124, 1125, 1126, 1, 2}) {
    const DialogTemplateControl* control = dialog.Control(id);
    ASSERT_NE(control, nullptr) << id;
    EXPECT_TRUE(QRect(0, 0, dialog.width, dialog.height)
                    .contains(QRect(control->x, control->y, control->w, control->h)))
        << id;
  }
  EXPECT_EQ(dialog.Control(1122)->kind, "icon");
  EXPECT_EQ(dialog.Control(1)->kind, "default");
}

TEST(ResourceLibrary, LoadSearchesBesideTheProgramThenTheInstallLocation) {
  QTemporaryDir root;
  const QString bin = root.filePath("bin");
  QDir().mkpath(bin);
  try {
    ResourceLibrary::Load(bin);
    FAIL() << "loaded a library that is not there";
  } catch (const AppError& error) {
    const QString text = error.Message();
    EXPECT_TRUE(text.contains("zolvof.rcc"));
    EXPECT_TRUE(text.contains(bin + "/zolvof.rcc")) << text.toStdString();
    EXPECT_TRUE(text.contains(root.filePath("share/orfeola/zolvof.rcc"))) << text.toStdString();
  }
  // An installed layout: bin/ beside share/orfeola/.
  QDir().mkpath(root.filePath("share/orfeola"));
  ASSERT_TRUE(
      QFile::copy(ORFEOLA_BIN_DIR "/zolvof.rcc", root.filePath("share/orfeola/zolvof.rcc")));
  auto installed = ResourceLibrary::Load(bin);
  EXPECT_EQ(installed->Path(), root.filePath("share/orfeola/zolvof.rcc"));
  EXPECT_FALSE(installed->Bitmap(2500).isNull());
  // A damaged file is refused with its own message.
  QFile broken(root.filePath("bin/zolvof.rcc"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a resource file");
  broken.close();
  EXPECT_THROW(ResourceLibrary::Load(bin), AppError);
}
