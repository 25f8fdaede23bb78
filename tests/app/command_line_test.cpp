// The program's answers to --help and --version: printed to the terminal,
// exit status 0, no window, and no display needed for them.
#include <gtest/gtest.h>

#include <QProcess>

#include "app_fixture.h"

namespace {

struct ProgramRun {
  int status = -1;
  QString out, err;
};

ProgramRun Orfeola(const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With no display at all, a program that opened a window would fail.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  process.setProcessEnvironment(env);
  process.start(ORFEOLA_BIN_DIR "/orfeola", arguments);
  ProgramRun run;
  if (!process.waitForFinished(20000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  if (process.exitStatus() == QProcess::NormalExit) run.status = process.exitCode();
  run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
  run.err = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

}  // namespace

TEST(CommandLine, HelpAndVersionAnswerWithoutAWindow) {
  const ProgramRun version = Orfeola({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "ZOLV Orfeola 2.00\n");

  const ProgramRun help = Orfeola({"--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_TRUE(help.out.startsWith("Usage: orfeola [VERB...] [FILE...]\n")) << help.out;
  for (const char* word : {"--help", "--version", "/STARTUP", "FILE", "--play-pause", "--play",
                           "--pause", "--stop", "--next", "--previous"})
    EXPECT_TRUE(help.out.contains(word)) << word;
  EXPECT_EQ(help.err, "");
}

TEST(CommandLine, OtherArgumentsAreFilesAndNeedADisplay) {
  // "--help" among other words is a file name as any other text; without a
  // display the program cannot start, and says so.
  const ProgramRun run = Orfeola({"--help", "me.mp3"});
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.out, "");
}
