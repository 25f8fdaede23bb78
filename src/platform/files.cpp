#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int OpenFileForReading(const char* path) {
  if (path == nullptr) return -1;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int64_t ReadFile(int fd, void* buffer, uint64_t count) {
  auto* out = static_cast<char*>(buffer);
  uint64_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t SetFilePointer(int fd, int64_t offset, int origin) {
  off_t r = ::lseek(fd, offset, origin == 0 ? SEEK_SET : SEEK_CUR);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t GetFileSize(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

void CloseHandle(int fd) {
  if (fd >= 0) ::close(fd);
}

bool SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  if (a == nullptr || b == nullptr || ::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace platform
