#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QUuid>

#include "instance.h"

namespace {

// A probe process (see instance_probe.cpp) on a channel of its own.
class Probe {
 public:
  Probe(const QString& channel, const QString& text, int handlingMs = 0) {
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(INSTANCE_PROBE, {channel, text, QString::number(handlingMs)});
  }
  ~Probe() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
  // Waits for the next line of output; empty when none came in time.
  QString Line(int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine()) {
      if (timer.elapsed() > timeoutMs || !process.waitForReadyRead(100)) {
        if (timer.elapsed() > timeoutMs) return {};
      }
    }
    return QString::fromLocal8Bit(process.readLine()).trimmed();
  }
  int Finish() {
    process.waitForFinished(15000);
    return process.exitCode();
  }
  QProcess process;
};

QString FreshChannel() {
  return "orfeola-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

}  // namespace

TEST(SingleInstance, SecondCopyHandsItsTextToTheFirst) {
  const QString channel = FreshChannel();
  Probe first(channel, "");
  ASSERT_EQ(first.Line(), "running");

  Probe second(channel, "/music/a song.mp3");
  EXPECT_EQ(second.Line(), "handed-over");
  EXPECT_EQ(second.Finish(), 0);
  EXPECT_EQ(first.Line(), "got:/music/a song.mp3");

  Probe empty(channel, "");  // an empty command line only brings the first copy forward
  EXPECT_EQ(empty.Finish(), 0);
  EXPECT_EQ(first.Line(), "got:");

  Probe quit(channel, "quit");
  EXPECT_EQ(quit.Finish(), 0);
  EXPECT_EQ(first.Line(), "got:quit");
  EXPECT_EQ(first.Finish(), 0);
}

TEST(SingleInstance, HandOverIsSynchronous) {
  const QString channel = FreshChannel();
  Probe first(channel, "", 400);
  ASSERT_EQ(first.Line(), "running");
  QElapsedTimer timer;
  timer.start();
  Probe second(channel, "late.mp3");
  EXPECT_EQ(second.Finish(), 0);
  EXPECT_GE(timer.elapsed(), 400);  // it waited for the handling
  EXPECT_EQ(first.Line(), "got:late.mp3");
}

TEST(SingleInstance, ChannelOfACrashedCopyIsTakenOver) {
  const QString channel = FreshChannel();
  {
    Probe crashed(channel, "");
    ASSERT_EQ(crashed.Line(), "running");
    crashed.process.kill();  // no clean-up: the channel is left behind
    crashed.process.waitForFinished(5000);
  }
  Probe next(channel, "");
  EXPECT_EQ(next.Line(), "running");
}

TEST(SingleInstance, CopiesStartedTogetherLeaveExactlyOneRunning) {
  const QString channel = FreshChannel();
  std::vector<std::unique_ptr<Probe>> probes;
  for (int i = 0; i < 4; ++i) probes.push_back(std::make_unique<Probe>(channel, "hello"));
  int running = 0, handedOver = 0;
  for (auto& probe : probes) {
    const QString line = probe->Line();
    running += line == "running";
    handedOver += line == "handed-over";
  }
  EXPECT_EQ(running, 1);
  EXPECT_EQ(handedOver, 3);
}

TEST(SingleInstance, ChannelNameIsPerUser) {
  EXPECT_TRUE(platform::InstanceChannelName().startsWith("ZOLVOF100Vardenoske-"));
  EXPECT_GT(platform::InstanceChannelName().size(), QString("ZOLVOF100Vardenoske-").size());
}
