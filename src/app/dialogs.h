// Dialogs: the common file dialogs and the message boxes that the play
// controller and the list commands use, behind one small interface so that
// tests script the answers. QtDialogs shows Qt's dialogs over the main window.
//
// A FileDialogData block belongs to its command and lives as long as the
// window: it keeps the last folder, file name and filter between uses.
//
// User-interface thread only. Every call blocks until the user answers (the
// dialog runs a nested event loop).
#ifndef APP_DIALOGS_H
#define APP_DIALOGS_H

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "msgbox.h"

class QWidget;

// The lasting part of one file dialog: what it shows when it opens next.
struct FileDialogData {
  QString folder;          // the folder last shown; empty: the working folder
  QString fileName;        // the name field; a path or a bare name
  QString selectedFilter;  // the filter last chosen, as given in the request
  int errorCode = 0;       // the dialog's failure code; 0 after a normal end or a cancel
};

// One use of a file dialog.
struct FileDialogRequest {
  QString title;
  // Filters as "Description|*.ext;*.ext2" pieces joined by "|", in pairs:
  // "PCM Wave Files|*.wav|All Files|*.*".
  QString filter;
  QString defaultExtension;      // without the dot; appended to a name without one
  bool multiple = false;         // open: more than one file may be chosen
  bool fileMustExist = false;    // open: only existing files
  bool overwritePrompt = false;  // save: ask before replacing a file
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // An open dialog. Returns the chosen paths (one unless request.multiple),
  // empty when cancelled. Updates data with the folder, name and filter.
  virtual QStringList OpenFiles(FileDialogData& data, const FileDialogRequest& request) = 0;
  // A save dialog. Returns the chosen path, nothing when cancelled. The
  // overwrite question, when asked, is part of the dialog.
  virtual std::optional<QString> SaveFile(FileDialogData& data,
                                          const FileDialogRequest& request) = 0;
  // A message box captioned with the application name; see platform/msgbox.
  virtual platform::MsgBoxAnswer Message(const std::string& text, platform::MsgBoxButtons buttons,
                                         platform::MsgBoxIcon icon) = 0;
  // The error beep that goes with a banner message.
  virtual void Beep() = 0;
  // A question (question icon) whose default button, the one Enter presses,
  // is defaultButton. By default the same as Message.
  virtual platform::MsgBoxAnswer Ask(const std::string& text, platform::MsgBoxButtons buttons,
                                     platform::MsgBoxAnswer defaultButton) {
    (void)defaultButton;
    return Message(text, buttons, platform::MsgBoxIcon::Question);
  }
};

// Qt's file dialogs over parent; message boxes go through platform/msgbox's
// handler, so a test's handler sees them either way.
class QtDialogs : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent) : parent_(parent) {}
  QStringList OpenFiles(FileDialogData& data, const FileDialogRequest& request) override;
  std::optional<QString> SaveFile(FileDialogData& data, const FileDialogRequest& request) override;
  platform::MsgBoxAnswer Message(const std::string& text, platform::MsgBoxButtons buttons,
                                 platform::MsgBoxIcon icon) override;
  void Beep() override;
  platform::MsgBoxAnswer Ask(const std::string& text, platform::MsgBoxButtons buttons,
                             platform::MsgBoxAnswer defaultButton) override;

 private:
  QWidget* parent_;
};

// The filter of a request in Qt's form: "Description (*.ext *.ext2)" pieces
// separated by ";;".
QString QtFilterOf(const QString& filter);
// The extension that a name typed without one gets under a filter in Qt's
// form: the first pattern's ("M3U Playlists (*.m3u *.m3u8)" gives "m3u"), or
// fallback when the filter has none ("All files (*.*)").
QString DefaultSuffixOf(const QString& qtFilter, const QString& fallback);

#endif  // APP_DIALOGS_H
