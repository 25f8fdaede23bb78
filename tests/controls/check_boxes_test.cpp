#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "app_error.h"
#include "check_boxes.h"
#include "controls_fixture.h"

namespace {
QPoint SourceOfGrab(QWidget* w) {
  return SourceOf(w->grab().toImage().pixel(0, 0));
}
}  // namespace

TEST(CheckBox, ShowsImageOneCheckedAndTwoUncheckedAndPostsOnClick) {
  const QPixmap skin = CoordinateSkin();
  CommandRecorder parent;
  ofCheckBox box(&parent, 1021, 188, 138, 25, 24, 1, 257, &skin);
  parent.show();
  EXPECT_FALSE(box.IsChecked());
  EXPECT_TRUE(IsCropOf(box.grab().toImage(), skin, QRect(1, 282, 25, 24)));
  box.SetChecked(true);
  EXPECT_TRUE(IsCropOf(box.grab().toImage(), skin, QRect(1, 257, 25, 24)));
  EXPECT_TRUE(parent.Ids().empty());  // setting the state posts nothing

  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_FALSE(box.IsChecked());
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_TRUE(box.IsChecked());
  EXPECT_EQ(parent.Ids(), (std::vector<int>{1021, 1021}));
  QTest::mouseClick(&box, Qt::RightButton, {}, QPoint(3, 3));
  EXPECT_TRUE(box.IsChecked());  // only the left button toggles
}

class RadioGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a = std::make_unique<ofRadioButton>(&parent, 1022, 224, 138, 13, 24, &group, 27, 257, &skin);
    b = std::make_unique<ofRadioButton>(&parent, 1023, 243, 138, 21, 24, &group, 41, 257, &skin);
    c = std::make_unique<ofRadioButton>(&parent, 1024, 270, 138, 21, 24, &group, 63, 257, &skin);
    parent.show();
  }
  QPixmap skin = CoordinateSkin();
  CommandRecorder parent;
  ZOLVRadioButtonsGroup group;
  std::unique_ptr<ofRadioButton> a, b, c;
};

TEST_F(RadioGroupTest, SelectingChecksOneAndUnchecksTheOthers) {
  EXPECT_EQ(group.GetSelectedId(), -1);
  group.SelectById(1023);
  EXPECT_EQ(group.GetSelectedId(), 1023);
  EXPECT_EQ(SourceOfGrab(b.get()), QPoint(41, 257));  // checked: image 1
  EXPECT_EQ(SourceOfGrab(a.get()), QPoint(27, 282));  // unchecked: image 2
  QTest::mouseClick(c.get(), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(group.GetSelectedId(), 1024);
  EXPECT_FALSE(b->IsChecked());
  // A click on the checked button keeps it and posts the command again.
  QTest::mouseClick(c.get(), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_TRUE(c->IsChecked());
  EXPECT_EQ(parent.Ids(), (std::vector<int>{1023, 1024, 1024}));
}

TEST_F(RadioGroupTest, DisabledGroupAndUnknownIdChangeNothing) {
  group.SelectById(1022);
  EXPECT_EQ(parent.Ids(), std::vector<int>{1022});
  parent.Clear();
  group.SelectById(999);
  group.GroupEnabled = false;
  group.Select(c.get());
  QTest::mouseClick(b.get(), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(group.GetSelectedId(), 1022);
  EXPECT_TRUE(parent.Ids().empty());
}

TEST_F(RadioGroupTest, DestroyedMembersLeaveTheGroup) {
  group.SelectById(1024);
  c.reset();
  EXPECT_EQ(group.Count(), 2);
  EXPECT_EQ(group.GetSelectedId(), -1);
  group.SelectById(1024);  // no such member any more
  EXPECT_EQ(group.GetSelectedId(), -1);
}

TEST(RadioButton, NoGroupIsAnError) {
  const QPixmap skin = CoordinateSkin();
  CommandRecorder parent;
  try {
    ofRadioButton orphan(&parent, 1022, 0, 0, 13, 24, nullptr, 27, 257, &skin);
    FAIL() << "a radio button without a group was built";
  } catch (const AppError& error) {
    EXPECT_STREQ(error.Message(), "Invalid radio button group!");
  }
  EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty());
}

TEST(RadioButton, OutlivingItsGroupIsSafe) {
  const QPixmap skin = CoordinateSkin();
  CommandRecorder parent;
  auto group = std::make_unique<ZOLVRadioButtonsGroup>();
  auto radio =
      std::make_unique<ofRadioButton>(&parent, 1022, 0, 0, 13, 24, group.get(), 27, 257, &skin);
  group.reset();
  EXPECT_EQ(radio->Group, nullptr);
  QTest::mouseClick(radio.get(), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_TRUE(parent.Ids().empty());
}
