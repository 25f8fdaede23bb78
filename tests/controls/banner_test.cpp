#include <gtest/gtest.h>

#include <QTest>

#include "banner_message_window.h"
#include "controls_fixture.h"

namespace {

// Every character 10 pixels wide.
int Fixed(const QString& s) {
  return 10 * static_cast<int>(s.size());
}

TEST(BannerReflow, CutsAtSpacesAndMarksContinuations) {
  const struct {
    const char* text;
    int width;
    const char* lines;
  } cases[] = {
      {"Hello!", 232, "Hello!"},
      // 20 characters and "..." fit in 232 pixels.
      {"The quick brown fox jumps over the lazy dog", 232,
       "The quick brown fox...\n...jumps over the...\n...lazy dog"},
      // A cut after a sentence end gets no continuation marks.
      {"Songs added. Now press Play to start", 160,
       "Songs added.\nNow press...\n...Play to...\n...start"},
      {"One\nTwo", 232, "One\nTwo"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BannerMessageWindow::Reflow(c.text, c.width, Fixed), c.lines) << c.text;
}

// A word that fits is measured once, not once per character: the banner is
// re-flowed at every start and on every message.
TEST(BannerReflow, MeasuresAWordThatFitsOnce) {
  const QString text = "The quick brown fox jumps over the lazy dog";
  int measures = 0;
  const QString lines = BannerMessageWindow::Reflow(text, 232, [&measures](const QString& s) {
    ++measures;
    return Fixed(s);
  });
  EXPECT_EQ(lines, "The quick brown fox...\n...jumps over the...\n...lazy dog");
  EXPECT_LT(measures, text.size() / 2);
}

TEST(BannerReflow, LongWordIsCutWhereTheLineIsFull) {
  const QString lines = BannerMessageWindow::Reflow("Supercalifragilistic", 100, Fixed);
  const QStringList parts = lines.split('\n');
  ASSERT_GT(parts.size(), 2);
  for (int i = 0; i < parts.size(); ++i) {
    EXPECT_LE(Fixed(parts[i]), 100) << parts[i];
    if (i + 1 < parts.size()) {
      EXPECT_TRUE(parts[i].endsWith("...")) << parts[i];
    }
    if (i > 0) {
      EXPECT_TRUE(parts[i].startsWith("...")) << parts[i];
    }
  }
  // Every letter survives, in order.
  QString joined = lines;
  joined.remove("...").remove('\n');
  EXPECT_EQ(joined, "Supercalifragilistic");
}

TEST(BannerReflow, TooNarrowForOneCharacterStillEnds) {
  EXPECT_EQ(BannerMessageWindow::Reflow("ab c", 5, Fixed), "a\nb\n \nc\n");
}

class BannerTest : public ::testing::Test {
 protected:
  void SetUp() override { top.show(); }
  QWidget top;
  BannerMessageWindow banner{&top, 58, 165, 232, 14, ""};
};

TEST_F(BannerTest, ShortMessageIsOneLineClearedAfterAutoTiming) {
  EXPECT_FALSE(banner.HasLine());
  banner.ShowMessage("Ready!", false, true, 2500);
  EXPECT_EQ(banner.CurrentLineText(), "Ready!");
  EXPECT_EQ(banner.LineInterval(), 600);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !banner.HasLine(); }, 5000));
  EXPECT_FALSE(banner.Stepping);
}

TEST_F(BannerTest, LongMessageStepsThroughItsLinesOnClicks) {
  banner.ShowMessage(
      "The current song is still playing! Press stop to stop playing the current song.", true,
      false, 60000);
  const QStringList lines = banner.Text.split('\n');
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(banner.LineInterval(), 60000);
  for (const QString& line : lines) {
    EXPECT_EQ(banner.CurrentLineText(), line);
    EXPECT_LE(QFontMetrics(*banner.CreateDisplayFont()).horizontalAdvance(line), 232);
    QTest::mouseClick(&banner, Qt::LeftButton, {}, QPoint(3, 3));
  }
  EXPECT_FALSE(banner.HasLine());
  EXPECT_EQ(banner.LineInterval(), 0);
}

TEST_F(BannerTest, ColourFollowsTheHighlightFlag) {
  // Whether some pixel is of the colour's hue (text is smoothed at its edges).
  auto hasColour = [&](QRgb colour) {
    const QImage image = banner.Rendered();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (std::abs(qRed(p) - qRed(colour)) < 70 && std::abs(qGreen(p) - qGreen(colour)) < 70 &&
            std::abs(qBlue(p) - qBlue(colour)) < 70)
          return true;
      }
    return false;
  };
  banner.ShowMessage("Plain", false, true, 2500);
  EXPECT_TRUE(hasColour(qRgb(0, 255, 255)));
  banner.ShowMessage("Highlighted", true, true, 2500);
  EXPECT_TRUE(hasColour(qRgb(255, 0, 255)));
  EXPECT_FALSE(hasColour(qRgb(0, 255, 255)));
}

TEST_F(BannerTest, EmptyTextClearsTheBanner) {
  banner.ShowMessage("Loading Songs List, please standby ...", false, true, 2500);
  EXPECT_TRUE(banner.HasLine());
  banner.ShowMessage("", false, true, 2500);
  EXPECT_FALSE(banner.HasLine());
  EXPECT_EQ(banner.CurrentLineText(), "");
  EXPECT_EQ(banner.LineInterval(), 0);
  EXPECT_TRUE(banner.Text.isEmpty());
}

}  // namespace
