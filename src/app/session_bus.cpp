#include "session_bus.h"

#include <QFileInfo>

bool SessionBusConfigured() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo::exists(runtime + "/bus");
}

QDBusConnection SessionBusIfConfigured() {
  if (SessionBusConfigured()) return QDBusConnection::sessionBus();
  return QDBusConnection(QStringLiteral("orfeola-no-session-bus"));
}
