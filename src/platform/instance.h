// Single instance: one running copy of the player per user and display.
//
// The first copy owns a local channel (a Unix socket in the user's runtime
// folder, named from the display it shows on); a second copy that finds the
// channel hands its command line over and ends. A copy on another display or
// in another login session has a channel of its own, so it starts on its own
// instead of handing its command line to a window the user cannot see.
// The hand-over is synchronous: the second copy waits until the running copy
// has handled the text (including any file it opens) and answered.
//
// Only the same user is trusted on either side: the folder must be this
// user's own with no access for others, a second copy hands over only to a
// listener of the same user (the peer's credentials of the socket), and the
// running copy hangs up on a peer of another user. A peer that has not sent
// its whole message within a couple of seconds is dropped, and only a few
// may wait at once. When the channel's socket file is removed while the copy
// runs, it is made again.
//
// A NOTE ON THREADS: use a SingleInstance on the thread that runs the event
// loop (the user-interface thread). Claim blocks for the check, and for a
// hand-over until the running copy answers or the timeout passes. The
// handler runs on the same thread, from the event loop.
#ifndef PLATFORM_INSTANCE_H
#define PLATFORM_INSTANCE_H

#include <sys/types.h>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <list>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace platform {

// The user's runtime folder: $XDG_RUNTIME_DIR when it names a folder (not a
// link) that this user owns with no access for others, else a folder of this
// user's own in the temporary folder ("orfeola-<user id>", made with no
// access for others when missing, narrowed when it is this user's but wider).
// Empty when that folder exists but is not this user's.
QString InstanceRuntimeFolder();

// The display a copy shows on, as a file name: "wl-" and $WAYLAND_DISPLAY
// when that is set, else "x-" and $DISPLAY without its screen number, else
// "none". Characters that a file name cannot hold become "_".
QString InstanceDisplayName();

// The channel of this user on this display:
// "<runtime folder>/ZOLVOF100Vardenoske-<display name>"; empty when there is
// no runtime folder.
QString InstanceChannelName();

class SingleInstance : public QObject {
 public:
  enum class Claim {
    Running,     // no other copy runs; this one now owns the channel
    HandedOver,  // a running copy took the text and answered
    NoAnswer,    // a running copy was found but did not answer in time
    Failed,      // no copy runs and the channel could not be made
  };

  // name: a path, or a plain name for a channel in the temporary folder. An
  // empty name makes every claim fail.
  //
  // A listener of another user at name is not handed anything: this copy
  // takes the channel instead.
  explicit SingleInstance(QString name = InstanceChannelName(), QObject* parent = nullptr);
  ~SingleInstance() override;

  // Looks for a running copy. When one owns the channel, sends it text (and
  // the activation token this copy was started with, which lets the running
  // copy come to the front where the window system asks for one) and waits
  // up to timeoutMs for its answer. Otherwise takes the channel. A
  // channel left behind by a copy that ended abnormally is replaced. Two
  // copies that claim at the same moment are serialised by a lock file, so
  // exactly one of them runs.
  Claim ClaimOrHandOver(const QString& text, int timeoutMs = 30000,
                        const QString& activationToken = {});

  // Who handles the texts handed over to this copy once it runs. Texts that
  // arrive before a handler is set wait for it; each sender is answered only
  // after its text was handled.
  using Handler = std::function<void(const QString& text, const QString& activationToken)>;
  void SetHandler(Handler handler);

  const QString& Name() const { return name_; }

 private:
  struct Connection;

  bool Listen();
  void StopListening();
  void Accept();
  void Read(Connection* connection);
  void Drop(Connection* connection);
  void Deliver();
  // Looks whether the socket file is still there, and makes it again when
  // it is not.
  void WatchChannel();
  // Watches the socket's folder for the file going (inotify), or, where it
  // cannot, looks every few seconds.
  void WatchFolder();
  void FolderChanged();

  QString name_;
  QByteArray path_;  // the socket file
  int listenFd_ = -1;
  dev_t socketDevice_ = 0;  // the socket file this copy made
  ino_t socketInode_ = 0;
  QSocketNotifier* acceptNotifier_ = nullptr;
  QTimer* watch_ = nullptr;  // runs only while the folder is not watched
  int inotifyFd_ = -1;
  int folderWatch_ = -1;
  QSocketNotifier* folderNotifier_ = nullptr;
  Handler handler_;
  bool delivering_ = false;
  std::list<std::unique_ptr<Connection>> connections_;
  struct Pending {
    Connection* connection;
    QString text;
    QString activationToken;
  };
  QList<Pending> pending_;
};

}  // namespace platform

#endif  // PLATFORM_INSTANCE_H
