// The skinned controls with the keyboard: Tab focus, Space and Return, the
// focus mark, and the roles and names that assistive tools read.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include "banner_message_window.h"
#include "buttons.h"
#include "check_boxes.h"
#include "control_accessibility.h"
#include "controls_fixture.h"
#include "ticker_tape_window.h"
#include "timer_window.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallControlAccessibility();
    parent.show();
  }
  void Key(QWidget* w, Qt::Key key, bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(w, &release);
  }
  QPixmap skin = CoordinateSkin();
  CommandRecorder parent;
};

}  // namespace

TEST_F(KeyboardTest, SpaceAndReturnPressTheButtonsAndTheBoxes) {
  ofFloatButton play(&parent, 1001, 5, 5, 30, 20, 100, 50, &skin);
  ofCheckBox repeat(&parent, 1021, 40, 5, 25, 24, 1, 257, &skin);
  ZOLVRadioButtonsGroup group;
  ofRadioButton sequential(&parent, 1022, 70, 5, 13, 24, &group, 27, 257, &skin);
  ofRadioButton random(&parent, 1023, 90, 5, 21, 24, &group, 41, 257, &skin);
  for (QWidget* control : std::initializer_list<QWidget*>{&play, &repeat, &sequential, &random})
    EXPECT_EQ(control->focusPolicy(), Qt::TabFocus);
  const struct {
    QWidget* control;
    Qt::Key key;
    int id;
  } cases[] = {
      {&play, Qt::Key_Space, 1001},    {&play, Qt::Key_Return, 1001},
      {&repeat, Qt::Key_Space, 1021},  {&repeat, Qt::Key_Enter, 1021},
      {&random, Qt::Key_Return, 1023}, {&sequential, Qt::Key_Space, 1022},
  };
  for (const auto& c : cases) {
    parent.Clear();
    c.control->setFocus();
    Key(c.control, c.key);
    // A Return click shows the press for a moment first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !parent.Ids().empty(); }, 2000));
    EXPECT_EQ(parent.Ids(), std::vector<int>{c.id}) << c.id << " " << c.key;
  }
  EXPECT_FALSE(repeat.IsChecked()) << "toggled twice";
  EXPECT_TRUE(sequential.IsChecked());
  EXPECT_FALSE(random.IsChecked());
}

TEST_F(KeyboardTest, AHeldKeyHoldsTheSeekButton) {
  ofHoldButton forward(&parent, 1004, 1008, 10, 10, 32, 32, 590, 151, &skin);
  forward.setFocus();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  QCoreApplication::sendEvent(&forward, &press);
  EXPECT_TRUE(forward.isDown());
  // The keyboard's repeats are the hold's repeats; the release ends it.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QString(), true);
  QCoreApplication::sendEvent(&forward, &repeat);
  QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QString(), true);
  QCoreApplication::sendEvent(&forward, &repeatUp);
  EXPECT_EQ(parent.Ids(), (std::vector<int>{1004, 1004}));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
  QCoreApplication::sendEvent(&forward, &release);
  EXPECT_EQ(parent.Ids(), (std::vector<int>{1004, 1004, 1008}));
  EXPECT_FALSE(forward.isDown());
}

TEST_F(KeyboardTest, TheFocusMarkShowsOnlyWithTheKeyboardsFocus) {
  ofFloatButton play(&parent, 1001, 5, 5, 32, 32, 100, 50, &skin);
  ofCheckBox repeat(&parent, 1021, 40, 5, 25, 24, 1, 257, &skin);
  parent.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
  for (QWidget* control : std::initializer_list<QWidget*>{&play, &repeat}) {
    control->show();
    // Focus that the keyboard did not give shows no mark.
    control->setFocus(Qt::ActiveWindowFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->hasFocus(); }, 2000));
    const QImage plain = control->grab().toImage();
    control->clearFocus();
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->hasFocus(); }, 2000));
    const QImage marked = control->grab().toImage();
    // The corners carry the accent; the middle is the skin's image still.
    EXPECT_EQ(QColor(marked.pixel(0, 0)), QColor(0x4f, 0xd3, 0xff));
    EXPECT_EQ(QColor(marked.pixel(marked.width() - 1, marked.height() - 1)),
              QColor(0x4f, 0xd3, 0xff));
    const QPoint middle(marked.width() / 2, marked.height() / 2);
    EXPECT_EQ(marked.pixel(middle), plain.pixel(middle));
    EXPECT_NE(plain.pixel(0, 0), marked.pixel(0, 0));
    control->clearFocus();
  }
}

TEST_F(KeyboardTest, AssistiveToolsReadRolesStatesAndShownText) {
  ofFloatButton play(&parent, 1001, 5, 5, 30, 20, 100, 50, &skin);
  play.setAccessibleName("Play");
  ofCheckBox repeat(&parent, 1021, 40, 5, 25, 24, 1, 257, &skin);
  repeat.SetChecked(true);
  ZOLVRadioButtonsGroup group;
  ofRadioButton random(&parent, 1023, 90, 5, 21, 24, &group, 41, 257, &skin);
  TickerTapeWindow ticker(&parent, 0, 40, 245, 45, "Morning Song");
  TimerWindow time(&parent, 0, 90, 123, 27, &skin, false, 65000, TimerWindow::Paused);
  BannerMessageWindow banner(&parent, 0, 120, 232, 14, "Songs successfully added!");

  const auto of = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w); };
  EXPECT_EQ(of(&play)->role(), QAccessible::Button);
  EXPECT_EQ(of(&play)->text(QAccessible::Name), "Play");
  EXPECT_EQ(of(&repeat)->role(), QAccessible::CheckBox);
  EXPECT_TRUE(of(&repeat)->state().checkable);
  EXPECT_TRUE(of(&repeat)->state().checked);
  EXPECT_EQ(of(&random)->role(), QAccessible::RadioButton);
  EXPECT_FALSE(of(&random)->state().checked);
  // The default action presses the control as a click does.
  of(&random)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(random.IsChecked());
  EXPECT_EQ(parent.Ids(), std::vector<int>{1023});

  for (QWidget* display : std::initializer_list<QWidget*>{&ticker, &time, &banner})
    EXPECT_EQ(of(display)->role(), QAccessible::StaticText);
  EXPECT_EQ(of(&ticker)->text(QAccessible::Name), "Morning Song");
  EXPECT_EQ(of(&time)->text(QAccessible::Name), "Paused 1:05");
  EXPECT_EQ(of(&banner)->text(QAccessible::Name), "Songs successfully added!");
  ticker.SetText("Evening Song");
  EXPECT_EQ(of(&ticker)->text(QAccessible::Name), "Evening Song");
}
