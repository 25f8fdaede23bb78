// Starts songs of every kind through the MCI devices one after another, as
// a mixed songs list on repeat does, and prints the process's resident
// memory and open file handles as it goes:
//
//   mci_soak <seconds> <play ms> <file>...
//
// Each round opens a file, plays it for <play ms> (or to its end), and
// closes it. A line "round <n> rss_kb <kB> fds <n>" follows every ten
// rounds and a summary at the end: the first and last figures and the
// growth per hundred rounds after the first ten, which let set-up costs
// settle. Audio goes to ORFEOLA_AUDIO_SINK (for example "fakesink
// sync=true"), video to ORFEOLA_VIDEO_SINK.
#include <dirent.h>
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "mci.h"

using namespace platform;

namespace {

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

int OpenFiles() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count - 1;  // the folder's own handle
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: mci_soak <seconds> <play ms> <file>...\n", stderr);
    return 2;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const long seconds = std::atol(argv[1]);
  const int playMs = std::atoi(argv[2]);
  const std::vector<std::string> files(argv + 3, argv + argc);

  QElapsedTimer clock;
  clock.start();
  long firstKb = 0, settledKb = 0, lastKb = 0;
  int firstFds = 0, settledFds = 0, lastFds = 0, failures = 0;
  long round = 0;
  for (; clock.elapsed() < seconds * 1000; ++round) {
    const std::string& file = files[static_cast<std::size_t>(round) % files.size()];
    MCI_OPEN_PARMSA open{};
    open.lpstrElementName = file.c_str();
    if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)) != 0) {
      ++failures;
      continue;
    }
    MCI_PLAY_PARMS play{};
    mciSendCommandA(open.wDeviceID, MCI_PLAY, 0, reinterpret_cast<DWORD_PTR>(&play));
    QElapsedTimer playing;
    playing.start();
    while (playing.elapsed() < playMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(10);
    }
    mciSendCommandA(open.wDeviceID, MCI_CLOSE, 0, 0);
    QCoreApplication::processEvents();
    lastKb = ResidentKb();
    lastFds = OpenFiles();
    if (round == 0) {
      firstKb = lastKb;
      firstFds = lastFds;
    }
    if (round == 9) {
      settledKb = lastKb;
      settledFds = lastFds;
    }
    if ((round + 1) % 10 == 0) {
      std::printf("round %ld rss_kb %ld fds %d\n", round + 1, lastKb, lastFds);
      std::fflush(stdout);
    }
  }
  const double per100 = round > 10 ? (lastKb - settledKb) * 100.0 / (round - 10) : 0;
  std::printf(
      "rounds %ld seconds %ld failures %d rss_kb first %ld after10 %ld last %ld growth_kb_per_100 "
      "%.0f fds first %d after10 %d last %d\n",
      round, seconds, failures, firstKb, settledKb, lastKb, per100, firstFds, settledFds, lastFds);
  return 0;
}
