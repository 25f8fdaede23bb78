// Writes the seed files of the list-file fuzz run into the folder given.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "list_files.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: %s folder\nWrites the list-file fuzz seeds into folder.\n", argv[0]);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {  // an option is never taken for a folder
    std::fprintf(stderr, "usage: %s folder\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  ::mkdir(folder.c_str(), 0755);
  const std::string v2(kVersion200Header, kListHeaderSize);
  const struct {
    const char* name;
    std::string content;
  } seeds[] = {
      {"v100", std::string(kVersion100Header) + "\r\n/music/a.mp3\r\n\r\nC:\\b.mid\n" +
                   std::string(300, 'x') + "\n\x1Atail"},
      {"v200", v2 + std::string("Title\0/m/a.mp3\0\x0A", 17) +
                   std::string("\xFF\r\n\0b.wav\0\xFF", 12) + std::string("cut\0pa", 6)},
      {"pls",
       "[playlist]\r\nNumberOfEntries=3\r\nFile1=\"/a b.mp3\"\r\nfile2 = c.mid\r\n"
       "File4=gap.wav\r\n[other]\r\nFile3=x\r\n"},
      {"m3u", "#EXTM3U\n#EXTINF:1,A\n../rel/song.mp3\nhttp://example.invalid/x.mp3"},
  };
  for (const auto& seed : seeds) {
    const std::string path = folder + "/" + seed.name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 1;
    std::fwrite(seed.content.data(), 1, seed.content.size(), file);
    std::fclose(file);
  }
  return 0;
}
