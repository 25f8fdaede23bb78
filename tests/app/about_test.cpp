#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "about_dialog.h"
#include "buttons.h"
#include "command.h"

namespace {

HyperLinkText* Link(ofAboutDialog& dialog, int id) {
  for (auto* link : dialog.findChildren<HyperLinkText*>())
    if (ControlIdOf(link) == id) return link;
  return nullptr;
}

}  // namespace

TEST(AboutDialog, ShowsItsTextsAndTwoLinks) {
  ofAboutDialog dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle(), "About ZOLV Orfeola");
  EXPECT_EQ(dialog.size(), dialog.DialogRect(0, 0, 215, 210).size());
  QStringList texts;
  for (auto* label : dialog.findChildren<QLabel*>()) texts << label->text();
  for (const char* text : {"ZOLV Orfeola", "Version 2.00", "Check out for the latest releases at",
                           "Report any bugs or program faults to", "Thank you and enjoy!\t:)"})
    EXPECT_TRUE(texts.contains(text)) << text;

  HyperLinkText* web = Link(dialog, 1231);
  HyperLinkText* mail = Link(dialog, 1232);
  ASSERT_NE(web, nullptr);
  ASSERT_NE(mail, nullptr);
  EXPECT_EQ(web->text(), ofAboutDialog::kWebAddress);
  EXPECT_EQ(mail->text(), ofAboutDialog::kMailAddress);
  EXPECT_EQ(web->geometry(), dialog.DialogRect(35, 115, 93, 8));
  EXPECT_EQ(mail->geometry(), dialog.DialogRect(35, 139, 101, 8));
  for (HyperLinkText* link : {web, mail}) {
    EXPECT_EQ(link->NormalColor, QColor(0, 0, 255));
    EXPECT_EQ(link->FocusColor, QColor(0, 0, 255));
    EXPECT_EQ(link->PressedColor, QColor(128, 128, 128));
  }
  auto* ok = dialog.findChild<QPushButton*>();
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(ok->text(), "OK");
}

TEST(AboutDialog, LinksOpenTheWebPageAndTheMailAddress) {
  ofAboutDialog dialog(nullptr);
  std::vector<QUrl> opened;
  dialog.SetUrlOpener([&](const QUrl& url) { opened.push_back(url); });
  dialog.show();
  QTest::mouseClick(Link(dialog, 1231), Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseClick(Link(dialog, 1232), Qt::LeftButton, {}, QPoint(3, 3));
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], QUrl(ofAboutDialog::kWebAddress));
  EXPECT_EQ(opened[0].scheme(), "http");
  EXPECT_EQ(opened[1].scheme(), "mailto");
  EXPECT_EQ(opened[1].path(), ofAboutDialog::kMailAddress);
}
