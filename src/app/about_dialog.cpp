#include "about_dialog.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "app_info.h"
#include "buttons.h"
#include "command.h"
#include "resources.h"

const char* const ofAboutDialog::kWebAddress = "http://www.orfeola.example/";
const char* const ofAboutDialog::kMailAddress = "orfeola@orfeola.example";

namespace {

const QColor kBlue(0, 0, 255);
const QColor kGrey(128, 128, 128);

}  // namespace

ofAboutDialog::ofAboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      opener_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
  QFont dialogFont;
  dialogFont.setFamilies({"MS Sans Serif", "Liberation Sans"});
  dialogFont.setPointSize(8);
  setFont(dialogFont);
  setWindowTitle("About ZOLV Orfeola");
  setModal(true);
  setFixedSize(DialogRect(0, 0, 215, 210).size());

  auto text = [this](int x, int y, int w, int h, const QString& content) {
    auto* label = new QLabel(content, this);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(DialogRect(x, y, w, h));
    return label;
  };
  auto* icon = new QLabel(this);
  const QRect iconRect = DialogRect(8, 11, 21, 20);
  icon->setGeometry(iconRect);
  const int side = std::min(iconRect.width(), iconRect.height());
  icon->setPixmap(ProgramIcon().pixmap(side, side));
  QFont bold = dialogFont;
  bold.setBold(true);
  text(35, 7, 60, 8, "ZOLV Orfeola")->setFont(bold);
  text(35, 17, 60, 8, QStringLiteral("Version %1").arg(kAppVersion));
  text(35, 27, 156, 8, "A songs list player for music and video files");
  auto* frame = new QFrame(this);
  frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
  frame->setGeometry(DialogRect(25, 40, 175, 131));
  QLabel* notice = text(35, 51, 153, 48,
                        "ZOLV Orfeola is free to use and to give away unchanged. It comes "
                        "without any warranty; you use it at your own risk. MPEG audio is "
                        "decoded by the SONIDEC library that ships with the player.");
  notice->setWordWrap(true);
  notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text(35, 107, 120, 8, "Check out for the latest releases at");
  const QRect web = DialogRect(35, 115, 93, 8);
  new HyperLinkText(this, kWebLinkId, kWebAddress, web.x(), web.y(), web.width(), web.height(),
                    kBlue, kBlue, kGrey, false);
  text(35, 131, 120, 8, "Report any bugs or program faults to");
  const QRect mail = DialogRect(35, 139, 101, 8);
  new HyperLinkText(this, kMailLinkId, kMailAddress, mail.x(), mail.y(), mail.width(),
                    mail.height(), kBlue, kBlue, kGrey, false);
  // Wider than the text alone needs, so that the tab leaves room for the smile.
  text(35, 155, 120, 8, "Thank you and enjoy!\t:)");
  auto* ok = new QPushButton("OK", this);
  ok->setGeometry(DialogRect(149, 189, 50, 14));
  ok->setDefault(true);
  ok->setFocus();
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QRect ofAboutDialog::DialogRect(int x, int y, int w, int h) const {
  // A dialog unit is a quarter of the font's average character width
  // across and an eighth of its height down.
  const QFontMetrics metrics(font());
  const int baseX = std::max(1, metrics.averageCharWidth());
  const int baseY = std::max(1, metrics.height());
  return {x * baseX / 4, y * baseY / 8, w * baseX / 4, h * baseY / 8};
}

bool ofAboutDialog::event(QEvent* event) {
  if (const auto command = AsCommand(event)) {
    if (command->id == kWebLinkId) opener_(QUrl(kWebAddress));
    if (command->id == kMailLinkId) opener_(QUrl(QStringLiteral("mailto:") + kMailAddress));
    return true;
  }
  return QDialog::event(event);
}
