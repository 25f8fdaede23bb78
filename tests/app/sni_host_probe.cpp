// A stand-in StatusNotifierItem host for the real-window tests: it owns
// org.kde.StatusNotifierWatcher on the session bus, says that a host is
// registered, and prints "item:<service><path>" for every item that
// registers with it (and "gone:<service>" when that item's service leaves).
//
//   sni_host_probe
//
// It runs until it is ended.
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <cstdio>
#include <cstring>

class Watcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
  Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Items)

 public:
  Watcher() {
    watcher_.setConnection(QDBusConnection::sessionBus());
    watcher_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
            [this](const QString& service) {
              std::printf("gone:%s\n", qPrintable(service));
              std::fflush(stdout);
              items_.removeIf([&](const QString& item) { return item.startsWith(service); });
            });
  }
  bool HostRegistered() const { return true; }
  int ProtocolVersion() const { return 0; }
  QStringList Items() const { return items_; }

 public slots:
  void RegisterStatusNotifierItem(const QString& serviceOrPath) {
    // An item names its service, or only its path on the caller's service.
    const QString sender = message().service();
    const QString item = serviceOrPath.startsWith('/') ? sender + serviceOrPath
                                                       : serviceOrPath + "/StatusNotifierItem";
    items_.append(item);
    watcher_.addWatchedService(serviceOrPath.startsWith('/') ? sender : serviceOrPath);
    std::printf("item:%s\n", qPrintable(item));
    std::fflush(stdout);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 private:
  QStringList items_;
  QDBusServiceWatcher watcher_;
};

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::puts("usage: sni_host_probe");
    return 0;
  }
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  Watcher watcher;
  if (!bus.registerObject("/StatusNotifierWatcher", &watcher,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
      !bus.registerService("org.kde.StatusNotifierWatcher")) {
    std::fprintf(stderr, "sni_host_probe: no session bus, or the watcher's name is taken\n");
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  return app.exec();
}

#include "sni_host_probe.moc"
