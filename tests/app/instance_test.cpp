#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <initializer_list>
#include <vector>

#include "instance.h"

namespace {

// A probe process (see instance_probe.cpp) on a channel of its own.
class Probe {
 public:
  Probe(const QString& channel, const QString& text, int handlingMs = 0,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const QString& activationToken = {}) {
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setProcessEnvironment(environment);
    process.start(INSTANCE_PROBE, {channel, text, QString::number(handlingMs), activationToken});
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

TEST(SingleInstance, TheActivationTokenTravelsWithTheText) {
  const QString channel = FreshChannel();
  Probe first(channel, "");
  ASSERT_EQ(first.Line(), "running");
  Probe second(channel, "/music/b.mp3", 0, QProcessEnvironment::systemEnvironment(),
               "token-1234_abc");
  EXPECT_EQ(second.Finish(), 0);
  EXPECT_EQ(first.Line(), "got:/music/b.mp3 token:token-1234_abc");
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

// Sets environment variables for the life of the object; an empty value
// unsets one.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::initializer_list<std::pair<const char*, QString>> values) {
    for (const auto& [name, value] : values) {
      saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
      if (value.isEmpty())
        qunsetenv(name);
      else
        qputenv(name, value.toLocal8Bit());
    }
  }
  ~ScopedEnvironment() {
    for (const Saved& s : saved_) {
      if (s.set)
        qputenv(s.name, s.value);
      else
        qunsetenv(s.name);
    }
  }

 private:
  struct Saved {
    const char* name;
    bool set;
    QByteArray value;
  };
  std::vector<Saved> saved_;
};

TEST(SingleInstance, ChannelIsNamedFromTheDisplay) {
  const struct {
    const char* wayland;
    const char* x;
    const char* name;
  } cases[] = {
      {"wayland-0", ":0", "wl-wayland-0"},
      {"/run/user/1000/wayland-1", "", "wl-_run_user_1000_wayland-1"},
      {"", ":0", "x-:0"},
      {"", ":0.1", "x-:0"},  // the screen number does not count
      {"", "localhost:10.0", "x-localhost:10"},
      {"", "host/unix:3", "x-host_unix:3"},
      {"", "", "none"},
  };
  for (const auto& c : cases) {
    ScopedEnvironment env{{"WAYLAND_DISPLAY", c.wayland}, {"DISPLAY", c.x}};
    EXPECT_EQ(platform::InstanceDisplayName(), c.name) << c.wayland << " " << c.x;
  }
  const QTemporaryDir runtime;
  ScopedEnvironment env{
      {"XDG_RUNTIME_DIR", runtime.path()}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":7"}};
  EXPECT_EQ(platform::InstanceChannelName(), runtime.filePath("ZOLVOF100Vardenoske-x-:7"));
}

TEST(SingleInstance, WithoutARuntimeFolderAPrivateFolderInTheTemporaryFolderServes) {
  const QTemporaryDir temp;
  ScopedEnvironment env{{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", temp.path()}};
  const QString own = temp.filePath(QStringLiteral("orfeola-%1").arg(getuid()));
  EXPECT_EQ(platform::InstanceRuntimeFolder(), own);
  EXPECT_EQ(QFileInfo(own).permissions().toInt() & 0x0077, 0) << "others can enter it";

  // One that others could enter is narrowed; a link in its place is refused,
  // as someone else may have put it there.
  ASSERT_EQ(chmod(QFile::encodeName(own).constData(), 0755), 0);
  EXPECT_EQ(platform::InstanceRuntimeFolder(), own);
  EXPECT_EQ(QFileInfo(own).permissions().toInt() & 0x0077, 0);
  ASSERT_TRUE(QDir(own).removeRecursively());
  ASSERT_TRUE(QFile::link(temp.path(), own));
  EXPECT_EQ(platform::InstanceRuntimeFolder(), "");
  EXPECT_EQ(platform::InstanceChannelName(), "");
  platform::SingleInstance none(platform::InstanceChannelName());
  EXPECT_EQ(none.ClaimOrHandOver(""), platform::SingleInstance::Claim::Failed);
}

TEST(SingleInstance, CopiesOnOtherDisplaysOrSessionsRunOnTheirOwn) {
  const QTemporaryDir session1, session2;
  const auto environment = [](const QString& runtime, const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.remove("WAYLAND_DISPLAY");
    env.insert("DISPLAY", display);
    return env;
  };
  Probe first("-", "", 0, environment(session1.path(), ":1"));
  ASSERT_EQ(first.Line(), "running");
  Probe otherDisplay("-", "", 0, environment(session1.path(), ":2"));
  EXPECT_EQ(otherDisplay.Line(), "running");
  Probe otherSession("-", "", 0, environment(session2.path(), ":1"));
  EXPECT_EQ(otherSession.Line(), "running");
  Probe sameDisplay("-", "song.mp3", 0, environment(session1.path(), ":1.0"));
  EXPECT_EQ(sameDisplay.Line(), "handed-over");
  EXPECT_EQ(first.Line(), "got:song.mp3");
}
