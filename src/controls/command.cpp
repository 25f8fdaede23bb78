#include "command.h"

#include <QVariant>

#include "messages.h"
#include "window_messages.h"

namespace {
constexpr char kControlIdProperty[] = "orfeolaControlId";
}

std::optional<ControlCommand> AsCommand(const QEvent* event) {
  const platform::WindowMessageEvent* message = platform::AsWindowMessage(event);
  if (message == nullptr || message->message() != platform::WM_COMMAND) return std::nullopt;
  return ControlCommand{static_cast<int>(message->wParam() & 0xFFFF),
                        reinterpret_cast<QObject*>(message->lParam())};
}

void PostCommand(QObject* target, int id, QObject* source) {
  platform::PostMessage(target, platform::WM_COMMAND, static_cast<platform::WPARAM>(id & 0xFFFF),
                        reinterpret_cast<platform::LPARAM>(source));
}

int ControlIdOf(const QObject* control) {
  if (control == nullptr) return -1;
  const QVariant id = control->property(kControlIdProperty);
  return id.isValid() ? id.toInt() : -1;
}

void SetControlId(QObject* control, int id) {
  if (control != nullptr) control->setProperty(kControlIdProperty, id);
}
