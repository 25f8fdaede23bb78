// The song properties dialog, built from dialog 1120 of the built resource
// library, with scripted message boxes and Browse dialog.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app_fixture.h"
#include "resources.h"
#include "scripted_dialogs.h"
#include "song_properties_dialog.h"
#include "songs_list_item.h"

namespace {

class SongPropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString File(const QString& name) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return path;
  }
  std::unique_ptr<SongPropertiesDialog> Open(SongsListItem& song) {
    auto dialog = std::make_unique<SongPropertiesDialog>(nullptr, BuiltResources(), song, dialogs);
    dialog->show();
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    return dialog;
  }
  static std::string Bytes(const QString& text) { return text.toUtf8().toStdString(); }

  QTemporaryDir dir;
  ScriptedDialogs dialogs;
};

TEST_F(SongPropertiesTest, ShowsTheEntryAndItsTypeFromTheLayoutsControls) {
  SongsListItem song("Tune", "/music/tune.mp3", 7);
  auto dialog = Open(song);
  for (int id : {1121, 1122, 1123, 1124, 1125, 1126, 1, 2})
    EXPECT_NE(dialog->Control(id), nullptr) << id;
  EXPECT_EQ(dialog->Edit(1121)->text(), "Tune");
  EXPECT_EQ(dialog->Edit(1124)->text(), "/music/tune.mp3");
  EXPECT_EQ(dialog->Edit(1126)->text(), "7");
  EXPECT_EQ(dialog->Edit(1123)->text(), "MPEG Audio");
  EXPECT_EQ(dialog->ShownType(), MpegAudio);
  EXPECT_FALSE(static_cast<QLabel*>(dialog->Control(1122))->pixmap().isNull());
  // Leaving the file field shows the type of what was typed there.
  dialog->Edit(1124)->setFocus();
  dialog->Edit(1124)->setText("/music/tune.mid");
  dialog->Edit(1121)->setFocus();
  EXPECT_EQ(dialog->Edit(1123)->text(), "MIDI Sequencer");
}

TEST_F(SongPropertiesTest, OkWritesBackAndCancelLeavesTheEntryAsItWas) {
  const QString wave = File("new.wav");
  SongsListItem song("Tune", Bytes(File("tune.mp3")), 1);
  const SongsListItem before = song;
  {
    auto dialog = Open(song);
    dialogs.ScriptFiles({wave});
    static_cast<QPushButton*>(dialog->Control(1125))->click();  // Browse
    EXPECT_EQ(dialog->Edit(1124)->text(), wave);
    EXPECT_EQ(dialog->Edit(1123)->text(), "Wave Audio");
    EXPECT_EQ(song, before);  // Browse changes only the field
    EXPECT_EQ(dialogs.fileRequests.back().title, "Browse Song Files");
    dialog->reject();
  }
  EXPECT_EQ(song, before);
  auto dialog = Open(song);
  dialog->Edit(1121)->setText("New title");
  dialog->Edit(1124)->setText(wave);
  dialog->Edit(1126)->setText("200");
  dialog->accept();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(song, SongsListItem("New title", Bytes(wave), 200));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SongPropertiesTest, TheFileMustBeARegularFileUnlessItIsACdTrack) {
  QDir().mkpath(dir.filePath("folder"));
  const QString fifo = dir.filePath("pipe.mp3");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString& bad : {dir.filePath("gone.mp3"), dir.filePath("folder"), fifo, QString()}) {
    SongsListItem song("Tune", "/x.mp3", 0);
    auto dialog = Open(song);
    dialog->Edit(1124)->setText(bad);
    dialog->accept();
    EXPECT_TRUE(dialog->isVisible()) << bad;
    EXPECT_EQ(dialogs.messages.back().text, "The file, " + Bytes(bad) + " does not exist!");
    EXPECT_EQ(dialogs.messages.back().icon, platform::MsgBoxIcon::Warning);
    EXPECT_EQ(song.FileName, "/x.mp3");
  }
  SongsListItem track("Track", "/media/cdrom/Track03.cda", 0);
  auto dialog = Open(track);
  const size_t shown = dialogs.messages.size();
  dialog->accept();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialogs.messages.size(), shown);
}

TEST_F(SongPropertiesTest, TheRepeatCountIsAWholeNumberFrom0To200) {
  const std::string file = Bytes(File("tune.mp3"));
  const struct {
    const char* text;
    bool accepted;
    int stored;
  } cases[] = {{"", false, 0},     {"abc", false, 0}, {"-1", false, 0}, {"201", false, 0},
               {"200", true, 200}, {"0", true, 0},    {"007", true, 7}, {"1x", false, 0}};
  for (const auto& c : cases) {
    SongsListItem song("Tune", file, 3);
    auto dialog = Open(song);
    dialogs.messages.clear();
    dialog->Edit(1126)->setText(c.text);
    dialog->accept();
    EXPECT_EQ(dialog->result() == QDialog::Accepted, c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_EQ(song.RepeatCount, c.stored) << c.text;
    } else {
      EXPECT_EQ(dialogs.Texts(),
                std::vector<std::string>{"Song Repeat Count must within 0 to 200 !"})
          << c.text;
      EXPECT_EQ(song.RepeatCount, 3) << c.text;
    }
  }
}

TEST_F(SongPropertiesTest, LimitsApplyToTypingAndUntouchedFieldsGoBackWhole) {
  const std::string longTitle(80, 't');
  const std::string file = Bytes(File(QString(200, 'f') + ".mp3"));  // 204 characters plus folder
  SongsListItem song(longTitle, file, 255);  // a count above the range, from a list file
  auto dialog = Open(song);
  EXPECT_EQ(dialog->Edit(1121)->text().size(), 80);
  dialog->accept();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(song, SongsListItem(longTitle, file, 255));

  SongsListItem fresh("", file, 0);
  auto typing = Open(fresh);
  QLineEdit* title = typing->Edit(1121);
  title->setFocus();
  QTest::keyClicks(title, QString(60, 'a'));
  EXPECT_EQ(title->text().size(), 50);
  QLineEdit* repeat = typing->Edit(1126);
  repeat->selectAll();
  QTest::keyClicks(repeat, "12345");
  EXPECT_EQ(repeat->text(), "123");
  // A long value can still be shortened.
  auto shorten = Open(song);
  shorten->Edit(1121)->setFocus();
  shorten->Edit(1121)->end(false);
  QTest::keyClick(shorten->Edit(1121), Qt::Key_Backspace);
  EXPECT_EQ(shorten->Edit(1121)->text().size(), 79);
}

}  // namespace
