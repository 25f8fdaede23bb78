// The play controller on the real song player: the decoder library on SDL's
// dummy driver and GStreamer's fakesink (both paced like a device), short
// songs made by testenc and demolist at test time. Also start-up without the
// decoder library.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "app_fixture.h"
#include "command_ids.h"
#include "main_wndw.h"
#include "messages.h"
#include "orfeola_player.h"
#include "play_fakes.h"
#include "settings.h"
#include "window_adapters.h"
#include "window_messages.h"

namespace {

// The song player's parent: hands its reports to the controller, as the
// main window does.
class PlayerHost : public QWidget {
 public:
  bool event(QEvent* e) override {
    if (const platform::WindowMessageEvent* m = platform::AsWindowMessage(e)) {
      if (m->message() == platform::WM_SONGENDED) {
        ++ends;
        controller->SongEnded();
      } else if (m->message() == platform::WM_SHOWERROR) {
        errors.push_back(QString::fromLocal8Bit(reinterpret_cast<const char*>(m->wParam())));
        controller->ShowError(errors.back());
      }
      return true;
    }
    return QWidget::event(e);
  }
  PlayController* controller = nullptr;
  int ends = 0;
  std::vector<QString> errors;
};

// Remembers every ticker text.
class TitleView : public FakeView {
 public:
  void SetTickerText(const QString& text) override {
    FakeView::SetTickerText(text);
    if (titles.empty() || titles.back() != text) titles.push_back(text);
  }
  std::vector<QString> titles;
};

bool RunProgram(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

QByteArray Contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class RealPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("SDL_AUDIODRIVER", "dummy");
    qputenv("ORFEOLA_AUDIO_SINK", "fakesink sync=true");
    ASSERT_TRUE(dir.isValid());
    mp2 = dir.filePath("sine.mp2");
    ASSERT_TRUE(RunProgram(ORFEOLA_BIN_DIR "/testenc",
                           {"--layer", "2", "--rate", "44100", "--channels", "2", "--bitrate",
                            "128", "--sine", "440", "--seconds", "1", mp2}));
    ASSERT_TRUE(RunProgram(ORFEOLA_BIN_DIR "/demolist", {"--short", dir.path(), mp2}));
    songs.Add("Sine", mp2.toStdString());
    songs.Add("Plucked", dir.filePath("demo.wav").toStdString());
    songs.Add("Piano", dir.filePath("demo.mid").toStdString());
    player = std::make_unique<OrfeolaPlayer>(&host, ORFEOLA_BIN_DIR "/libsonidec.so");
    port = std::make_unique<OrfeolaSongPlayer>(*player);
    controller = std::make_unique<PlayController>(*port, songs, view, dialogs, "ZOLV Orfeola");
    host.controller = controller.get();
  }
  void TearDown() override {
    controller.reset();
    player.reset();
  }
  // Runs the event loop with timer 5 until done() holds or ms pass.
  void RunUntil(const std::function<bool()>& done, int ms) {
    QEventLoop loop;
    QTimer tick, limit;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      controller->PositionTick();
      if (done()) loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start(MainWndw::kPositionTimerMs);
    limit.start(ms);
    loop.exec();
  }

  QTemporaryDir dir;
  QString mp2;
  PlayerHost host;
  FakeSongs songs;
  TitleView view;
  FakeDialogs dialogs;
  std::unique_ptr<OrfeolaPlayer> player;
  std::unique_ptr<OrfeolaSongPlayer> port;
  std::unique_ptr<PlayController> controller;
};

TEST_F(RealPlayTest, ThreeSongsOfDifferentKindsPlayInOrderAndStop) {
  controller->SongsListFileName = "/lists/short.ofl";
  controller->Command(cmd::Play);
  int32_t latest = 0;
  RunUntil(
      [&] {
        latest = std::max(latest, view.time);
        return host.ends == 3 && !controller->SongActive();
      },
      30000);
  RunUntil([] { return false; }, 800);  // nothing more comes
  EXPECT_EQ(host.ends, 3);
  EXPECT_TRUE(host.errors.empty()) << host.errors.front();
  EXPECT_FALSE(controller->SongActive());
  EXPECT_EQ(controller->CurrentIndex, 0);
  EXPECT_EQ(view.titles, (std::vector<QString>{"Sine", "Plucked", "Piano", "short"}));
  EXPECT_EQ(view.caption, "short - ZOLV Orfeola");
  EXPECT_GT(latest, 300);  // the time display followed the position
}

TEST_F(RealPlayTest, AConvertedWaveEqualsSonidecConvert) {
  const QString reference = dir.filePath("reference.wav"), target = dir.filePath("out.wav");
  ASSERT_TRUE(RunProgram(ORFEOLA_BIN_DIR "/sonidec", {"convert", mp2, reference}));
  songs.selected = 0;
  dialogs.answer = target;
  controller->Command(cmd::OutputWaveFile);
  EXPECT_TRUE(controller->Converting());
  RunUntil([&] { return !controller->Converting(); }, 20000);
  EXPECT_TRUE(host.errors.empty()) << host.errors.front();
  EXPECT_EQ(host.ends, 1);
  EXPECT_FALSE(controller->SongActive());  // no next song after a conversion
  const QByteArray wave = Contents(target);
  EXPECT_GT(wave.size(), 44);
  EXPECT_TRUE(wave == Contents(reference))
      << wave.size() << " bytes against " << Contents(reference).size();
  EXPECT_TRUE(view.LastBanner().contains("converted successfully"));
}

TEST_F(RealPlayTest, ConvertingOntoTheSongItselfLeavesItUnchanged) {
  const QByteArray before = Contents(mp2);
  songs.selected = 0;
  dialogs.answer = mp2;
  EXPECT_THROW(controller->Command(cmd::OutputWaveFile), AppError);
  EXPECT_FALSE(controller->SongActive());
  EXPECT_EQ(Contents(mp2), before);
}

// Start-up binds the decoder library: without it, or with one that lacks an
// export, building the window fails with the binding's text.
TEST(StartupLibraryTest, AMissingOrIncompleteLibraryEndsStartup) {
  ResetSettingsFolder();
  ofSettings settings(9);
  for (const auto& [library, text] : {std::pair{"MISSING.DLL", "Unable to load module MISSING.DLL"},
                                      std::pair{FAKE_SONIDEC_NO_SEEK, "Invalid MPEG Library!"}}) {
    try {
      MainWndw window(nullptr, "ZOLV Orfeola", BuiltResources(), settings, false, QString(),
                      library);
      ADD_FAILURE() << "the window was built with " << library;
    } catch (const AppError& error) {
      EXPECT_STREQ(error.Message(), text);
    }
  }
}

}  // namespace
