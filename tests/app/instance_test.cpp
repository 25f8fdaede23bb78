#include <gtest/gtest.h>

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <cstring>
#include <functional>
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

TEST(SingleInstance, ARuntimeFolderThatIsNotTheUsersOwnAndPrivateIsNotUsed) {
  const QTemporaryDir temp;
  const QString own = temp.filePath(QStringLiteral("orfeola-%1").arg(getuid()));
  const struct {
    mode_t mode;
    bool otherOwner;
    bool used;
  } cases[] = {
      {0700, false, true},
      {0755, false, false},  // others may look in
      {0777, false, false},  // others may write: a stranger's listener could wait there
      {0700, true, false},   // another user's folder
  };
  for (const auto& c : cases) {
    const QTemporaryDir runtime;
    const QByteArray path = QFile::encodeName(runtime.path());
    ASSERT_EQ(chmod(path.constData(), c.mode), 0);
    if (c.otherOwner && (getuid() != 0 || chown(path.constData(), 65534, 65534) != 0)) {
      std::printf("skipped the other owner's folder: this test cannot give a folder away\n");
      continue;
    }
    ScopedEnvironment env{{"XDG_RUNTIME_DIR", runtime.path()}, {"TMPDIR", temp.path()}};
    EXPECT_EQ(platform::InstanceRuntimeFolder(), c.used ? runtime.path() : own)
        << std::oct << c.mode << " other owner " << c.otherOwner;
    // The folder is not changed: it is not this program's to narrow.
    struct stat info {};
    ASSERT_EQ(stat(path.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.mode);
  }
}

namespace {

// A connected client socket to path, or -1.
int ConnectRaw(const QByteArray& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the other end of fd has hung up within ms.
bool HungUp(int fd, int ms) {
  pollfd entry{fd, POLLIN, 0};
  if (poll(&entry, 1, ms) <= 0) return false;
  char c;
  return recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

}  // namespace

TEST(SingleInstance, PeersThatSendNothingAreBoundedAndDropped) {
  const QString channel = FreshChannel();
  Probe first(channel, "");
  ASSERT_EQ(first.Line(), "running");
  const QByteArray path = QFile::encodeName(QDir(QDir::tempPath()).filePath(channel));
  std::vector<int> idle;
  for (int i = 0; i < 30; ++i) {
    const int fd = ConnectRaw(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, "\0\0", 2, MSG_NOSIGNAL), 2);  // half of a length, then silence
    idle.push_back(fd);
  }
  QThread::msleep(500);
  int dropped = 0;
  for (int fd : idle) dropped += HungUp(fd, 0);
  EXPECT_GE(dropped, 30 - 8) << "more than a few idle peers may wait";

  // A real second copy is still served at once.
  QElapsedTimer timer;
  timer.start();
  Probe second(channel, "song.mp3");
  EXPECT_EQ(second.Line(), "handed-over");
  EXPECT_LT(timer.elapsed(), 1500);
  EXPECT_EQ(first.Line(), "got:song.mp3");

  // The rest are hung up on within a couple of seconds.
  for (int fd : idle) {
    EXPECT_TRUE(HungUp(fd, 4000) || HungUp(fd, 0));
    close(fd);
  }
}

// The running copy is told when its socket file goes (removed, or moved
// away) and makes it again at once, with no timer polling for it.
TEST(SingleInstance, TheChannelIsMadeAgainWhenItsSocketIsRemoved) {
  const QString channel = FreshChannel();
  Probe first(channel, "");
  ASSERT_EQ(first.Line(), "running");
  const QByteArray path = QFile::encodeName(QDir(QDir::tempPath()).filePath(channel));
  const QByteArray aside = path + ".aside";
  const std::function<int()> removals[] = {
      [&] { return unlink(path.constData()); },
      [&] { return rename(path.constData(), aside.constData()); },
  };
  int round = 0;
  for (const auto& remove : removals) {
    ++round;
    ASSERT_EQ(remove(), 0);
    QElapsedTimer timer;
    timer.start();
    struct stat info {};
    while (lstat(path.constData(), &info) != 0 && timer.elapsed() < 6000) QThread::msleep(5);
    ASSERT_TRUE(S_ISSOCK(info.st_mode)) << "the socket file was not made again, way " << round;
    EXPECT_LT(timer.elapsed(), 1000) << "the socket file was made again late, way " << round;
    const QString song = QStringLiteral("again%1.mp3").arg(round);
    Probe second(channel, song);
    EXPECT_EQ(second.Line(), "handed-over");
    EXPECT_EQ(first.Line(), "got:" + song);
  }
  unlink(aside.constData());
}

// A user made for the test and removed after it.
class OtherUser {
 public:
  OtherUser() {
    name_ = QStringLiteral("orfeola-peer-%1").arg(getpid());
    if (getuid() != 0) return;
    if (QProcess::execute("useradd", {"-r", "-M", "-s", "/usr/sbin/nologin", name_}) != 0) return;
    if (const passwd* entry = getpwnam(name_.toLocal8Bit().constData())) uid_ = entry->pw_uid;
  }
  ~OtherUser() {
    if (uid_ >= 0) QProcess::execute("userdel", {name_});
  }
  long Uid() const { return uid_; }

 private:
  QString name_;
  long uid_ = -1;
};

TEST(SingleInstance, AnotherUsersListenerIsHandedNothing) {
  const OtherUser other;
  if (other.Uid() < 0) GTEST_SKIP() << "no other user could be made (useradd needs root)";
  const QTemporaryDir folder;
  const QByteArray path = QFile::encodeName(folder.filePath("channel"));
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The stranger: its socket takes the channel's name, and it listens as
    // the other user, counting what it is sent.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) _exit(1);
    chmod(path.constData(), 0777);
    const auto uid = static_cast<uid_t>(other.Uid());
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(uid, uid, uid) != 0) _exit(1);
    if (listen(fd, 4) != 0) _exit(1);
    if (write(report[1], "L", 1) != 1) _exit(1);
    long received = 0;
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 5000) > 0) {
      const int peer = accept(fd, nullptr, nullptr);
      char buffer[256];
      pollfd data{peer, POLLIN, 0};
      while (poll(&data, 1, 1000) > 0) {
        const ssize_t n = read(peer, buffer, sizeof buffer);
        if (n <= 0) break;
        received += n;
      }
    }
    const char answer = received == 0 ? '0' : 'R';
    if (write(report[1], &answer, 1) != 1) _exit(1);
    _exit(0);
  }
  close(report[1]);
  char ready = 0;
  ASSERT_EQ(read(report[0], &ready, 1), 1);
  ASSERT_EQ(ready, 'L');

  platform::SingleInstance instance(folder.filePath("channel"));
  EXPECT_EQ(instance.ClaimOrHandOver("/home/user/private list.ofl", 3000),
            platform::SingleInstance::Claim::Running);
  char received = 0;
  EXPECT_EQ(read(report[0], &received, 1), 1);
  EXPECT_EQ(received, '0') << "the other user's listener was sent the command line";
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
}
