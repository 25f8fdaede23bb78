#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "paths.h"

namespace platform {

namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes data over the whole of fd's file and makes it reach the disk.
bool OverwriteAll(int fd, std::string_view data) {
  return ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, data) &&
         ::ftruncate(fd, static_cast<off_t>(data.size())) == 0 && ::fsync(fd) == 0;
}

bool ReadAll(int fd, std::string& data) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

// The file that a replacement changes: a symbolic link is followed, so that
// the file it names changes rather than the link.
std::string Target(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      std::string target = resolved;
      std::free(resolved);
      return target;
    }
  }
  return path;
}

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

// Rewrites target in place, keeping a copy of its old contents in the
// temporary folder until the new contents have reached the disk.
ReplaceOutcome ReplaceInPlace(const std::string& target, std::string_view data) {
  const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return {ReplaceResult::CannotCreate, {}};
  std::string old;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !ReadAll(fd, old)) {
    ::close(fd);
    return {ReplaceResult::CannotCreate, {}};
  }
  std::string backup =
      TemporaryFolder() + "/" + std::string(FinalComponent(target)) + ".previous-XXXXXX";
  const int copy = ::mkstemp(backup.data());
  if (copy < 0) {
    ::close(fd);
    return {ReplaceResult::CannotCreate, {}};
  }
  const bool copied = WriteAll(copy, old) && ::fsync(copy) == 0;
  if (::close(copy) != 0 || !copied) {
    ::unlink(backup.c_str());
    ::close(fd);
    return {ReplaceResult::CannotCreate, {}};
  }
  ReplaceOutcome outcome{ReplaceResult::Replaced, {}};
  if (!OverwriteAll(fd, data)) {
    outcome.result = ReplaceResult::WriteFailed;
    if (!OverwriteAll(fd, old)) outcome = {ReplaceResult::RestoreFailed, backup};
  }
  ::close(fd);
  if (outcome.result != ReplaceResult::RestoreFailed) ::unlink(backup.c_str());
  return outcome;
}

}  // namespace

ReplaceOutcome ReplaceFileContents(const std::string& path, std::string_view data,
                                   const ReplaceOptions& options) {
  const std::string target = Target(path);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return {ReplaceResult::CannotCreate, {}};
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
  std::string temp = (folder.empty() ? std::string() : folder) + "/." +
                     std::string(FinalComponent(target)) + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    if (options.inPlaceFallback && exists) return ReplaceInPlace(target, data);
    return {ReplaceResult::CannotCreate, {}};
  }
  if (exists) {
    ::fchmod(fd, existing.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, options.newFileMode & ~mask);
  }
  // A full disk may show only when the data reaches it, at fsync.
  const bool written = WriteAll(fd, data) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temp.c_str());
    return {ReplaceResult::WriteFailed, {}};
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return {ReplaceResult::CannotRename, {}};
  }
  // The rename itself reaches the disk with the folder.
  const int dir = ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {ReplaceResult::Replaced, {}};
}

}  // namespace platform
