// Times loading, saving and every reordering and selection operation on a
// list of 3000 entries in the songs list window (offscreen), and the
// classification of a large media file, and prints the figures in
// milliseconds.
// Each figure is the median of several runs.
#include <unistd.h>
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "list_window.h"
#include "median_ms.h"

namespace {

constexpr int kSongs = 3000;
constexpr int kRuns = 9;

double MedianMs(const std::function<void()>& prepare, const std::function<void()>& action) {
  return ::MedianMs(
      kRuns,
      [&] {
        prepare();
        // The view lays out and paints from the event loop, in
        // steps that post further events: let it finish before
        // the clock starts.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      },
      action);
}

void Fill(ofListWindow& list) {
  list.Songs().ClearSongs();
  for (int i = 0; i < kSongs; ++i) {
    const std::string name = "Song number " + std::to_string((i * 7919) % kSongs);
    list.Songs().AddSong(std::make_unique<SongsListItem>(
        name, "/home/user/Music/Album " + std::to_string(i % 50) + "/" + name + ".mp3",
        static_cast<std::uint8_t>(i % 5)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QImage strip(7 * 16, 16, QImage::Format_RGB32);
  strip.fill(Qt::magenta);
  SongsListModel songs;
  ofListWindow list(songs, QPixmap::fromImage(strip));
  list.resize(400, 300);
  list.show();

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("orfeola-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "bench.ofl").string();
  const std::string m3u = (folder / "bench.m3u").string();

  Fill(list);
  list.Songs().SaveSongsList(file);
  {
    std::string text;
    for (const auto* song : list.Songs().Songs()) text += song->FileName + "\n";
    std::FILE* out = std::fopen(m3u.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }

  const auto nothing = [] {};
  const auto filled = [&] { Fill(list); };
  std::printf("songs list of %d entries, median of %d runs (ms, with the view's relayout)\n",
              kSongs, kRuns);
  std::printf("  load version 2.00   %8.2f\n", MedianMs(nothing, [&] {
                list.Songs().OpenSongsList(file, false);
                QCoreApplication::processEvents();
              }));
  std::printf("  load M3U            %8.2f\n", MedianMs(nothing, [&] {
                list.Songs().OpenSongsList(m3u, false);
                QCoreApplication::processEvents();
              }));
  std::printf("  save version 2.00   %8.2f\n",
              MedianMs(filled, [&] { list.Songs().SaveSongsList(file); }));

  // Every list operation under four selections, as the user makes them: none,
  // Ctrl+A, Ctrl+A and a Ctrl+click on the first row, and a Ctrl+click on
  // every other row. A large selection is where a row-by-row implementation
  // takes seconds.
  const auto select = [&](int step, int unselected) {
    return [&list, step, unselected] {
      Fill(list);
      list.SelectAllSongs(step == 1);
      if (step > 1) {
        for (int i = 0; i < kSongs; i += step) list.SetSongSelected(i, true);
      }
      if (unselected >= 0) list.SetSongSelected(unselected, false);
      list.SetFocusedIndex(kSongs / 2);
    };
  };
  const struct {
    const char* name;
    std::function<void()> prepare;
  } selections[] = {
      {"none", select(0, -1)},
      {"all", select(1, -1)},
      {"all but first", select(1, 0)},
      {"every other", select(2, -1)},
  };
  const struct {
    const char* name;
    std::function<void()> action;
  } operations[] = {
      {"sort by title", [&] { list.Songs().SortSongs(SortByTitle, true); }},
      {"sort by file name", [&] { list.Songs().SortSongs(SortByFileName, true); }},
      {"sort by repeat count", [&] { list.Songs().SortSongs(SortByRepeatCount, true); }},
      {"sort by type", [&] { list.Songs().SortSongs(SortByType, true); }},
      {"shuffle", [&] { list.Songs().ShuffleSongs([] { return std::rand(); }); }},
      {"move up", [&] { list.MoveSelectedSongs(-1); }},
      {"move down", [&] { list.MoveSelectedSongs(+1); }},
      {"invert selection", [&] { list.InvertSelection(); }},
      {"select all", [&] { list.SelectAllSongs(true); }},
      {"remove selected", [&] { list.DeleteSelectedSongs(); }},
      // For comparison: the same removal one DeleteSong at a time.
      {"  ... row by row",
       [&] {
         for (int row = list.SongCount() - 1; row >= 0; --row) {
           if (list.IsSongSelected(row)) list.Songs().DeleteSong(row);
         }
       }},
  };
  std::printf("  %-22s", "selected rows:");
  for (const auto& selection : selections) std::printf("%15s", selection.name);
  std::printf("\n");
  std::srand(1);
  for (const auto& operation : operations) {
    std::printf("  %-22s", operation.name);
    for (const auto& selection : selections) {
      std::printf("%15.2f", MedianMs(selection.prepare, [&] {
                    operation.action();
                    QCoreApplication::processEvents();
                  }));
    }
    std::printf("\n");
  }

  // A 500 MB media file, sparse so that it costs no disk: classifying it reads
  // only its start. One is binary (a video's header), one is text without a
  // line feed in its first kilobytes.
  const auto bigFile = [&](const char* name, const std::string& start) {
    const std::string big = (folder / name).string();
    std::FILE* out = std::fopen(big.c_str(), "wb");
    std::fwrite(start.data(), 1, start.size(), out);
    std::fclose(out);
    std::filesystem::resize_file(big, 500ull << 20);
    return big;
  };
  const std::string video = bigFile("video.mp4", std::string("\0\0\0\x18"
                                                             "ftypmp42",
                                                             12));
  const std::string text = bigFile("text.mp3", std::string(8192, 'x'));
  std::printf("classification of a 500 MB file, median of %d runs (ms)\n", kRuns);
  std::printf("  binary media file   %8.4f\n", MedianMs(nothing, [&] { DetectListFile(video); }));
  std::printf("  text, no line feed  %8.4f\n", MedianMs(nothing, [&] { DetectListFile(text); }));
  std::filesystem::remove_all(folder);
  return 0;
}
