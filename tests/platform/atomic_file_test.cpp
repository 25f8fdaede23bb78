// Replacing a whole file.
#include "atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "test_files.h"

namespace {

using platform::ReplaceFileContents;
using platform::ReplaceResult;
using test_files::ReadBytes;
using test_files::TempDir;
using test_files::WriteBytes;

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(AtomicFile, ReplacesThroughATemporaryFileKeepingModeAndLinks) {
  TempDir dir;
  const std::string file = dir.File("data");
  WriteBytes(file, "old");
  ::chmod(file.c_str(), 0640);
  EXPECT_EQ(ReplaceFileContents(file, "new contents", {}).result, ReplaceResult::Replaced);
  EXPECT_EQ(ReadBytes(file), "new contents");
  EXPECT_EQ(ModeOf(file), 0640u);

  const mode_t mask = ::umask(022);
  EXPECT_EQ(ReplaceFileContents(dir.File("fresh"), "x", {.newFileMode = 0600}).result,
            ReplaceResult::Replaced);
  EXPECT_EQ(ReplaceFileContents(dir.File("shared"), "x", {.newFileMode = 0666}).result,
            ReplaceResult::Replaced);
  ::umask(mask);
  EXPECT_EQ(ModeOf(dir.File("fresh")), 0600u);
  EXPECT_EQ(ModeOf(dir.File("shared")), 0644u);

  // A link keeps pointing at the file, which takes the new contents.
  std::filesystem::create_symlink(file, dir.File("link"));
  EXPECT_EQ(ReplaceFileContents(dir.File("link"), "through the link", {}).result,
            ReplaceResult::Replaced);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link")));
  EXPECT_EQ(ReadBytes(file), "through the link");

  EXPECT_EQ(ReplaceFileContents(dir.path(), "x", {}).result, ReplaceResult::CannotCreate);
  EXPECT_EQ(ReplaceFileContents(dir.File("none/file"), "x", {}).result,
            ReplaceResult::CannotCreate);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"data", "fresh", "link", "shared"}));
}

TEST(AtomicFile, InAReadOnlyFolderOnlyTheInPlaceFallbackWrites) {
  TempDir dir;
  const std::string folder = dir.File("locked");
  const std::string backups = dir.File("tmp");
  std::filesystem::create_directory(folder);
  std::filesystem::create_directory(backups);
  const std::string file = folder + "/data";
  WriteBytes(file, "old contents");
  ::chmod(file.c_str(), 0666);
  ::chmod(folder.c_str(), 0555);
  ::chmod(backups.c_str(), 0777);
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_TRUE(test_files::InChildBoundByPermissions([&] {
    ::setenv("TMPDIR", backups.c_str(), 1);
    const bool refused = ReplaceFileContents(file, "new", {}).result == ReplaceResult::CannotCreate;
    const bool noNewFile =
        ReplaceFileContents(folder + "/other", "x", {.inPlaceFallback = true}).result ==
        ReplaceResult::CannotCreate;
    const bool rewritten = ReplaceFileContents(file, "new", {.inPlaceFallback = true}).result ==
                           ReplaceResult::Replaced;
    return refused && noNewFile && rewritten;
  }));
  EXPECT_EQ(ReadBytes(file), "new");
  EXPECT_TRUE(std::filesystem::is_empty(backups));

  // A write that fails half-way puts the old contents back.
  EXPECT_TRUE(test_files::InChildBoundByPermissions([&] {
    ::setenv("TMPDIR", backups.c_str(), 1);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64, 64};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return ReplaceFileContents(file, std::string(1000, 'x'), {.inPlaceFallback = true}).result ==
           ReplaceResult::WriteFailed;
  }));
  EXPECT_EQ(ReadBytes(file), "new");
  EXPECT_TRUE(std::filesystem::is_empty(backups));
}

TEST(AtomicFile, SavesKilledAtAnyMomentLeaveNoFileBehind) {
  TempDir dir;
  const std::string file = dir.File("list.ofl");
  const std::string a(300000, 'a'), b(300000, 'b');
  WriteBytes(file, a);
  for (int kill = 0; kill < 20; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) ReplaceFileContents(file, i % 2 ? a : b, {});
    }
    ::usleep(static_cast<useconds_t>(1000 + 700 * kill));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string now = ReadBytes(file);
    ASSERT_TRUE(now == a || now == b) << "a save was seen half done";
  }
  // What a kill may leave between naming the file and renaming it is gone
  // after the next save.
  ::sleep(1);
  ASSERT_EQ(ReplaceFileContents(file, "x", {}).result, ReplaceResult::Replaced);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"list.ofl"});
}

TEST(AtomicFile, OnlyOurOwnStaleTemporariesAreRemoved) {
  TempDir dir;
  const std::string stale = dir.File(".list.ofl.orfeola-a1B2c3");
  const std::string running = dir.File(".list.ofl.orfeola-d4E5f6");
  const std::string foreign = dir.File(".list.ofl.x7Y8z9");  // some other program's
  for (const auto& path : {stale, running, foreign}) WriteBytes(path, "partial");
  const timespec old[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
  for (const auto& path : {stale, running, foreign}) ::utimensat(AT_FDCWD, path.c_str(), old, 0);
  // A save that still runs holds a lock on its file.
  const int held = ::open(running.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const pid_t child = ::fork();  // the lock is another process's, as a running save's is
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  ::close(held);
  ASSERT_EQ(ReplaceFileContents(dir.File("list.ofl"), "x", {}).result, ReplaceResult::Replaced);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(dir.Names(),
            (std::vector<std::string>{".list.ofl.orfeola-d4E5f6", ".list.ofl.x7Y8z9", "list.ofl"}));
}

}  // namespace
