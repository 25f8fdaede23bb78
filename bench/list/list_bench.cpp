// Times the songs list commands on 3000 entries, offscreen, beyond their
// dialogs (which are scripted and answer at once):
//   add    one add command with 3000 song files chosen (each file classified)
//   save   Save As of the 3000-entry list
//   load   Open of that list, replacing the 3000 entries
//   remove Remove with every other row of the 3000 selected
// Each figure is the median of several runs, in milliseconds.
//
//   list_bench [folder]   (the song files are written there; default: a
//                          temporary folder)
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "command_ids.h"
#include "dialogs.h"
#include "list_commands.h"
#include "list_window.h"
#include "median_ms.h"
#include "settings.h"
#include "songs_list_item.h"

namespace {

constexpr int kSongs = 3000;
constexpr int kRuns = 7;

// The dialogs answer with what the bench chose.
class InstantDialogs : public Dialogs {
 public:
  QStringList OpenFiles(FileDialogData&, const FileDialogRequest&) override { return open; }
  std::optional<QString> SaveFile(FileDialogData&, const FileDialogRequest&) override {
    return save;
  }
  platform::MsgBoxAnswer Message(const std::string&, platform::MsgBoxButtons,
                                 platform::MsgBoxIcon) override {
    return answer;
  }
  void Beep() override {}
  QStringList open;
  QString save;
  platform::MsgBoxAnswer answer = platform::MsgBoxAnswer::No;
};

class QuietHost : public ListCommands::Host {
 public:
  bool SongActive() const override { return false; }
  void StopSong() override {}
  QString SongsListFileName() const override { return fileName; }
  void SetSongsListFileName(const QString& path) override { fileName = path; }
  void UpdateSongTitle(bool, bool) override {}
  void SongsReordered() override {}
  void SongsRemoved() override {}
  void ListReplaced() override {}
  void ShowBanner(const QString&) override {}
  void BringToFront() override {}
  bool EditSongProperties(SongsListItem&) override { return false; }
  bool WindowBlocked() const override { return false; }
  void KeepPainting() override { QCoreApplication::processEvents(); }
  QString fileName;
};

double MedianMs(const std::function<void()>& prepare, const std::function<void()>& action) {
  return ::MedianMs(kRuns, prepare, action);
}

// A song file as the add dialog finds them: an MPEG audio frame header and
// some kilobytes of data.
QByteArray SongBytes() {
  QByteArray bytes(16 * 1024, '\x55');
  bytes[0] = '\xFF';
  bytes[1] = '\xFB';
  bytes[2] = '\x90';
  bytes[3] = '\x64';
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication app(argc, argv);
  QTemporaryDir temporary;
  const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path());
  QDir().mkpath(folder.path());

  QStringList songs;
  const QByteArray bytes = SongBytes();
  for (int i = 0; i < kSongs; ++i) {
    const QString path = folder.filePath(QStringLiteral("Artist %1 - Song title number %2.mp3")
                                             .arg(i % 50, 2, 10, QChar('0'))
                                             .arg(i, 4, 10, QChar('0')));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
    songs << path;
  }

  SongsListModel model;
  ofListWindow list{model, QPixmap()};
  list.resize(325, 87);
  list.show();
  ofSettings settings(9);
  InstantDialogs dialogs;
  QuietHost host;
  ListCommands commands(list, settings, dialogs, host);
  const QString saved = folder.filePath("bench.ofl");

  const auto clear = [&] {
    list.Songs().ClearSongs();
    list.Songs().Modified = false;
    QCoreApplication::processEvents();
  };
  dialogs.open = songs;
  const double add = MedianMs(clear, [&] { commands.Command(cmd::AddSongs); });
  if (list.SongCount() != kSongs) {
    std::fprintf(stderr, "added %d songs, not %d\n", list.SongCount(), kSongs);
    return 1;
  }
  dialogs.save = saved;
  const double save = MedianMs([] {}, [&] { commands.Command(cmd::SaveListAs); });
  dialogs.open = {saved};
  const double load =
      MedianMs([&] { list.Songs().Modified = false; }, [&] { commands.Command(cmd::OpenList); });
  if (list.SongCount() != kSongs) {
    std::fprintf(stderr, "loaded %d songs, not %d\n", list.SongCount(), kSongs);
    return 1;
  }
  // Removing every other row: the question is answered Yes.
  dialogs.answer = platform::MsgBoxAnswer::Yes;
  const double remove = MedianMs(
      [&] {
        list.Songs().Modified = false;
        commands.Command(cmd::OpenList);
        for (int row = 0; row < list.SongCount(); row += 2) list.SetSongSelected(row, true);
      },
      [&] { commands.Command(cmd::RemoveSongs); });
  if (list.SongCount() != kSongs / 2) {
    std::fprintf(stderr, "%d songs left, not %d\n", list.SongCount(), kSongs / 2);
    return 1;
  }
  std::printf("list commands on %d entries (median of %d runs, ms)\n", kSongs, kRuns);
  std::printf("  add %d files through one add command  %8.1f\n", kSongs, add);
  std::printf("  save as                                %8.1f\n", save);
  std::printf("  open (replacing %d entries)          %8.1f\n", kSongs, load);
  std::printf("  remove every other row                 %8.1f\n", remove);
  return 0;
}
