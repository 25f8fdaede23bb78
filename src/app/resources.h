// The resource library zolvof.rcc: the skin and list bitmaps, the type icons,
// menu 1100, the tooltip and help strings and the song properties dialog
// layout, each by numeric id.
//
// The library is a Qt binary resource file. Load looks for it beside the
// program, then in the install location (share/orfeola/); it is registered
// under its own root for as long as the ResourceLibrary lives. Loading, the
// look-ups and the menu building are for the user-interface thread; none of
// them blocks beyond reading the file once.
#ifndef APP_RESOURCES_H
#define APP_RESOURCES_H

#include <QIcon>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QMenu;
class QWidget;

// One entry of a menu template.
struct MenuTemplateItem {
  enum Kind { Command, Separator, Popup };
  Kind kind = Command;
  int id = 0;                           // the command id of a Command
  QString text;                         // with "&" mnemonics; "\t" separates a shortcut hint
  std::vector<MenuTemplateItem> items;  // the entries of a Popup
};

// A menu resource: its popup sub-menus by position.
struct MenuTemplate {
  std::vector<MenuTemplateItem> popups;
  bool IsEmpty() const { return popups.empty(); }
};

// Parses the menu text format of the library (see resources/menu1100.txt).
// Malformed lines are skipped.
MenuTemplate ParseMenuTemplate(const QString& text);

// A new menu with the entries of popup. Each command action carries its
// command id as its data (CommandIdOf). The caller owns the menu.
std::unique_ptr<QMenu> BuildMenu(const MenuTemplateItem& popup, QWidget* parent = nullptr);
// The command id of an action built by BuildMenu; 0 for none.
int CommandIdOf(const class QAction* action);
// The first action of menu (not of its sub-menus) with command id; null when none.
QAction* FindCommand(const QMenu* menu, int id);

// One control of a dialog template.
struct DialogTemplateControl {
  QString kind;  // label, edit, readonly, icon, button, default, frame
  int id = -1;
  int x = 0, y = 0, w = 0, h = 0;
  QString text;
};

// A dialog resource laid out in pixels.
struct DialogTemplate {
  int width = 0, height = 0;
  QString caption;
  std::vector<DialogTemplateControl> controls;
  bool IsEmpty() const { return controls.empty(); }
  // The control with id; null when none.
  const DialogTemplateControl* Control(int id) const;
};

DialogTemplate ParseDialogTemplate(const QString& text);

class ResourceLibrary {
 public:
  static constexpr char kFileName[] = "zolvof.rcc";

  // The places searched, in order: programDir/zolvof.rcc, then
  // programDir/../share/orfeola/zolvof.rcc, then the configured install
  // prefix's share/orfeola/zolvof.rcc.
  static QStringList SearchPaths(const QString& programDir);

  // Registers the first library found. Raises AppError with a message that
  // names the places searched when none can be loaded.
  static std::unique_ptr<ResourceLibrary> Load(const QString& programDir);
  // Registers the library at path; raises AppError when it cannot.
  explicit ResourceLibrary(const QString& path);
  ~ResourceLibrary();
  ResourceLibrary(const ResourceLibrary&) = delete;
  ResourceLibrary& operator=(const ResourceLibrary&) = delete;

  const QString& Path() const { return path_; }

  // Bitmaps 2500 and 2501; a null pixmap when the id is missing.
  QPixmap Bitmap(int id) const;
  // Icons 501-507; a null icon when missing.
  QIcon Icon(int id) const;
  // String id, cut to maxChars characters; empty when missing.
  QString String(int id, int maxChars = 255) const;
  // Menu 1100; empty when missing.
  MenuTemplate Menu(int id) const;
  // Dialog 1120; empty when missing.
  DialogTemplate Dialog(int id) const;

 private:
  QString Resource(const QString& kind, int id) const;

  QString path_;
  QString root_;
  QMap<int, QString> strings_;
};

// The program's own icon 500, compiled into the program at every size the
// build draws; null when none is there. Each size is read when asked for.
QIcon ProgramIcon();

// The image in the file at path, null when it cannot be read. A PNG is read
// without loading Qt's image format plug-ins.
QPixmap ReadPixmap(const QString& path);

#endif  // APP_RESOURCES_H
