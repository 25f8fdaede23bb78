// Single instance: one running copy of the player per user.
//
// The first copy owns a local channel (a QLocalServer named per user); a
// second copy that finds the channel hands its command line over and ends.
// The hand-over is synchronous: the second copy waits until the running copy
// has handled the text (including any file it opens) and answered.
//
// A NOTE ON THREADS: use a SingleInstance on the thread that runs the event
// loop (the user-interface thread). Claim blocks for the check, and for a
// hand-over until the running copy answers or the timeout passes. The
// handler runs on the same thread, from the event loop.
#ifndef PLATFORM_INSTANCE_H
#define PLATFORM_INSTANCE_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace platform {

// The channel name of the current user: "ZOLVOF100Vardenoske-<user id>".
QString InstanceChannelName();

class SingleInstance : public QObject {
 public:
  enum class Claim {
    Running,     // no other copy runs; this one now owns the channel
    HandedOver,  // a running copy took the text and answered
    NoAnswer,    // a running copy was found but did not answer in time
    Failed,      // no copy runs and the channel could not be made
  };

  explicit SingleInstance(QString name = InstanceChannelName(), QObject* parent = nullptr);
  ~SingleInstance() override;

  // Looks for a running copy. When one owns the channel, sends it text and
  // waits up to timeoutMs for its answer. Otherwise takes the channel. A
  // channel left behind by a copy that ended abnormally is replaced. Two
  // copies that claim at the same moment are serialised by a lock file, so
  // exactly one of them runs.
  Claim ClaimOrHandOver(const QString& text, int timeoutMs = 30000);

  // Who handles the texts handed over to this copy once it runs. Texts that
  // arrive before a handler is set wait for it; each sender is answered only
  // after its text was handled.
  void SetHandler(std::function<void(const QString&)> handler);

  const QString& Name() const { return name_; }

 private:
  void Accept();
  void Read(QLocalSocket* socket);
  void Deliver();

  QString name_;
  QLocalServer* server_ = nullptr;
  std::function<void(const QString&)> handler_;
  struct Pending {
    QLocalSocket* socket;
    QString text;
  };
  QList<Pending> pending_;
};

}  // namespace platform

#endif  // PLATFORM_INSTANCE_H
