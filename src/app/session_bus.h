// The desktop session's message bus, when the session has one.
//
// Asking libdbus for the session bus where none is configured starts
// dbus-launch, which leaves a bus daemon of its own behind and costs
// milliseconds at start-up; without an address the player goes without the
// bus instead (no media controls, no StatusNotifierItem check).
//
// User-interface thread only.
#ifndef APP_SESSION_BUS_H
#define APP_SESSION_BUS_H

#include <QDBusConnection>

// True when DBUS_SESSION_BUS_ADDRESS is set or $XDG_RUNTIME_DIR/bus exists.
bool SessionBusConfigured();

// The session bus when one is configured, else a connection that is not
// connected.
QDBusConnection SessionBusIfConfigured();

#endif  // APP_SESSION_BUS_H
