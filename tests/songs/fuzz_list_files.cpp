// Feeds arbitrary bytes to every list-file reader: recognition, version
// 1.00, version 2.00, M3U, PLS and XSPF. None may crash, hang or read out of bounds,
// whatever the file holds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app_error.h"
#include "list_files.h"

namespace {

std::string gFolder;
std::string gPath;

void RemoveInput() {
  ::unlink(gPath.c_str());
  ::rmdir(gFolder.c_str());
}

class CountingSink : public SongsListSink {
 public:
  void PrepareForLoading() override { entries = 0; }
  void TakeEntry(std::unique_ptr<SongsListItem> entry) override {
    // As the list does: a full list ends the reading with an error.
    if (entries >= 3000) throw AppError("List items had reached maximum limits!");
    ++entries;
    (void)entry->GetSongType();
  }
  int entries = 0;
};

template <typename Reader>
void Run(Reader reader) {
  CountingSink sink;
  try {
    reader(gPath, sink);
  } catch (const AppError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/orfeola-fuzz-XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  gFolder = folder;
  gPath = gFolder + "/input.m3u";
  std::atexit(RemoveInput);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(gPath.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  (void)DetectListFile(gPath);
  Run(ReadVersion100List);
  Run(ReadVersion200List);
  Run(ReadM3uPlaylist);
  Run(ReadPlsPlaylist);
  Run(ReadXspfPlaylist);
  return 0;
}
