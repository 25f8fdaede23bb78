// Command notifications from the controls to their parent window.
//
// A skinned control reports a click, a check-box toggle, a radio selection or
// a hold-button repeat the way a system button does: it posts a command (the
// control's id, and the control itself as the source) to its parent window.
// The parent handles CommandEvent in its event() override.
//
// User-interface thread only; PostCommand returns at once and the command is
// handled later by the receiver's event loop.
#ifndef CONTROLS_COMMAND_H
#define CONTROLS_COMMAND_H

#include <QEvent>
#include <QObject>
#include <QPointer>

class CommandEvent final : public QEvent {
 public:
  CommandEvent(int id, QObject* source);

  // The Qt event type of every command (registered once).
  static QEvent::Type EventType();

  int Id() const { return id_; }
  // The control that sent the command; null for commands without a source
  // (the hold button's repeats) or when the source is gone.
  QObject* Source() const { return source_.data(); }

 private:
  int id_;
  QPointer<QObject> source_;
};

// The command carried by event, or null when it is another event.
const CommandEvent* AsCommand(const QEvent* event);

// Queues command id from source for target. Nothing happens when target is null.
void PostCommand(QObject* target, int id, QObject* source);

// The control id of a child window (its command id); -1 when it has none.
// Every control of this library sets its own id; windows made elsewhere (the
// songs list) are given theirs with SetControlId.
int ControlIdOf(const QObject* control);
void SetControlId(QObject* control, int id);

#endif  // CONTROLS_COMMAND_H
