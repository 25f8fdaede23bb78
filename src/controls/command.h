// Command notifications from the controls to their parent window.
//
// A skinned control reports a click, a check-box toggle, a radio selection or
// a hold-button repeat the way a system button does: it posts WM_COMMAND to
// its parent window, with its control id in the low word of wParam (the
// notification code, 0 for a click, in the high word) and itself as the
// source window in lParam (0 for the hold button's repeats). The parent
// handles it in its event() override through AsCommand.
//
// User-interface thread only; PostCommand returns at once and the command is
// handled later by the receiver's event loop.
#ifndef CONTROLS_COMMAND_H
#define CONTROLS_COMMAND_H

#include <QEvent>
#include <QObject>
#include <optional>

struct ControlCommand {
  int id;           // the command (control) id
  QObject* source;  // the sending control as a handle: compare it, do not use it
};

// The command carried by event (a WM_COMMAND window message); nothing for any
// other event.
std::optional<ControlCommand> AsCommand(const QEvent* event);

// Posts command id from source to target. Nothing happens when target is null.
void PostCommand(QObject* target, int id, QObject* source);

// The control id of a child window (its command id); -1 when it has none.
// Every control of this library sets its own id; windows made elsewhere (the
// songs list) are given theirs with SetControlId.
int ControlIdOf(const QObject* control);
void SetControlId(QObject* control, int id);

#endif  // CONTROLS_COMMAND_H
