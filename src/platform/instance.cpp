#include "instance.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>

namespace platform {

namespace {

constexpr char kBaseName[] = "ZOLVOF100Vardenoske";
constexpr char kAnswer = 'A';
constexpr int kConnectMs = 2000;
constexpr quint32 kMaxText = 1 << 20;  // a command line is never this long

// The lock file beside the channel; a plain name lives in the temporary
// folder, as QLocalServer puts it there.
QString LockPath(const QString& name) {
  if (name.contains('/')) return name + ".lock";
  return QDir(QDir::tempPath()).filePath(name + ".lock");
}

// True when path is a real folder (no link) of this user that others cannot
// enter; a folder of this user with wider rights is narrowed first.
bool IsPrivateFolder(const QByteArray& path) {
  struct stat info {};
  if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != getuid()) return false;
  if ((info.st_mode & 077) != 0 && chmod(path.constData(), 0700) != 0) return false;
  return true;
}

}  // namespace

QString InstanceRuntimeFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime;
  const QString own =
      QDir(QDir::tempPath())
          .filePath(QStringLiteral("orfeola-%1").arg(static_cast<qulonglong>(getuid())));
  const QByteArray path = QFile::encodeName(own);
  mkdir(path.constData(), 0700);  // an existing folder is checked below
  return IsPrivateFolder(path) ? own : QString();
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
    : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
  if (server_ != nullptr) server_->close();
}

SingleInstance::Claim SingleInstance::ClaimOrHandOver(const QString& text, int timeoutMs,
                                                      const QString& activationToken) {
  if (name_.isEmpty()) return Claim::Failed;
  QLockFile lock(LockPath(name_));
  lock.setStaleLockTime(0);
  // A copy that hangs while holding the lock does not keep this one waiting
  // for ever; it then goes on as if no copy ran.
  lock.tryLock(10000);

  QLocalSocket socket;
  socket.connectToServer(name_);
  if (socket.waitForConnected(kConnectMs)) {
    lock.unlock();
    QByteArray message;
    for (const QString& field : {text, activationToken}) {
      const QByteArray bytes = field.toUtf8();
      QDataStream out(&message, QIODevice::WriteOnly | QIODevice::Append);
      out << static_cast<quint32>(bytes.size());
      message += bytes;
    }
    socket.write(message);
    socket.flush();
    while (socket.bytesAvailable() < 1) {
      if (!socket.waitForReadyRead(timeoutMs)) return Claim::NoAnswer;
    }
    char answer = 0;
    socket.getChar(&answer);
    socket.disconnectFromServer();
    return answer == kAnswer ? Claim::HandedOver : Claim::NoAnswer;
  }

  // No copy answers: a channel that is left is stale.
  QLocalServer::removeServer(name_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name_)) {
    delete server_;
    server_ = nullptr;
    return Claim::Failed;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Accept);
  return Claim::Running;
}

void SingleInstance::SetHandler(Handler handler) {
  handler_ = std::move(handler);
  Deliver();
}

void SingleInstance::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    Read(socket);
  }
}

void SingleInstance::Read(QLocalSocket* socket) {
  // Two fields, the text and the activation token, each as its length (32
  // bits, big-endian) and its UTF-8 bytes.
  QDataStream in(socket);
  in.startTransaction();
  QString fields[2];
  for (QString& field : fields) {
    quint32 length = 0;
    in >> length;
    if (in.status() != QDataStream::Ok) {
      in.rollbackTransaction();
      return;
    }
    if (length > kMaxText) {
      in.abortTransaction();
      socket->abort();
      return;
    }
    QByteArray bytes(static_cast<qsizetype>(length), '\0');
    if (length > 0 &&
        in.readRawData(bytes.data(), static_cast<int>(length)) != static_cast<int>(length)) {
      in.rollbackTransaction();
      return;
    }
    field = QString::fromUtf8(bytes);
  }
  if (!in.commitTransaction()) return;  // more to come
  disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
  pending_.append({socket, fields[0], fields[1]});
  Deliver();
}

void SingleInstance::Deliver() {
  while (handler_ && !pending_.isEmpty()) {
    const Pending next = pending_.takeFirst();
    QPointer<QLocalSocket> socket(next.socket);
    handler_(next.text, next.activationToken);
    if (socket) {
      socket->putChar(kAnswer);
      socket->flush();
      socket->disconnectFromServer();
    }
  }
}

}  // namespace platform
