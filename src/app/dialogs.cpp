#include "dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Sets up dialog from data and request; the caller runs it.
void Prepare(QFileDialog& dialog, const FileDialogData& data, const FileDialogRequest& request) {
  dialog.setWindowTitle(request.title);
  dialog.setNameFilter(QString());
  dialog.setNameFilters(QtFilterOf(request.filter).split(";;", Qt::SkipEmptyParts));
  if (!data.selectedFilter.isEmpty()) dialog.selectNameFilter(QtFilterOf(data.selectedFilter));
  if (!request.defaultExtension.isEmpty()) dialog.setDefaultSuffix(request.defaultExtension);
  // A name field that holds a whole path opens in that path's folder; a bare
  // name opens in the folder last shown.
  const QFileInfo name(data.fileName);
  if (name.isAbsolute())
    dialog.setDirectory(name.absolutePath());
  else if (!data.folder.isEmpty())
    dialog.setDirectory(data.folder);
  if (!data.fileName.isEmpty()) dialog.selectFile(name.fileName());
}

// Keeps what the dialog showed at its end in data; the filter is kept in the
// request's own form.
void Remember(const QFileDialog& dialog, FileDialogData& data, const FileDialogRequest& request,
              const QStringList& chosen) {
  data.errorCode = 0;
  data.folder = dialog.directory().absolutePath();
  if (!chosen.isEmpty()) data.fileName = chosen.first();
  const QStringList pieces = request.filter.split('|');
  for (int i = 0; i + 1 < pieces.size(); i += 2) {
    const QString pair = pieces[i] + '|' + pieces[i + 1];
    if (QtFilterOf(pair) == dialog.selectedNameFilter()) data.selectedFilter = pair;
  }
}

// A save dialog in which a name typed without an extension gets the one of
// the file type chosen when the dialog is accepted (the request's default
// extension when that type has none).
class SaveDialog : public QFileDialog {
 public:
  SaveDialog(QWidget* parent, const QString& defaultExtension)
      : QFileDialog(parent), defaultExtension_(defaultExtension) {}

 protected:
  void accept() override {
    if (!defaultExtension_.isEmpty())
      setDefaultSuffix(DefaultSuffixOf(selectedNameFilter(), defaultExtension_));
    QFileDialog::accept();
  }

 private:
  QString defaultExtension_;
};

}  // namespace

QString DefaultSuffixOf(const QString& qtFilter, const QString& fallback) {
  static const QRegularExpression pattern(R"(\*\.([A-Za-z0-9]+)[ )])");
  const QRegularExpressionMatch match = pattern.match(qtFilter);
  return match.hasMatch() ? match.captured(1) : fallback;
}

QString QtFilterOf(const QString& filter) {
  const QStringList pieces = filter.split('|');
  QStringList out;
  for (int i = 0; i + 1 < pieces.size(); i += 2) {
    QString patterns = pieces[i + 1];
    patterns.replace(';', ' ');
    out << pieces[i] + " (" + patterns + ")";
  }
  return out.join(";;");
}

QStringList QtDialogs::OpenFiles(FileDialogData& data, const FileDialogRequest& request) {
  QFileDialog dialog(parent_);
  Prepare(dialog, data, request);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request.multiple        ? QFileDialog::ExistingFiles
                     : request.fileMustExist ? QFileDialog::ExistingFile
                                             : QFileDialog::AnyFile);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  const QStringList chosen = accepted ? dialog.selectedFiles() : QStringList();
  Remember(dialog, data, request, chosen);
  return chosen;
}

std::optional<QString> QtDialogs::SaveFile(FileDialogData& data, const FileDialogRequest& request) {
  SaveDialog dialog(parent_, request.defaultExtension);
  Prepare(dialog, data, request);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  const QStringList chosen = accepted ? dialog.selectedFiles() : QStringList();
  Remember(dialog, data, request, chosen);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.first();
}

platform::MsgBoxAnswer QtDialogs::Message(const std::string& text, platform::MsgBoxButtons buttons,
                                          platform::MsgBoxIcon icon) {
  return platform::ShowMessageBox(text, buttons, icon);
}

void QtDialogs::Beep() {
  QApplication::beep();
}

platform::MsgBoxAnswer QtDialogs::Ask(const std::string& text, platform::MsgBoxButtons buttons,
                                      platform::MsgBoxAnswer defaultButton) {
  return platform::ShowMessageBox(text, buttons, platform::MsgBoxIcon::Question, defaultButton);
}
