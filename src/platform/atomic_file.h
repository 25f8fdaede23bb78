// Replacing a whole file so that a failure loses nothing: the new contents go
// to a temporary file beside the old one, which is renamed over it only when
// every write reached the disk. Where the file system allows, the temporary
// file has no name until the very end (O_TMPFILE), so a save killed while it
// writes leaves nothing behind; elsewhere it is ".<name>.orfeola-XXXXXX", and
// such files of this user that a killed save left in the folder are removed
// by the next save there. Where no temporary file can be made beside it
// (a writable file in a read-only folder), the file may be rewritten in place
// instead, with a copy of its old contents in the user's temporary folder
// until the write has succeeded; a failed write puts the old contents back.
//
// No Qt. Blocks on the disk; any thread, as long as two threads do not
// replace the same file at once.
#ifndef PLATFORM_ATOMIC_FILE_H
#define PLATFORM_ATOMIC_FILE_H

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

enum class ReplaceResult {
  Replaced,       // the file holds the new contents
  CannotCreate,   // the file could not be written at all; it is unchanged
  WriteFailed,    // a write stored less than asked (a full disk); the file is unchanged
  CannotRename,   // the new contents could not take the file's place; it is unchanged
  RestoreFailed,  // an in-place write failed and so did putting the old contents
                  // back: they are in ReplaceOutcome::backupPath
};

struct ReplaceOutcome {
  ReplaceResult result = ReplaceResult::CannotCreate;
  std::string backupPath;  // set for RestoreFailed only
};

struct ReplaceOptions {
  // The permissions of a file that does not exist yet (less the umask); an
  // existing file keeps its own.
  mode_t newFileMode = 0666;
  // Rewrite the file in place when no temporary file can be made beside it.
  bool inPlaceFallback = false;
};

// Replaces the contents of path (the file a symbolic link names, when path is
// one) with data.
ReplaceOutcome ReplaceFileContents(const std::string& path, std::string_view data,
                                   const ReplaceOptions& options);

}  // namespace platform

#endif  // PLATFORM_ATOMIC_FILE_H
