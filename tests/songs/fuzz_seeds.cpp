// Writes the seed files of the list-file fuzz run into the folder given.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "list_files.h"

int main(int argc, char** argv) {
  const std::string usage =
      std::string("usage: ") + argv[0] +
      " FOLDER\nWrites the seed files of the list-file fuzz run into FOLDER.\n";
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(usage.c_str(), stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs(usage.c_str(), stderr);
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
      {"m3u8",
       "\xEF\xBB\xBF#EXTINF:-1 a=\"x,y\",T\r\nfile:///m/a%20b.mp3  \r\nsub\\c.mp3\r\n"
       "file://host/x\r\nhttps://u:p@h/%zz%00\r\n"},
      {"xspf",
       "<?xml version=\"1.0\"?><!-- c --><playlist xmlns=\"http://xspf.org/ns/0/\"><trackList>"
       "<track><location>file:///m/a%20b.mp3</location><title>A &amp; &#x10FFFF; &#0;"
       "</title></track><track><title><![CDATA[x]]></title><location>rel/c.mp3</location>"
       "<extension><track><location>/in</location></track></extension></track>"
       "<x:track><x:location/></x:track></trackList></playlist>"},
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
