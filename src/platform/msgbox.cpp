#include "msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>
#include <utility>

namespace platform {

namespace {

MsgBoxAnswer NeutralAnswer(MsgBoxButtons buttons) {
  switch (buttons) {
    case MsgBoxButtons::YesNo:
      return MsgBoxAnswer::No;
    case MsgBoxButtons::YesNoCancel:
      return MsgBoxAnswer::Cancel;
    case MsgBoxButtons::Ok:
      break;
  }
  return MsgBoxAnswer::Ok;
}

// The answers and the Qt buttons that give them.
constexpr std::pair<MsgBoxAnswer, QMessageBox::StandardButton> kAnswerButtons[] = {
    {MsgBoxAnswer::Ok, QMessageBox::Ok},
    {MsgBoxAnswer::Yes, QMessageBox::Yes},
    {MsgBoxAnswer::No, QMessageBox::No},
    {MsgBoxAnswer::Cancel, QMessageBox::Cancel},
};

MsgBoxAnswer ShowWithQt(QWidget* parent, const MsgBoxRequest& request) {
  QMessageBox::Icon icon = QMessageBox::Critical;
  switch (request.icon) {
    case MsgBoxIcon::Error:
      icon = QMessageBox::Critical;
      break;
    case MsgBoxIcon::Warning:
      icon = QMessageBox::Warning;
      break;
    case MsgBoxIcon::Question:
      icon = QMessageBox::Question;
      break;
    case MsgBoxIcon::Information:
      icon = QMessageBox::Information;
      break;
  }
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  if (request.buttons == MsgBoxButtons::YesNo) buttons = QMessageBox::Yes | QMessageBox::No;
  if (request.buttons == MsgBoxButtons::YesNoCancel) {
    buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  QMessageBox box(icon, QString::fromLocal8Bit(request.caption),
                  QString::fromLocal8Bit(request.text), buttons, parent);
  box.setTextFormat(Qt::PlainText);  // paths and titles are never markup
  for (const auto& [answer, button] : kAnswerButtons)
    if (request.defaultButton == answer) box.setDefaultButton(button);
  const int result = box.exec();
  for (const auto& [answer, button] : kAnswerButtons)
    if (result == button) return answer;
  // Closing the box with Escape or its close button changes nothing.
  return NeutralAnswer(request.buttons);
}

MsgBoxAnswer DefaultHandler(const MsgBoxRequest& request) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    return ShowWithQt(nullptr, request);
  }
  std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
  return NeutralAnswer(request.buttons);
}

MsgBoxHandler& CurrentHandler() {
  static MsgBoxHandler handler;
  return handler;
}

}  // namespace

MsgBoxHandler SetMessageBoxHandler(MsgBoxHandler handler) {
  return std::exchange(CurrentHandler(), std::move(handler));
}

namespace {

MsgBoxAnswer Show(const MsgBoxRequest& request) {
  const MsgBoxHandler& handler = CurrentHandler();
  return handler ? handler(request) : DefaultHandler(request);
}

}  // namespace

MsgBoxAnswer ShowMessageBox(const std::string& text, MsgBoxButtons buttons, MsgBoxIcon icon) {
  return Show({kAppCaption, text, buttons, icon});
}

MsgBoxAnswer ShowMessageBox(const std::string& text, MsgBoxButtons buttons, MsgBoxIcon icon,
                            MsgBoxAnswer defaultButton) {
  return Show({kAppCaption, text, buttons, icon, defaultButton});
}

MsgBoxAnswer AskYesNo(const std::string& text) {
  return ShowMessageBox(text, MsgBoxButtons::YesNo, MsgBoxIcon::Question);
}

MsgBoxAnswer AskYesNoCancel(const std::string& text) {
  return ShowMessageBox(text, MsgBoxButtons::YesNoCancel, MsgBoxIcon::Question);
}

void ShowErrorMessage(const std::string& text) {
  ShowMessageBox(text, MsgBoxButtons::Ok, MsgBoxIcon::Error);
}

MsgBoxHandler QtMessageBoxHandler(QWidget* parent) {
  QPointer<QWidget> guarded(parent);
  return [guarded](const MsgBoxRequest& request) { return ShowWithQt(guarded.data(), request); };
}

}  // namespace platform
