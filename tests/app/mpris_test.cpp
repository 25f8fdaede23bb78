// The desktop media controls (MPRIS) on a private D-Bus daemon, against a
// fake player.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <functional>

#include "app_error.h"
#include "app_fixture.h"
#include "command_ids.h"
#include "mpris.h"

namespace {

// A player with the play state of the play sequencing, reduced to what the
// media controls see.
class FakeControls final : public MediaPlayerControls {
 public:
  bool SongActive() const override { return active; }
  bool SongPaused() const override { return paused; }
  bool IsEnabled(int id) const override {
    if (id == cmd::Play) return (!active && rows > 0) || paused;
    return active;
  }
  void Command(int id) override {
    commands.push_back(id);
    if (failWith) throw AppError(failWith);
    switch (id) {
      case cmd::Play:
        if (paused)
          paused = false;
        else if (!active)
          active = true, position = 0;
        break;
      case cmd::Pause:
        paused = !paused;
        break;
      case cmd::Stop:
        active = paused = false;
        break;
      case cmd::NextSong:
      case cmd::PreviousSong:
        song.title = id == cmd::NextSong ? "Next" : "Previous";
        song.fileName = "/music/" + song.title + ".mp3";
        paused = false;
        position = 0;
        break;
      default:
        break;
    }
  }
  Song CurrentSong() const override { return song; }
  int64_t PositionMs() override { return position; }
  bool Seekable() override { return seekable; }
  void SeekTo(int64_t ms) override {
    seeks.push_back(ms);
    position = ms;
  }
  void Raise() override { ++raised; }
  void Quit() override { ++quit; }
  void OpenFile(const QString& path) override { opened = path; }
  void ReportError(const QString& text) override { errors.push_back(text); }
  bool RepeatList() const override { return repeat; }
  void SetRepeatList(bool on) override { repeat = on; }
  int PlayOrder() const override { return order; }
  void SetPlayOrder(int value) override { order = value; }
  int Volume() const override { return volume; }
  void SetVolume(int percent) override { volume = percent; }

  bool active = false, paused = false, seekable = true, repeat = true;
  int order = 0;
  int rows = 3;
  int volume = 100;
  int64_t position = 0;
  Song song{"Morning", "/music/morning song.mp3", 200000};
  const char* failWith = nullptr;
  std::vector<int> commands;
  std::vector<int64_t> seeks;
  std::vector<QString> errors;
  int raised = 0, quit = 0;
  QString opened;
};

// A private session bus for the test process.
class PrivateBus {
 public:
  PrivateBus() {
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return;
    address_ = QString::fromLocal8Bit(daemon_.readLine()).trimmed();
  }
  ~PrivateBus() {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  bool Running() const { return !address_.isEmpty(); }
  QDBusConnection Connect(const QString& name) {
    names_.push_back(name);
    return QDBusConnection::connectToBus(address_, name);
  }

 private:
  QProcess daemon_;
  QString address_;
  std::vector<QString> names_;
};

// Collects the PropertiesChanged and Seeked signals of the player.
class SignalLog : public QObject {
  Q_OBJECT

 public:
  std::vector<QVariantMap> changed;
  std::vector<qlonglong> seeked;

 public slots:
  void PropertiesChanged(const QString& interface, const QVariantMap& properties,
                         const QStringList&) {
    if (interface == "org.mpris.MediaPlayer2.Player") changed.push_back(properties);
  }
  void Seeked(qlonglong position) { seeked.push_back(position); }
};

class MprisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus.Running()) GTEST_SKIP() << "dbus-daemon is not installed";
    server = bus.Connect("mpris-server");
    client = bus.Connect("mpris-client");
    mpris = std::make_unique<Mpris>(controls, server);
    ASSERT_TRUE(mpris->Registered());
    client.connect(Mpris::kServiceName, Mpris::kObjectPath, "org.freedesktop.DBus.Properties",
                   "PropertiesChanged", &log,
                   SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
    client.connect(Mpris::kServiceName, Mpris::kObjectPath, "org.mpris.MediaPlayer2.Player",
                   "Seeked", &log, SLOT(Seeked(qlonglong)));
  }
  // Calls a method as a media key or playerctl would.
  QDBusMessage Call(const QString& method, const QVariantList& arguments = {},
                    const char* interface = "org.mpris.MediaPlayer2.Player") {
    QDBusMessage message =
        QDBusMessage::createMethodCall(Mpris::kServiceName, Mpris::kObjectPath, interface, method);
    message.setArguments(arguments);
    return client.call(message, QDBus::BlockWithGui, 5000);
  }
  QVariant Get(const QString& property) {
    const QDBusMessage reply =
        Call("Get", {"org.mpris.MediaPlayer2.Player", property}, "org.freedesktop.DBus.Properties");
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant();
  }
  QVariantMap Metadata() {
    QVariantMap map;
    Get("Metadata").value<QDBusArgument>() >> map;
    return map;
  }
  bool Set(const QString& property, const QVariant& value) {
    const QDBusMessage reply =
        Call("Set",
             {"org.mpris.MediaPlayer2.Player", property, QVariant::fromValue(QDBusVariant(value))},
             "org.freedesktop.DBus.Properties");
    return reply.type() == QDBusMessage::ReplyMessage;
  }
  // Runs the event loop until done() holds, for at most 5 s.
  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

  PrivateBus bus;
  QDBusConnection server{QString()}, client{QString()};
  FakeControls controls;
  std::unique_ptr<Mpris> mpris;
  SignalLog log;
};

}  // namespace

TEST_F(MprisTest, MethodsHaveMprisMeanings) {
  const struct {
    const char* method;
    bool active, paused;  // before
    std::vector<int> commands;
    bool activeAfter, pausedAfter;
  } cases[] = {
      {"Play", false, false, {cmd::Play}, true, false},
      {"Play", true, false, {}, true, false},  // goes on; no "still playing" banner
      {"Play", true, true, {cmd::Play}, true, false},
      {"Pause", true, false, {cmd::Pause}, true, true},
      {"Pause", true, true, {}, true, true},  // never resumes
      {"Pause", false, false, {}, false, false},
      {"PlayPause", true, false, {cmd::Pause}, true, true},
      {"PlayPause", true, true, {cmd::Pause}, true, false},
      {"PlayPause", false, false, {cmd::Play}, true, false},
      {"Stop", true, true, {cmd::Stop}, false, false},
      {"Stop", false, false, {}, false, false},
      {"Next", true, false, {cmd::NextSong}, true, false},
      {"Next", false, false, {}, false, false},
      {"Previous", true, true, {cmd::PreviousSong}, true, false},
  };
  for (const auto& c : cases) {
    controls.active = c.active;
    controls.paused = c.paused;
    controls.commands.clear();
    const QDBusMessage reply = Call(c.method);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << c.method << " " << reply.errorMessage();
    EXPECT_EQ(controls.commands, c.commands) << c.method << " " << c.active << c.paused;
    EXPECT_EQ(controls.active, c.activeAfter) << c.method;
    EXPECT_EQ(controls.paused, c.pausedAfter) << c.method;
  }
  // Play with an empty list does nothing.
  controls.active = controls.paused = false;
  controls.rows = 0;
  controls.commands.clear();
  Call("Play");
  EXPECT_TRUE(controls.commands.empty());

  Call("Raise", {}, "org.mpris.MediaPlayer2");
  Call("Quit", {}, "org.mpris.MediaPlayer2");
  EXPECT_EQ(controls.raised, 1);
  EXPECT_EQ(controls.quit, 1);
  Call("OpenUri", {"file:///music/a%20song.mp3"});
  EXPECT_EQ(controls.opened, "/music/a song.mp3");
}

TEST_F(MprisTest, PropertiesDescribeTheSongBeingPlayed) {
  EXPECT_EQ(Get("PlaybackStatus").toString(), "Stopped");
  EXPECT_TRUE(Get("CanPlay").toBool());
  EXPECT_FALSE(Get("CanPause").toBool());
  EXPECT_FALSE(Get("CanGoNext").toBool());
  EXPECT_FALSE(Get("CanSeek").toBool());
  EXPECT_EQ(Metadata().value("mpris:trackid").value<QDBusObjectPath>().path(),
            "/org/mpris/MediaPlayer2/TrackList/NoTrack");
  EXPECT_FALSE(Metadata().contains("xesam:title"));

  Call("Play");
  mpris->Refresh();
  controls.position = 4321;
  EXPECT_EQ(Get("PlaybackStatus").toString(), "Playing");
  EXPECT_EQ(Get("Position").toLongLong(), 4321000);
  for (const char* can : {"CanPlay", "CanPause", "CanGoNext", "CanGoPrevious", "CanSeek"})
    EXPECT_TRUE(Get(can).toBool()) << can;
  const QVariantMap metadata = Metadata();
  EXPECT_EQ(metadata.value("xesam:title").toString(), "Morning");
  EXPECT_EQ(metadata.value("mpris:length").toLongLong(), 200000000);
  EXPECT_EQ(metadata.value("xesam:url").toString(), "file:///music/morning%20song.mp3");
  const QString track = metadata.value("mpris:trackid").value<QDBusObjectPath>().path();
  EXPECT_TRUE(track.startsWith(Mpris::kTrackPathPrefix)) << track;

  Call("Next");
  mpris->Refresh();
  EXPECT_EQ(Metadata().value("xesam:title").toString(), "Next");
  EXPECT_NE(Metadata().value("mpris:trackid").value<QDBusObjectPath>().path(), track);

  Call("Pause");
  EXPECT_EQ(Get("PlaybackStatus").toString(), "Paused");
  EXPECT_TRUE(Get("CanPlay").toBool());
  controls.seekable = false;
  EXPECT_FALSE(Get("CanSeek").toBool());
}

TEST_F(MprisTest, ChangesAreSignalled) {
  // Signals arrive in order: once the one of the play is in, a signal of the
  // refresh before it would have been too.
  mpris->Refresh();

  Call("Play");
  mpris->Refresh();
  ASSERT_TRUE(WaitFor([&] { return !log.changed.empty(); }));
  ASSERT_EQ(log.changed.size(), 1u) << "the first refresh changed nothing";
  EXPECT_EQ(log.changed[0].value("PlaybackStatus").toString(), "Playing");
  EXPECT_TRUE(log.changed[0].contains("Metadata"));
  EXPECT_TRUE(log.changed[0].value("CanPause").toBool());

  Call("Pause");
  mpris->Refresh();
  ASSERT_TRUE(WaitFor([&] { return log.changed.size() >= 2; }));
  EXPECT_EQ(log.changed[1].value("PlaybackStatus").toString(), "Paused");
  EXPECT_FALSE(log.changed[1].contains("Metadata")) << "the same song";

  Call("Stop");
  mpris->Refresh();
  ASSERT_TRUE(WaitFor([&] { return log.changed.size() >= 3; }));
  ASSERT_EQ(log.changed.size(), 3u);
  EXPECT_EQ(log.changed[2].value("PlaybackStatus").toString(), "Stopped");
  EXPECT_FALSE(log.changed[2].value("CanGoNext").toBool());
}

TEST_F(MprisTest, SeekAndSetPositionMoveTheSongAndSaySo) {
  Call("Play");
  mpris->Refresh();
  controls.position = 10000;
  Call("Seek", {qlonglong(5000000)});    // 5 s on
  Call("Seek", {qlonglong(-60000000)});  // before the start: the start
  const QString track = Metadata().value("mpris:trackid").value<QDBusObjectPath>().path();
  Call("SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(42000000)});
  // Another song's id, a place outside the song: ignored.
  Call("SetPosition",
       {QVariant::fromValue(QDBusObjectPath(QString(Mpris::kTrackPathPrefix) + "999")),
        qlonglong(1000000)});
  Call("SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(300000000)});
  EXPECT_EQ(controls.seeks, (std::vector<int64_t>{15000, 0, 42000}));
  EXPECT_TRUE(WaitFor([&] { return log.seeked.size() >= 3; }));
  EXPECT_EQ(log.seeked, (std::vector<qlonglong>{15000000, 0, 42000000}));
  EXPECT_EQ(Get("PlaybackStatus").toString(), "Playing");

  // Past the end is the next song.
  controls.commands.clear();
  Call("Seek", {qlonglong(500000000)});
  EXPECT_EQ(controls.commands, std::vector<int>{cmd::NextSong});

  controls.seekable = false;
  Call("Seek", {qlonglong(1000000)});
  EXPECT_EQ(controls.seeks.size(), 3u);
}

TEST_F(MprisTest, LoopStatusIsTheRepeatBoxAndShuffleTheRandomOrders) {
  EXPECT_EQ(Get("LoopStatus").toString(), "Playlist");
  EXPECT_FALSE(Get("Shuffle").toBool());
  const struct {
    const char* property;
    QVariant value;
    bool repeatAfter;
    int orderAfter;
  } sets[] = {
      {"LoopStatus", "None", false, 0},    {"LoopStatus", "Track", false, 0},  // not offered
      {"LoopStatus", "Playlist", true, 0}, {"Shuffle", true, true, 2},         // random pick
      {"Shuffle", false, true, 0},         {"LoopStatus", "Sometimes", true, 0},
  };
  for (const auto& c : sets) {
    EXPECT_TRUE(Set(c.property, c.value)) << c.property;
    EXPECT_EQ(controls.repeat, c.repeatAfter)
        << c.property << " " << c.value.toString().toStdString();
    EXPECT_EQ(controls.order, c.orderAfter)
        << c.property << " " << c.value.toString().toStdString();
  }
  // Both random orders read as shuffled; true there keeps the order.
  controls.order = 1;
  EXPECT_TRUE(Get("Shuffle").toBool());
  EXPECT_TRUE(Set("Shuffle", true));
  EXPECT_EQ(controls.order, 1);

  // A change made in the window is signalled.
  controls.repeat = false;
  controls.order = 1;
  mpris->Refresh();
  ASSERT_TRUE(
      WaitFor([&] { return !log.changed.empty() && log.changed.back().contains("LoopStatus"); }));
  EXPECT_EQ(log.changed.back().value("LoopStatus").toString(), "None");
  EXPECT_EQ(log.changed.back().value("Shuffle"), QVariant(true));
}

TEST_F(MprisTest, MetadataComesFromTheSongsTagsOnceItPlays) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  mpris->ArtFolder = dir.filePath("art");
  QImage cover(8, 8, QImage::Format_RGB32);
  cover.fill(QColor(200, 30, 40));
  const QString coverPath = dir.filePath("cover.png");
  ASSERT_TRUE(cover.save(coverPath));
  QFile coverFile(coverPath);
  ASSERT_TRUE(coverFile.open(QIODevice::ReadOnly));
  const QByteArray coverBytes = coverFile.readAll();
  // An MP3 with an ID3v2 tag and a FLAC with Vorbis comments, each with the
  // picture.
  const QString wav = dir.filePath("tone.wav"), mp3 = dir.filePath("tagged.mp3"),
                flac = dir.filePath("tagged.flac");
  const auto run = [](const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitCode() == 0;
  };
  if (!run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1", "sine", "440"}) ||
      !run("lame", {"--silent", "--ta", "The Artist", "--tl", "The Album", "--tn", "3", "--tg",
                    "Jazz", "--ti", coverPath, wav, mp3}) ||
      !run("ffmpeg", {"-nostdin",
                      "-y",
                      "-i",
                      wav,
                      "-i",
                      coverPath,
                      "-map",
                      "0",
                      "-map",
                      "1",
                      "-c:v",
                      "copy",
                      "-disposition:v",
                      "attached_pic",
                      "-metadata",
                      "artist=The Artist",
                      "-metadata",
                      "album=The Album",
                      "-metadata",
                      "track=3",
                      "-metadata",
                      "genre=Jazz",
                      flac}))
    GTEST_SKIP() << "sox, lame or ffmpeg could not make the tagged songs";

  for (const QString& file : {mp3, flac}) {
    SCOPED_TRACE(file.toStdString());
    controls.active = false;
    mpris->Refresh();
    controls.song = {"tagged", file, 1000};
    Call("Play");
    mpris->Refresh();
    // The title is there at once; the tags follow from the worker.
    EXPECT_EQ(Metadata().value("xesam:title").toString(), "tagged");
    mpris->WaitForTags();
    ASSERT_TRUE(WaitFor([&] { return Metadata().contains("xesam:artist"); }));
    const QVariantMap metadata = Metadata();
    EXPECT_EQ(metadata.value("xesam:title").toString(), "tagged") << "the list's title";
    EXPECT_EQ(metadata.value("xesam:artist").toStringList(), QStringList{"The Artist"});
    EXPECT_EQ(metadata.value("xesam:album").toString(), "The Album");
    EXPECT_EQ(metadata.value("xesam:trackNumber").toInt(), 3);
    EXPECT_EQ(metadata.value("xesam:genre").toStringList(), QStringList{"Jazz"});
    const QUrl art(metadata.value("mpris:artUrl").toString());
    ASSERT_TRUE(art.isLocalFile()) << art.toString().toStdString();
    EXPECT_TRUE(art.toLocalFile().startsWith(mpris->ArtFolder));
    QFile written(art.toLocalFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), coverBytes);
    Call("Stop");
  }
  // The same picture twice is one file.
  EXPECT_EQ(QDir(mpris->ArtFolder).entryList(QDir::Files).size(), 1);
}

TEST_F(MprisTest, VolumeReadsAndSetsThePlayersVolume) {
  controls.volume = 85;
  EXPECT_DOUBLE_EQ(Get("Volume").toDouble(), 0.85);
  // Louder than full is full, below silence is silence.
  for (const auto& [written, percent] :
       {std::pair{0.4, 40}, std::pair{1.7, 100}, std::pair{-0.2, 0}, std::pair{0.555, 56}}) {
    SCOPED_TRACE(written);
    const QDBusMessage reply = Call(
        "Set",
        {"org.mpris.MediaPlayer2.Player", "Volume", QVariant::fromValue(QDBusVariant(written))},
        "org.freedesktop.DBus.Properties");
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(controls.volume, percent);
  }
  // A change made in the window (the wheel) is signalled.
  controls.volume = 30;
  mpris->Refresh();
  ASSERT_TRUE(
      WaitFor([&] { return !log.changed.empty() && log.changed.back().contains("Volume"); }));
  EXPECT_DOUBLE_EQ(log.changed.back().value("Volume").toDouble(), 0.3);
}

TEST_F(MprisTest, AFailingCommandIsReportedNotThrown) {
  controls.failWith = "Error in playing the song, Morning.\nThe file is missing.";
  const QDBusMessage reply = Call("Play");
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
  ASSERT_EQ(controls.errors.size(), 1u);
  EXPECT_EQ(controls.errors[0], controls.failWith);
}

TEST_F(MprisTest, ASecondPlayerOnTheBusTakesAnInstanceName) {
  FakeControls other;
  Mpris second(other, bus.Connect("mpris-second"));
  ASSERT_TRUE(second.Registered());
  EXPECT_EQ(second.ServiceName(), QString(Mpris::kServiceName) + ".instance" +
                                      QString::number(QCoreApplication::applicationPid()));
}

TEST(Mpris, WithoutASessionBusNothingIsOffered) {
  FakeControls controls;
  Mpris mpris(controls, QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "none"));
  EXPECT_FALSE(mpris.Registered());
  mpris.Refresh();  // harmless
  QDBusConnection::disconnectFromBus("none");
}

TEST(Mpris, MediaKeysOnTheWindowHaveTheSameMeanings) {
  FakeControls controls;
  Mpris mpris(controls, QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "keys"));
  QWidget window;
  mpris.AddMediaKeys(&window);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const struct {
    Qt::Key key;
    std::vector<int> commands;
  } cases[] = {
      {Qt::Key_MediaPlay, {cmd::Play}},
      {Qt::Key_MediaPlay, {}},  // already playing
      {Qt::Key_MediaTogglePlayPause, {cmd::Pause}},
      {Qt::Key_MediaPause, {}},  // already paused
      {Qt::Key_MediaNext, {cmd::NextSong}},
      {Qt::Key_MediaPrevious, {cmd::PreviousSong}},
      {Qt::Key_MediaStop, {cmd::Stop}},
  };
  for (const auto& c : cases) {
    controls.commands.clear();
    QTest::sendKeyEvent(QTest::Click, &window, c.key, QString(), Qt::NoModifier);
    EXPECT_EQ(controls.commands, c.commands) << c.key;
  }
  QDBusConnection::disconnectFromBus("keys");
}

#include "mpris_test.moc"
