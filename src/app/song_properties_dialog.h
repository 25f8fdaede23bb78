// SongPropertiesDialog: edits the title, file and repeat count of one songs
// list entry and shows its media type. Its layout is dialog 1120 of the
// resource library; the controls are addressed by number: 1121 title, 1122
// type icon, 1123 type name, 1124 file (guarded by ofSongFileValidator), 1125
// Browse, 1126 repeat count (guarded by ofRangeValidator 0..200), 1 OK and 2
// Cancel.
//
// The dialog works on the entry it is given and writes to it only on OK, so
// Cancel (also after Browse) leaves it as it was. The length limits (title
// 50, file 259, repeat 3 characters) apply to typing: a longer value that the
// user leaves alone is written back whole.
//
// User-interface thread only; exec() blocks in a nested event loop.
#ifndef APP_SONG_PROPERTIES_DIALOG_H
#define APP_SONG_PROPERTIES_DIALOG_H

#include <QDialog>
#include <QString>
#include <map>

#include "dialogs.h"

class QLabel;
class QLineEdit;
class QPushButton;
class ResourceLibrary;
class SongsListItem;

// The file field's validator: a CD track is always valid (it plays through
// the CD device); any other text must name a regular file that opens for
// reading (a folder, or a named pipe that would block, does not count).
class ofSongFileValidator {
 public:
  bool Valid(const QString& text);
  // "The file, <text last validated> does not exist!".
  void Error(Dialogs& dialogs) const;
  QString LastText;
};

// The repeat field's validator: a whole number from Min to Max written in
// decimal digits only.
class ofRangeValidator {
 public:
  ofRangeValidator(int min, int max) : Min(min), Max(max) {}
  bool Valid(const QString& text) const;
  // "Song Repeat Count must within <Min> to <Max> !".
  void Error(Dialogs& dialogs) const;
  int Min;
  int Max;
};

class SongPropertiesDialog : public QDialog {
 public:
  static constexpr int kDialogId = 1120;
  static constexpr int kTitleId = 1121;
  static constexpr int kTypeIconId = 1122;
  static constexpr int kTypeNameId = 1123;
  static constexpr int kFileId = 1124;
  static constexpr int kBrowseId = 1125;
  static constexpr int kRepeatId = 1126;
  static constexpr int kTitleChars = 50;
  static constexpr int kFileChars = 259;
  static constexpr int kRepeatChars = 3;
  static constexpr int kFirstTypeIcon = 501;  // + SongType

  // Builds dialog 1120 of module over parent for song; messages and the
  // Browse dialog go through dialogs. Raises AppError when module has no
  // dialog 1120.
  SongPropertiesDialog(QWidget* parent, ResourceLibrary& module, SongsListItem& song,
                       Dialogs& dialogs);
  ~SongPropertiesDialog() override;

  // The control with number id; null when the layout has none.
  QWidget* Control(int id) const;
  QLineEdit* Edit(int id) const;

  // Shows the type icon and name of the text now in the file field.
  void ShowType();
  // Browse (1125): a chosen file goes into the file field (the entry is
  // written only on OK). A failing dialog raises "Error %d occurred!".
  void Browse();
  // OK: asks the validators (a refusal shows its message, puts the focus in
  // the field and keeps the dialog open), then writes the fields back.
  void accept() override;

  // The type shown now (a SongType value).
  int ShownType() const { return shownType_; }

  // The lasting part of the Browse dialog.
  FileDialogData BrowseData;
  static const FileDialogRequest& BrowseRequest();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SongsListItem& song_;
  Dialogs& dialogs_;
  ResourceLibrary& module_;
  std::map<int, QWidget*> controls_;
  QString initialRepeat_;
  int shownType_ = -1;
  ofSongFileValidator fileValidator_;
  ofRangeValidator rangeValidator_{0, 200};
};

#endif  // APP_SONG_PROPERTIES_DIALOG_H
