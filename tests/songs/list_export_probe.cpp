// Writes a playlist with our writer, for the peer-player tests:
//   list_export_probe <list file> <title> <path> [<title> <path>]...
// The format follows the list's extension.
#include <cstdio>
#include <vector>

#include "app_error.h"
#include "list_export.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc % 2 != 0) {
    std::fputs("usage: list_export_probe LIST [TITLE PATH]...\n", stderr);
    return 2;
  }
  std::vector<SongsListItem> songs;
  for (int i = 2; i + 1 < argc; i += 2) songs.emplace_back(argv[i], argv[i + 1]);
  std::vector<const SongsListItem*> pointers;
  for (const auto& song : songs) pointers.push_back(&song);
  try {
    WriteListFile(argv[1], ListFormatOfName(argv[1]).value_or(ListFileFormat::SongsList), pointers);
  } catch (const AppError& error) {
    std::fprintf(stderr, "%s\n", error.Message());
    return 1;
  }
  return 0;
}
