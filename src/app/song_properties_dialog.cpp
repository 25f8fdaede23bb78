#include "song_properties_dialog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

#include "app_error.h"
#include "resources.h"
#include "songs_list_item.h"

namespace {

constexpr char kBrowseFilter[] =
    "All Supported "
    "Types|*.mid;*.rmi;*.wav;*.snd;*.au;*.aif;*.aiff;*.aifc;*.mp;*.mp1;*.mp2;*.mp3;*.mod;*.nst;*."
    "wow;*.okt;*.str;*.s3m;*.669;*.far;*.mtm;*.xm;*.cda;*.avi;*.qt;*.qtw;*.mov;*.mpg;*.dat;*.enc;"
    "*.m1v;*.mpe|MIDI Sequencer|*.mid;*.rmi|Waveform Audio|*.wav;*.snd;*.au;*.aif;*.aiff;*.aifc|"
    "MPEG Audio|*.mp;*.mp1;*.mp2;*.mp3|Module "
    "Audio|*.mod;*.nst;*.wow;*.okt;*.str;*.s3m;*.669;*.far;*.mtm;*.xm|CD Audio "
    "Tracks|*.cda|Digital "
    "Video|*.avi;*.qt;*.qtw;*.mov;*.mpg;*.dat;*.enc;*.m1v;*.mpe|All files|*.*";

std::string Bytes(const QString& text) {
  return QFile::encodeName(text).toStdString();
}

// Typing may not make the text longer than limit characters; a longer text
// that was set (or is being shortened) stays as it is.
class TypingLimit : public QValidator {
 public:
  TypingLimit(QLineEdit* edit, int limit) : QValidator(edit), limit_(limit) {
    connect(edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { accepted_ = text.size(); });
  }
  State validate(QString& input, int&) const override {
    return input.size() <= limit_ || input.size() <= accepted_ ? Acceptable : Invalid;
  }

 private:
  int limit_;
  qsizetype accepted_ = 0;  // the length of the text the field holds
};

}  // namespace

bool ofSongFileValidator::Valid(const QString& text) {
  LastText = text;
  const std::string path = Bytes(text);
  if (SongTypeOfPath(path) == CdAudioTrack) return true;
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // Non-blocking, so that a name that became a pipe meanwhile cannot hold
  // the window.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void ofSongFileValidator::Error(Dialogs& dialogs) const {
  dialogs.Message("The file, " + Bytes(LastText) + " does not exist!", platform::MsgBoxButtons::Ok,
                  platform::MsgBoxIcon::Warning);
}

bool ofRangeValidator::Valid(const QString& text) const {
  if (text.isEmpty() || text.size() > 9) return false;
  int value = 0;
  for (const QChar c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c.unicode() - '0');
  }
  return value >= Min && value <= Max;
}

void ofRangeValidator::Error(Dialogs& dialogs) const {
  dialogs.Message(
      "Song Repeat Count must within " + std::to_string(Min) + " to " + std::to_string(Max) + " !",
      platform::MsgBoxButtons::Ok, platform::MsgBoxIcon::Warning);
}

const FileDialogRequest& SongPropertiesDialog::BrowseRequest() {
  static const FileDialogRequest request{
      "Browse Song Files", kBrowseFilter, QString(), false, true, false};
  return request;
}

SongPropertiesDialog::SongPropertiesDialog(QWidget* parent, ResourceLibrary& module,
                                           SongsListItem& song, Dialogs& dialogs)
    : QDialog(parent), song_(song), dialogs_(dialogs), module_(module) {
  const DialogTemplate layout = module.Dialog(kDialogId);
  if (layout.IsEmpty()) throw AppError("The song properties dialog is missing from the resources!");
  setWindowTitle(layout.caption);
  setFixedSize(layout.width, layout.height);
  QLabel* pendingLabel = nullptr;  // a label's mnemonic moves to the next field
  for (const DialogTemplateControl& c : layout.controls) {
    QWidget* widget = nullptr;
    if (c.kind == "frame") {
      widget = new QGroupBox(c.text, this);
    } else if (c.kind == "label") {
      pendingLabel = new QLabel(c.text, this);
      widget = pendingLabel;
    } else if (c.kind == "icon") {
      auto* icon = new QLabel(this);
      icon->setAlignment(Qt::AlignCenter);
      widget = icon;
    } else if (c.kind == "edit" || c.kind == "readonly") {
      auto* edit = new QLineEdit(this);
      edit->setReadOnly(c.kind == "readonly");
      if (pendingLabel != nullptr) pendingLabel->setBuddy(edit);
      pendingLabel = nullptr;
      widget = edit;
    } else if (c.kind == "button" || c.kind == "default") {
      auto* button = new QPushButton(c.text, this);
      button->setAutoDefault(false);
      button->setDefault(c.kind == "default");
      if (c.id == 1) connect(button, &QPushButton::clicked, this, &QDialog::accept);
      if (c.id == 2) connect(button, &QPushButton::clicked, this, &QDialog::reject);
      if (c.id == kBrowseId) connect(button, &QPushButton::clicked, this, [this] { Browse(); });
      widget = button;
    } else {
      continue;
    }
    widget->setGeometry(c.x, c.y, c.w, c.h);
    if (c.id > 0) {
      widget->setObjectName(QStringLiteral("control%1").arg(c.id));
      controls_[c.id] = widget;
    }
  }

  // Set-up: the fields from the entry, then the type of the file field.
  const struct {
    int id, limit;
  } fields[] = {{kTitleId, kTitleChars}, {kFileId, kFileChars}, {kRepeatId, kRepeatChars}};
  for (const auto& field : fields)
    if (QLineEdit* edit = Edit(field.id)) edit->setValidator(new TypingLimit(edit, field.limit));
  initialRepeat_ = QString::number(song.RepeatCount);
  if (QLineEdit* title = Edit(kTitleId))
    title->setText(QString::fromUtf8(song.Title.data(), static_cast<qsizetype>(song.Title.size())));
  if (QLineEdit* file = Edit(kFileId)) {
    file->setText(QFile::decodeName(
        QByteArray(song.FileName.data(), static_cast<qsizetype>(song.FileName.size()))));
    file->installEventFilter(this);
  }
  if (QLineEdit* repeat = Edit(kRepeatId)) repeat->setText(initialRepeat_);
  ShowType();
}

SongPropertiesDialog::~SongPropertiesDialog() = default;

QWidget* SongPropertiesDialog::Control(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

QLineEdit* SongPropertiesDialog::Edit(int id) const {
  return qobject_cast<QLineEdit*>(Control(id));
}

void SongPropertiesDialog::ShowType() {
  const QLineEdit* file = Edit(kFileId);
  const SongType type = SongTypeOfPath(Bytes(file != nullptr ? file->text() : QString()));
  shownType_ = type;
  if (auto* icon = qobject_cast<QLabel*>(Control(kTypeIconId))) {
    const QIcon image = module_.Icon(kFirstTypeIcon + type);
    icon->setPixmap(image.pixmap(icon->size().boundedTo(QSize(32, 32))));
  }
  if (QLineEdit* name = Edit(kTypeNameId)) name->setText(SongTypeName(type));
}

void SongPropertiesDialog::Browse() {
  BrowseData.fileName.clear();
  BrowseData.errorCode = 0;
  const QStringList chosen = dialogs_.OpenFiles(BrowseData, BrowseRequest());
  if (chosen.isEmpty()) {
    if (BrowseData.errorCode != 0)
      throw AppError("Error " + std::to_string(BrowseData.errorCode) + " occurred!");
    return;
  }
  if (QLineEdit* file = Edit(kFileId)) file->setText(chosen.first());
  ShowType();
}

void SongPropertiesDialog::accept() {
  QLineEdit* file = Edit(kFileId);
  QLineEdit* repeat = Edit(kRepeatId);
  if (file != nullptr && !fileValidator_.Valid(file->text())) {
    fileValidator_.Error(dialogs_);
    file->setFocus();
    return;
  }
  // A count the user left alone is kept as it is, also one above the range
  // that a songs-list file gave.
  const bool repeatChanged = repeat != nullptr && repeat->text() != initialRepeat_;
  if (repeatChanged && !rangeValidator_.Valid(repeat->text())) {
    rangeValidator_.Error(dialogs_);
    repeat->setFocus();
    return;
  }
  if (const QLineEdit* title = Edit(kTitleId)) {
    const QByteArray bytes = title->text().toUtf8();
    song_.SetTitle(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
  }
  if (file != nullptr) song_.SetFileName(Bytes(file->text()));
  if (repeatChanged) song_.SetRepeatCount(static_cast<std::uint8_t>(repeat->text().toInt()));
  QDialog::accept();
}

bool SongPropertiesDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && watched == Control(kFileId)) ShowType();
  return QDialog::eventFilter(watched, event);
}
