// Questions and error messages to the user, in message boxes captioned with
// the application name. Every box goes through one replaceable handler: the
// application shell installs QtMessageBoxHandler, tests install one that
// records the request and answers it.
//
// User-interface thread only. ShowMessageBox blocks until the box is answered
// (a modal box runs a nested event loop).
#ifndef PLATFORM_MSGBOX_H
#define PLATFORM_MSGBOX_H

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace platform {

inline constexpr char kAppCaption[] = "ZOLV Orfeola";

enum class MsgBoxButtons {
  Ok,           // errors and notices
  YesNo,        // questions
  YesNoCancel,  // questions that may call off what the user started
};

enum class MsgBoxIcon { Error, Warning, Question, Information };

enum class MsgBoxAnswer { Ok, Yes, No, Cancel };

struct MsgBoxRequest {
  std::string caption;  // always kAppCaption
  std::string text;     // 8-bit text; "\n" breaks lines
  MsgBoxButtons buttons;
  MsgBoxIcon icon;
  // The button that Enter presses; none: the first (Ok or Yes).
  std::optional<MsgBoxAnswer> defaultButton = std::nullopt;
};

using MsgBoxHandler = std::function<MsgBoxAnswer(const MsgBoxRequest&)>;

// Installs handler and returns the one it replaces. An empty handler restores
// the default: Qt message boxes while a QApplication exists; otherwise the
// text goes to standard error and the answer is the one that changes nothing
// (No, Cancel or Ok).
MsgBoxHandler SetMessageBoxHandler(MsgBoxHandler handler);

// Shows text with the given buttons and icon and returns the answer.
MsgBoxAnswer ShowMessageBox(const std::string& text, MsgBoxButtons buttons, MsgBoxIcon icon);
// As above, with defaultButton as the button that Enter presses.
MsgBoxAnswer ShowMessageBox(const std::string& text, MsgBoxButtons buttons, MsgBoxIcon icon,
                            MsgBoxAnswer defaultButton);
// A Yes/No question with the question icon.
MsgBoxAnswer AskYesNo(const std::string& text);
// A Yes/No/Cancel question with the question icon.
MsgBoxAnswer AskYesNoCancel(const std::string& text);
// An error with the Ok button and the error icon.
void ShowErrorMessage(const std::string& text);

// A handler that shows QMessageBox boxes over parent (which may be null).
// parent must outlive the handler.
MsgBoxHandler QtMessageBoxHandler(QWidget* parent);

}  // namespace platform

#endif  // PLATFORM_MSGBOX_H
