// Dialogs whose answers a test scripts in advance, and which record every
// request they were given.
#ifndef TESTS_APP_SCRIPTED_DIALOGS_H
#define TESTS_APP_SCRIPTED_DIALOGS_H

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "dialogs.h"

class ScriptedDialogs : public Dialogs {
 public:
  struct FileRequest {
    QString title;
    QString fileName;  // the name field when the dialog opened
    bool multiple;
  };
  struct MessageRequest {
    std::string text;
    platform::MsgBoxButtons buttons;
    platform::MsgBoxIcon icon;
    std::optional<platform::MsgBoxAnswer> defaultButton;
  };

  // The next file dialog ends with these paths (empty: cancelled, with
  // errorCode as the dialog's failure code) and, when given, the filter
  // chosen in it ("M3U Playlists|*.m3u;*.m3u8").
  void ScriptFiles(QStringList paths, int errorCode = 0, QString filter = {}) {
    files_.push_back({std::move(paths), errorCode, std::move(filter)});
  }
  // The next message box is answered with answer.
  void ScriptAnswer(platform::MsgBoxAnswer answer) { answers_.push_back(answer); }

  QStringList OpenFiles(FileDialogData& data, const FileDialogRequest& request) override {
    fileRequests.push_back({request.title, data.fileName, request.multiple});
    return Next(data);
  }
  std::optional<QString> SaveFile(FileDialogData& data, const FileDialogRequest& request) override {
    fileRequests.push_back({request.title, data.fileName, false});
    const QStringList chosen = Next(data);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.first();
  }
  platform::MsgBoxAnswer Message(const std::string& text, platform::MsgBoxButtons buttons,
                                 platform::MsgBoxIcon icon) override {
    messages.push_back({text, buttons, icon, std::nullopt});
    return Answer(buttons);
  }
  platform::MsgBoxAnswer Ask(const std::string& text, platform::MsgBoxButtons buttons,
                             platform::MsgBoxAnswer defaultButton) override {
    messages.push_back({text, buttons, platform::MsgBoxIcon::Question, defaultButton});
    return Answer(buttons);
  }
  void Beep() override { ++beeps; }

  // The texts of the message boxes shown so far.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& m : messages) texts.push_back(m.text);
    return texts;
  }

  std::vector<FileRequest> fileRequests;
  std::vector<MessageRequest> messages;
  int beeps = 0;

 private:
  QStringList Next(FileDialogData& data) {
    if (files_.empty()) {
      ADD_FAILURE() << "a file dialog that the test did not expect";
      return {};
    }
    auto [paths, code, filter] = files_.front();
    files_.pop_front();
    data.errorCode = code;
    if (!filter.isEmpty()) data.selectedFilter = filter;
    if (!paths.isEmpty()) data.fileName = paths.first();
    return paths;
  }
  platform::MsgBoxAnswer Answer(platform::MsgBoxButtons buttons) {
    if (answers_.empty()) {
      // A plain notice needs no script; a question does.
      if (buttons != platform::MsgBoxButtons::Ok)
        ADD_FAILURE() << "a question that the test did not expect: " << messages.back().text;
      return platform::MsgBoxAnswer::Ok;
    }
    const platform::MsgBoxAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

  struct ScriptedFiles {
    QStringList paths;
    int errorCode;
    QString filter;
  };
  std::deque<ScriptedFiles> files_;
  std::deque<platform::MsgBoxAnswer> answers_;
};

#endif  // TESTS_APP_SCRIPTED_DIALOGS_H
