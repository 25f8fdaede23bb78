#include "instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr char kBaseName[] = "ZOLVOF100Vardenoske";
constexpr char kAnswer = 'A';
constexpr int kConnectMs = 2000;
constexpr quint32 kMaxText = 1 << 20;  // a command line is never this long
// A peer sends its whole message at once; one that has not within this time
// is not a copy of the player.
constexpr int kMessageMs = 2000;
// Connections that may wait for their message at once.
constexpr std::size_t kMaxWaiting = 8;
// How often the running copy looks whether its socket file is back, while
// it cannot watch the socket's folder for the file going.
constexpr int kWatchMs = 2000;
// After running out of file handles, accepting rests this long.
constexpr int kAcceptRestMs = 200;

// The channel's path; a plain name lives in the temporary folder.
QString ChannelPath(const QString& name) {
  if (name.contains('/')) return name;
  return QDir(QDir::tempPath()).filePath(name);
}

// True when path is a real folder (no link) of this user that others cannot
// enter. With narrow set, a folder of this user with wider rights is narrowed
// first.
bool IsPrivateFolder(const QByteArray& path, bool narrow) {
  struct stat info {};
  if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != getuid()) return false;
  if ((info.st_mode & 077) == 0) return true;
  return narrow && chmod(path.constData(), 0700) == 0;
}

// An exclusive lock on the file beside the channel, so that copies started
// at once look for a running copy and claim the channel one after the
// other. The lock goes with its holder (a copy that ends or is killed leaves
// no stale lock), and taking it writes nothing to the disk. A copy that holds
// it for longer than timeoutMs (it hangs) does not keep this one waiting: it
// goes on without the lock. The empty lock file is kept, as removing it
// would let a later copy lock a new file while one waits on the old; its
// name is not the ".lock" of Qt's lock files, which a copy of an earlier
// version would wait on until its timeout.
class ChannelLock {
 public:
  ChannelLock(const QByteArray& path, int timeoutMs) {
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    QElapsedTimer waited;
    waited.start();
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || waited.hasExpired(timeoutMs)) {
        Unlock();
        return;
      }
      // Another copy is starting: it holds the lock for a few milliseconds.
      poll(nullptr, 0, 5);
    }
  }
  ~ChannelLock() { Unlock(); }
  ChannelLock(const ChannelLock&) = delete;
  ChannelLock& operator=(const ChannelLock&) = delete;

  void Unlock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

bool FillAddress(const QByteArray& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
    return false;
  std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
  return true;
}

// The user of the process at the other end of a connected socket; -1 when
// it cannot be told.
long PeerUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return -1;
  return static_cast<long>(peer.uid);
}

int RemainingMs(const QElapsedTimer& timer, int limitMs) {
  const qint64 left = limitMs - timer.elapsed();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits up to ms for events on fd; false on a timeout or an error.
bool WaitFor(int fd, short events, int ms) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int n = poll(&entry, 1, ms);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

enum class Connect { Connected, NoListener, Failed };

// Connects fd to the socket at address, waiting up to kConnectMs while the
// listener's queue is full.
Connect ConnectTo(int fd, const sockaddr_un& address) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      return Connect::Connected;
    if (errno == EINTR) continue;
    if (errno == EINPROGRESS) {
      if (!WaitFor(fd, POLLOUT, RemainingMs(timer, kConnectMs))) return Connect::Failed;
      int error = 0;
      socklen_t size = sizeof error;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
      return error == 0 ? Connect::Connected : Connect::NoListener;
    }
    // Refused, missing, or a socket this user may not use (another user's):
    // no copy of this user listens there.
    if (errno != EAGAIN) return Connect::NoListener;
    if (RemainingMs(timer, kConnectMs) == 0) return Connect::Failed;
    QThread::msleep(20);  // the listener's queue is full: it is busy, not gone
  }
}

bool SendAll(int fd, const QByteArray& bytes, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.constData() + done,
                           static_cast<std::size_t>(bytes.size() - done), MSG_NOSIGNAL);
    if (n > 0) {
      done += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (!WaitFor(fd, POLLOUT, RemainingMs(timer, timeoutMs))) return false;
    } else {
      return false;
    }
  }
  return true;
}

void AppendField(QByteArray& message, const QString& field) {
  const QByteArray bytes = field.toUtf8();
  const auto size = static_cast<quint32>(bytes.size());
  for (int shift = 24; shift >= 0; shift -= 8) message.append(static_cast<char>(size >> shift));
  message += bytes;
}

// Reads the two fields of a message (the text and the activation token, each
// as its length, 32 bits big-endian, and its UTF-8 bytes) from the front of
// buffer. 1 when both are there, 0 when more is to come, -1 when the message
// cannot be one.
int ParseMessage(const QByteArray& buffer, QString fields[2]) {
  qsizetype at = 0;
  for (int i = 0; i < 2; ++i) {
    if (buffer.size() - at < 4) return 0;
    quint32 length = 0;
    for (int k = 0; k < 4; ++k) length = (length << 8) | static_cast<quint8>(buffer[at + k]);
    if (length > kMaxText) return -1;
    at += 4;
    if (buffer.size() - at < static_cast<qsizetype>(length)) return 0;
    fields[i] = QString::fromUtf8(buffer.constData() + at, static_cast<qsizetype>(length));
    at += static_cast<qsizetype>(length);
  }
  return 1;
}

}  // namespace

// One accepted peer, from its connection until it is answered or dropped.
struct SingleInstance::Connection {
  int fd = -1;
  QByteArray received;
  std::unique_ptr<QSocketNotifier> readable;
  std::unique_ptr<QTimer> deadline;
  ~Connection() {
    readable.reset();
    if (fd >= 0) ::close(fd);
  }
};

QString InstanceRuntimeFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // The base directory rules ask for a folder of the user's own with mode
  // 0700; one that others may enter or write is not used.
  if (!runtime.isEmpty() && IsPrivateFolder(QFile::encodeName(runtime), false)) return runtime;
  const QString own =
      QDir(QDir::tempPath())
          .filePath(QStringLiteral("orfeola-%1").arg(static_cast<qulonglong>(getuid())));
  const QByteArray path = QFile::encodeName(own);
  mkdir(path.constData(), 0700);  // an existing folder is checked below
  return IsPrivateFolder(path, true) ? own : QString();
}

QString InstanceDisplayName() {
  QString name;
  if (const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY"); !wayland.isEmpty()) {
    name = "wl-" + wayland;
  } else if (QString x = qEnvironmentVariable("DISPLAY"); !x.isEmpty()) {
    // ":0" and ":0.0" are one display; the screen number does not count.
    const qsizetype colon = x.lastIndexOf(':'), dot = x.lastIndexOf('.');
    if (colon >= 0 && dot > colon) x.truncate(dot);
    name = "x-" + x;
  } else {
    return QStringLiteral("none");
  }
  for (QChar& c : name)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '-' && c != '.' && c != ':' &&
        c != '_')
      c = '_';
  return name;
}

QString InstanceChannelName() {
  const QString folder = InstanceRuntimeFolder();
  if (folder.isEmpty()) return {};
  return QDir(folder).filePath(QStringLiteral("%1-%2").arg(kBaseName, InstanceDisplayName()));
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {
  if (!name_.isEmpty()) path_ = QFile::encodeName(ChannelPath(name_));
}

SingleInstance::~SingleInstance() {
  connections_.clear();
  StopListening();
  delete folderNotifier_;
  if (inotifyFd_ >= 0) ::close(inotifyFd_);
}

SingleInstance::Claim SingleInstance::ClaimOrHandOver(const QString& text, int timeoutMs,
                                                      const QString& activationToken) {
  sockaddr_un address{};
  if (name_.isEmpty() || !FillAddress(path_, address)) return Claim::Failed;
  ChannelLock lock(path_ + ".claim", 10000);

  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Claim::Failed;
  const Connect connected = ConnectTo(fd, address);
  if (connected == Connect::Connected && PeerUser(fd) == static_cast<long>(getuid())) {
    lock.Unlock();
    QByteArray message;
    AppendField(message, text);
    AppendField(message, activationToken);
    char answer = 0;
    const bool answered = SendAll(fd, message, timeoutMs) && WaitFor(fd, POLLIN, timeoutMs) &&
                          recv(fd, &answer, 1, 0) == 1;
    ::close(fd);
    return answered && answer == kAnswer ? Claim::HandedOver : Claim::NoAnswer;
  }
  ::close(fd);
  if (connected == Connect::Failed) return Claim::NoAnswer;

  // No copy of this user answers: a socket that is left is stale, or another
  // user's, which is not handed anything.
  ::unlink(path_.constData());
  return Listen() ? Claim::Running : Claim::Failed;
}

bool SingleInstance::Listen() {
  sockaddr_un address{};
  if (!FillAddress(path_, address)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // The socket file is made with the socket's own mode: only this user may
  // connect.
  fchmod(fd, 0600);
  struct stat info {};
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 16) != 0 || lstat(path_.constData(), &info) != 0) {
    ::close(fd);
    return false;
  }
  listenFd_ = fd;
  socketDevice_ = info.st_dev;
  socketInode_ = info.st_ino;
  acceptNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(acceptNotifier_, &QSocketNotifier::activated, this, &SingleInstance::Accept);
  WatchFolder();
  return true;
}

void SingleInstance::WatchFolder() {
  if (inotifyFd_ < 0) {
    inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ >= 0) {
      folderNotifier_ = new QSocketNotifier(inotifyFd_, QSocketNotifier::Read, this);
      connect(folderNotifier_, &QSocketNotifier::activated, this, &SingleInstance::FolderChanged);
    }
  }
  if (inotifyFd_ >= 0 && folderWatch_ < 0) {
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path_)).path());
    folderWatch_ = inotify_add_watch(
        inotifyFd_, folder.constData(),
        IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW);
  }
  // Told when the socket file goes, the copy looks at nothing; otherwise it
  // looks every few seconds.
  if (folderWatch_ >= 0) {
    if (watch_ != nullptr) watch_->stop();
    return;
  }
  if (watch_ == nullptr) {
    watch_ = new QTimer(this);
    connect(watch_, &QTimer::timeout, this, &SingleInstance::WatchChannel);
  }
  if (!watch_->isActive()) watch_->start(kWatchMs);
}

void SingleInstance::FolderChanged() {
  const QByteArray name = QFile::encodeName(QFileInfo(QFile::decodeName(path_)).fileName());
  alignas(inotify_event) char events[4096];
  bool look = false;
  for (;;) {
    const ssize_t got = read(inotifyFd_, events, sizeof events);
    if (got <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
        // The folder itself went: the watch ends, and the copy looks again.
        if ((event->mask & IN_IGNORED) == 0 && folderWatch_ >= 0)
          inotify_rm_watch(inotifyFd_, folderWatch_);
        folderWatch_ = -1;
        look = true;
      } else if (event->len > 0 && name == event->name) {
        look = true;
      }
    }
  }
  if (look) WatchChannel();
}

void SingleInstance::StopListening() {
  if (listenFd_ < 0) return;
  delete acceptNotifier_;
  acceptNotifier_ = nullptr;
  ::close(listenFd_);
  listenFd_ = -1;
  // The socket file goes with this copy, unless a later copy made its own.
  struct stat info {};
  if (lstat(path_.constData(), &info) == 0 && info.st_dev == socketDevice_ &&
      info.st_ino == socketInode_)
    ::unlink(path_.constData());
}

void SingleInstance::WatchChannel() {
  struct stat info {};
  if (lstat(path_.constData(), &info) == 0) {
    WatchFolder();
    return;
  }
  // The socket file was removed (by a clean-up of the folder, say): without
  // it a second copy would start as a copy of its own.
  delete acceptNotifier_;
  acceptNotifier_ = nullptr;
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  if (!Listen()) WatchFolder();
}

void SingleInstance::Accept() {
  for (;;) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The waiting peer stays queued; accepting rests instead of spinning.
        acceptNotifier_->setEnabled(false);
        QTimer::singleShot(kAcceptRestMs, this, [this] {
          if (acceptNotifier_ != nullptr) acceptNotifier_->setEnabled(true);
        });
      }
      return;
    }
    if (PeerUser(fd) != static_cast<long>(getuid())) {
      ::close(fd);
      continue;
    }
    // At the bound the peer that has waited longest makes room: a copy that
    // sends its message at once always gets through.
    std::size_t waiting = 0;
    Connection* oldest = nullptr;
    for (const auto& c : connections_) {
      if (c->readable == nullptr) continue;
      ++waiting;
      if (oldest == nullptr) oldest = c.get();
    }
    if (waiting >= kMaxWaiting) Drop(oldest);
    auto connection = std::make_unique<Connection>();
    Connection* raw = connection.get();
    raw->fd = fd;
    raw->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(raw->readable.get(), &QSocketNotifier::activated, this, [this, raw] { Read(raw); });
    raw->deadline = std::make_unique<QTimer>();
    raw->deadline->setSingleShot(true);
    connect(raw->deadline.get(), &QTimer::timeout, this, [this, raw] { Drop(raw); });
    raw->deadline->start(kMessageMs);
    connections_.push_back(std::move(connection));
    Read(raw);
  }
}

void SingleInstance::Read(Connection* connection) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = recv(connection->fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      connection->received.append(buffer, n);
      if (connection->received.size() > static_cast<qsizetype>(2 * (kMaxText + 4))) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    break;  // the peer hung up, or the connection failed
  }
  QString fields[2];
  const int parsed = ParseMessage(connection->received, fields);
  if (parsed == 0) {
    // More is to come, unless the peer has gone.
    char probe;
    const ssize_t n = recv(connection->fd, &probe, 1, MSG_PEEK);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) Drop(connection);
    return;
  }
  if (parsed < 0) {
    Drop(connection);
    return;
  }
  connection->readable.reset();
  connection->deadline.reset();
  connection->received.clear();
  pending_.append({connection, fields[0], fields[1]});
  Deliver();
}

void SingleInstance::Drop(Connection* connection) {
  pending_.removeIf([connection](const Pending& p) { return p.connection == connection; });
  connections_.remove_if([connection](const auto& c) { return c.get() == connection; });
}

void SingleInstance::SetHandler(Handler handler) {
  handler_ = std::move(handler);
  Deliver();
}

void SingleInstance::Deliver() {
  // A handler that runs an event loop of its own (a message box) does not
  // see the next text before it has returned: each is handled in turn.
  if (delivering_) return;
  delivering_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{delivering_};
  while (handler_ && !pending_.isEmpty()) {
    const Pending next = pending_.takeFirst();
    try {
      handler_(next.text, next.activationToken);
    } catch (...) {
      Drop(next.connection);  // the sender hears no answer: its text was not handled
      throw;
    }
    send(next.connection->fd, &kAnswer, 1, MSG_NOSIGNAL);
    Drop(next.connection);
  }
}

}  // namespace platform
