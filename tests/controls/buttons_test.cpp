#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>
#include <QTimerEvent>

#include "buttons.h"
#include "controls_fixture.h"

namespace {

void Enter(QWidget* w) {
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
  QCoreApplication::sendEvent(w, &enter);
}

void Leave(QWidget* w) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(w, &leave);
}

QPoint SourceOfGrab(QWidget* w) {
  return SourceOf(w->grab().toImage().pixel(0, 0));
}

}  // namespace

TEST(FloatButton, EachStateCopiesItsImageOfTheStrip) {
  const QPixmap skin = CoordinateSkin();
  CommandRecorder parent;
  ofFloatButton button(&parent, 7, 5, 5, 30, 20, 100, 50, &skin);
  parent.show();

  EXPECT_TRUE(IsCropOf(button.grab().toImage(), skin, QRect(100, 50, 30, 20)));  // normal
  Enter(&button);
  EXPECT_TRUE(button.IsHot());
  EXPECT_TRUE(IsCropOf(button.grab().toImage(), skin, QRect(100, 71, 30, 20)));  // hot
  button.setDown(true);
  EXPECT_TRUE(IsCropOf(button.grab().toImage(), skin, QRect(100, 92, 30, 20)));  // pressed
  button.setDown(false);
  Leave(&button);
  EXPECT_FALSE(button.IsHot());
  EXPECT_EQ(SourceOfGrab(&button), QPoint(100, 50));
}

TEST(FloatButton, DisabledButtonUnderTheMouseIsDrawnNormal) {
  const QPixmap skin = CoordinateSkin();
  CommandRecorder parent;
  ofFloatButton button(&parent, 7, 5, 5, 30, 20, 100, 50, &skin);
  parent.show();
  Enter(&button);
  button.setEnabled(false);
  EXPECT_FALSE(button.IsHot());
  EXPECT_EQ(SourceOfGrab(&button), QPoint(100, 50));
  Enter(&button);  // entering while disabled does not light it either
  EXPECT_EQ(SourceOfGrab(&button), QPoint(100, 50));
}

TEST(FloatButton, ClickPostsItsIdToTheParent) {
  const QPixmap skin = CoordinateSkin();
  CommandRecorder parent;
  ofFloatButton button(&parent, 1001, 5, 5, 30, 20, 100, 50, &skin);
  parent.show();
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(parent.Ids(), std::vector<int>{1001});
}

TEST(MoreButton, ExpandedStateUsesTheSecondColumn) {
  const QPixmap skin = CoordinateSkin();
  CommandRecorder parent;
  ofMoreButton more(&parent, 1017, &skin);
  parent.show();
  EXPECT_EQ(more.geometry(), QRect(12, 225, 18, 18));
  EXPECT_EQ(SourceOfGrab(&more), QPoint(403, 283));
  more.SetExpanded(true);
  EXPECT_EQ(SourceOfGrab(&more), QPoint(422, 283));
  Enter(&more);
  EXPECT_EQ(SourceOfGrab(&more), QPoint(422, 302));
  more.setDown(true);
  EXPECT_EQ(SourceOfGrab(&more), QPoint(422, 321));
}

class HoldButtonTest : public ::testing::Test {
 protected:
  static constexpr int kHold = 1004, kRelease = 1008;
  void SetUp() override { parent.show(); }
  // One tick of the repeat timer, as the event loop would deliver it.
  void Tick() {
    QTimerEvent tick(button.TimerId());
    QCoreApplication::sendEvent(&button, &tick);
  }
  QPixmap skin = CoordinateSkin();
  CommandRecorder parent;
  ofHoldButton button{&parent, kHold, kRelease, 10, 10, 32, 32, 590, 151, &skin};
};

TEST_F(HoldButtonTest, RepeatsFasterTheLongerItIsHeld) {
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(button.IsHolding());
  EXPECT_EQ(parent.Ids(), std::vector<int>{kHold});  // at once on the press
  EXPECT_EQ(button.RepeatInterval(), 300);
  // The repeat period by tick: 300 ms until the 4th tick, 100 ms until the
  // 28th, then 1 ms.
  for (int tick = 1; tick <= 30; ++tick) {
    Tick();
    const int expected = tick < 4 ? 300 : (tick < 28 ? 100 : 1);
    EXPECT_EQ(button.RepeatInterval(), expected) << "after tick " << tick;
  }
  EXPECT_EQ(parent.Ids().size(), 31u);
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(button.IsHolding());
  EXPECT_EQ(parent.Ids().back(), kRelease);  // the release is the ordinary click
  EXPECT_EQ(parent.Ids().size(), 32u);
}

TEST_F(HoldButtonTest, FirstRepeatsFollowTheRealTimer) {
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
  // At least the press and the first repeat at 300 ms arrive within a
  // generous wait; the exact periods are checked tick by tick above.
  EXPECT_TRUE(QTest::qWaitFor([&] { return parent.Ids().size() >= 2; }, 5000));
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
}

TEST_F(HoldButtonTest, LeavingWhileHeldStopsAndSendsTheReleaseCommand) {
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
  QMouseEvent move(QEvent::MouseMove, QPointF(60, 60), button.mapToGlobal(QPointF(60, 60)),
                   Qt::NoButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(&button, &move);
  EXPECT_FALSE(button.IsHolding());
  EXPECT_EQ(parent.Ids(), (std::vector<int>{kHold, kRelease}));
  // Released outside: no click, so no second release command.
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 60));
  EXPECT_EQ(parent.Ids().size(), 2u);
}

namespace {
class RecordingLink : public HyperLinkText {
 public:
  using HyperLinkText::HyperLinkText;
  QFont Font() const { return GetTextFont(); }
};
}  // namespace

TEST(HyperLinkText, DrawsTheTitleInTheStateColourAndPostsItsId) {
  CommandRecorder parent;
  QFont parentFont("Liberation Sans");
  parentFont.setPixelSize(14);
  parent.setFont(parentFont);
  RecordingLink link(&parent, 1231, "example.org", 5, 5, 120, 18, QColor(0, 0, 255),
                     QColor(0, 0, 255), QColor(128, 128, 128), false);
  parent.show();
  EXPECT_EQ(link.Font().pixelSize(), 14);  // the parent's font

  auto countColour = [&](QColor colour) {
    const QImage image = link.grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += QColor(image.pixel(x, y)) == colour;
    return n;
  };
  EXPECT_GT(countColour(QColor(0, 0, 255)), 20);
  link.setDown(true);
  EXPECT_EQ(countColour(QColor(0, 0, 255)), 0);
  EXPECT_GT(countColour(QColor(128, 128, 128)), 20);
  link.setDown(false);
  QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(parent.Ids(), std::vector<int>{1231});
}
