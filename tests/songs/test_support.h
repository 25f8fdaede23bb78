// Helpers shared by the songs tests: a temporary folder, file writing, a
// message-box handler that records and answers, and a generated icon strip.
#ifndef TESTS_SONGS_TEST_SUPPORT_H
#define TESTS_SONGS_TEST_SUPPORT_H

#include <QPixmap>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbox.h"

namespace songs_test {

// A fresh folder under the system's temporary folder, removed with its
// contents at destruction.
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

// Answers every message box with answer and records what was asked, for as
// long as it lives.
class ScriptedMessageBoxes {
 public:
  explicit ScriptedMessageBoxes(platform::MsgBoxAnswer answer);
  ~ScriptedMessageBoxes();
  const std::vector<platform::MsgBoxRequest>& Requests() const { return requests_; }

 private:
  std::vector<platform::MsgBoxRequest> requests_;
  platform::MsgBoxHandler previous_;
};

// Seven 16x16 icons in a 112x16 strip, each its own colour with a magenta
// frame (the transparent colour).
QPixmap MakeTypeIconStrip();

}  // namespace songs_test

#endif  // TESTS_SONGS_TEST_SUPPORT_H
