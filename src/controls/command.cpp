#include "command.h"

#include <QCoreApplication>
#include <QVariant>

namespace {
constexpr char kControlIdProperty[] = "orfeolaControlId";
}

CommandEvent::CommandEvent(int id, QObject* source)
    : QEvent(EventType()), id_(id), source_(source) {}

QEvent::Type CommandEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

const CommandEvent* AsCommand(const QEvent* event) {
  if (event == nullptr || event->type() != CommandEvent::EventType()) return nullptr;
  return static_cast<const CommandEvent*>(event);
}

void PostCommand(QObject* target, int id, QObject* source) {
  if (target == nullptr) return;
  QCoreApplication::postEvent(target, new CommandEvent(id, source));
}

int ControlIdOf(const QObject* control) {
  if (control == nullptr) return -1;
  const QVariant id = control->property(kControlIdProperty);
  return id.isValid() ? id.toInt() : -1;
}

void SetControlId(QObject* control, int id) {
  if (control != nullptr) control->setProperty(kControlIdProperty, id);
}
