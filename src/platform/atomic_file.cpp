#include "atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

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

// A temporary file of ours is named ".<target name>.orfeola-" and six
// letters or digits.
constexpr std::string_view kTemporaryMark = ".orfeola-";
constexpr std::size_t kTemporaryLetters = 6;
// A save holds a lock on its temporary file while it runs; one that nobody
// holds and that is at least this old is left by a save that was killed.
constexpr time_t kStaleSeconds = 1;

bool IsOurTemporaryName(std::string_view name) {
  if (name.size() < 1 + kTemporaryMark.size() + kTemporaryLetters + 1 || name.front() != '.')
    return false;
  const std::string_view letters = name.substr(name.size() - kTemporaryLetters);
  for (char c : letters) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain) return false;
  }
  return name.substr(name.size() - kTemporaryLetters - kTemporaryMark.size(),
                     kTemporaryMark.size()) == kTemporaryMark;
}

// Removes the temporary files that saves into folder left behind when they
// were killed: ours by name, this user's, and locked by no save that runs.
void RemoveStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
  if (dir == nullptr) return;
  const int dirFd = ::dirfd(dir);
  const time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsOurTemporaryName(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::getuid()) continue;
    if (now - info.st_mtime < kStaleSeconds) continue;
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlinkat(dirFd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

std::string TemporaryName(const std::string& folder, const std::string& target) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[kTemporaryLetters] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    const auto seed = static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(::getpid());
    for (std::size_t i = 0; i < kTemporaryLetters; ++i)
      random[i] = static_cast<unsigned char>(seed >> i);
  }
  std::string name =
      folder + "/." + std::string(FinalComponent(target)) + std::string(kTemporaryMark);
  for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

// A file for the new contents: with O_TMPFILE where the file system has it,
// a file without a name that a kill leaves nothing of (linked is then set
// false); else a named temporary file beside the target (temp its path).
int OpenTemporary(const std::string& folder, const std::string& target, mode_t mode,
                  std::string& temp, bool& linked) {
  const int fd =
      ::open(folder.empty() ? "/" : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd >= 0) {
    linked = false;
    ::flock(fd, LOCK_EX);  // held until the file has taken the target's name
    return fd;
  }
  linked = true;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TemporaryName(folder, target);
    const int named = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (named >= 0) ::flock(named, LOCK_EX);
    if (named >= 0 || errno != EEXIST) return named;
  }
  return -1;
}

// Gives the nameless file fd the name temp beside the target, just before
// it is renamed over it.
bool LinkTemporary(int fd, const std::string& folder, const std::string& target,
                   std::string& temp) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TemporaryName(folder, target);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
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
  RemoveStaleTemporaries(folder);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  std::string temp;
  bool linked = false;
  const int fd = OpenTemporary(folder, target,
                               exists ? (existing.st_mode & 07777) : (options.newFileMode & ~mask),
                               temp, linked);
  if (fd < 0) {
    if (options.inPlaceFallback && exists) return ReplaceInPlace(target, data);
    return {ReplaceResult::CannotCreate, {}};
  }
  // The mode given to open is narrowed by the umask; an existing file's own
  // mode is kept whole.
  if (exists) ::fchmod(fd, existing.st_mode & 07777);
  // A full disk may show only when the data reaches it, at fsync.
  bool written = WriteAll(fd, data) && ::fsync(fd) == 0;
  if (written && !linked) {
    if (!LinkTemporary(fd, folder, target, temp)) {
      ::close(fd);
      return {ReplaceResult::CannotRename, {}};
    }
    linked = true;
  }
  if (!written) {
    if (linked) ::unlink(temp.c_str());
    ::close(fd);
    return {ReplaceResult::WriteFailed, {}};
  }
  // Renamed while its lock is held, so that no other save takes it for a
  // leftover.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    ::close(fd);
    return {ReplaceResult::CannotRename, {}};
  }
  ::close(fd);  // the data reached the disk at fsync
  // The rename itself reaches the disk with the folder.
  const int dir = ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {ReplaceResult::Replaced, {}};
}

}  // namespace platform
