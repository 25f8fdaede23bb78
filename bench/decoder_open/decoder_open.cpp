// Times the library's Open (with GetLength and Close) on each file given: the best
// of several runs with the file in the page cache, and the median of runs after the
// file's pages were dropped from the cache (posix_fadvise DONTNEED, which needs no
// privileges for a file nobody writes).
//
//   decoder_open FILE...
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "library_binding.h"

namespace {

sonidec_binding::Library lib;

void DropFromCache(const char* file) {
  int fd = ::open(file, O_RDONLY);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// Milliseconds for one Open + GetLength + Close; -1 when Open fails.
double TimeOpen(const char* file, int32_t* length) {
  auto start = std::chrono::steady_clock::now();
  if (!lib.Open(file, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0)) return -1;
  *length = lib.GetLength();
  lib.Close();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: decoder_open FILE...\n");
    return 2;
  }
  if (!sonidec_binding::Load(SONIDEC_LIBRARY, lib) || !lib.init()) return 1;
  std::printf("%-40s %10s %12s %12s\n", "file", "length", "warm ms", "cold ms");
  for (int i = 1; i < argc; ++i) {
    int32_t length = 0;
    std::vector<double> warm, cold;
    TimeOpen(argv[i], &length);  // into the cache
    for (int run = 0; run < 20; ++run) warm.push_back(TimeOpen(argv[i], &length));
    for (int run = 0; run < 7; ++run) {
      DropFromCache(argv[i]);
      cold.push_back(TimeOpen(argv[i], &length));
    }
    std::sort(warm.begin(), warm.end());
    std::sort(cold.begin(), cold.end());
    const char* name = argv[i];
    for (const char* p = argv[i]; *p; ++p)
      if (*p == '/') name = p + 1;
    std::printf("%-40s %8.1f s %12.3f %12.3f\n", name, length / 1000.0, warm.front(),
                cold[cold.size() / 2]);
  }
  lib.deinit();
  return 0;
}
