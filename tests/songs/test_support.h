// Helpers shared by the songs tests (beside the file helpers of test_files.h):
// a message-box handler that records and answers, the message of an error,
// and a generated icon strip.
#ifndef TESTS_SONGS_TEST_SUPPORT_H
#define TESTS_SONGS_TEST_SUPPORT_H

#include <QPixmap>
#include <functional>
#include <string>
#include <vector>

#include "msgbox.h"
#include "test_files.h"

namespace songs_test {

using test_files::ReadBytes;
using test_files::TempDir;
using test_files::WriteBytes;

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

// The message of the AppError that action raises; "<no error>" when it
// raises none.
std::string MessageOf(const std::function<void()>& action);

// Seven 16x16 icons in a 112x16 strip, each its own colour with a magenta
// frame (the transparent colour).
QPixmap MakeTypeIconStrip();

}  // namespace songs_test

#endif  // TESTS_SONGS_TEST_SUPPORT_H
