// Helpers for tests that work on files: a temporary folder, whole-file
// reading and writing, and a private environment for each test process.
#ifndef TESTS_PLATFORM_TEST_FILES_H
#define TESTS_PLATFORM_TEST_FILES_H

#include <functional>
#include <string>
#include <vector>

namespace test_files {

// A fresh folder under the system's temporary folder, removed with its
// contents at destruction (also after a test made parts of it read-only).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // The names of the files in the folder, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

// Writes bytes to path, replacing it.
void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

// Runs check in a child process that file permissions bind: when the tests
// run as root (who may write anywhere), the child first becomes the user
// "nobody", for whom the files it uses must be open (TempDirs are reachable;
// give the folders the permissions the check needs). Returns whether the
// child ran check and it returned true.
bool InChildBoundByPermissions(const std::function<bool()>& check);

// Points XDG_CONFIG_HOME, XDG_RUNTIME_DIR and TMPDIR at fresh folders of this
// process, so that tests run side by side never meet in a shared file. Call
// at the start of main, before any thread starts.
void UsePrivateEnvironment();

}  // namespace test_files

#endif  // TESTS_PLATFORM_TEST_FILES_H
