#include "ui/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <unistd.h>

namespace {

const QByteArray RequestShow = "show\n";
const QByteArray RequestMinimized = "minimized\n";
const QByteArray Acknowledge = "ok\n";
constexpr int WaitMs = 3000;

} // namespace

TSingleInstance::TSingleInstance(QString serverName, QObject *parent)
    : QObject(parent), FServerName(std::move(serverName)) {
  connect(&FServer, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket *socket = FServer.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
      if (socket->canReadLine())
        ReadRequest(socket);
    }
  });
}

QString TSingleInstance::ServerNameFor(const QString &settingsFolder) {
  const QByteArray hash =
      QCryptographicHash::hash(QDir::cleanPath(settingsFolder).toUtf8(), QCryptographicHash::Sha256)
          .toHex()
          .left(16);
  // Qt checks the folder: owned by the user, mode 0700 (made so if needed).
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty())
    folder = QDir::tempPath() + QStringLiteral("/runtime-%1").arg(getuid());
  return folder + QStringLiteral("/vandrel-%1").arg(QString::fromLatin1(hash));
}

bool TSingleInstance::Claim(bool startMinimized) {
  // Two programs starting at once must not both find no server and listen.
  QLockFile lock(FServerName + QStringLiteral(".lock"));
  lock.setStaleLockTime(0);
  if (!lock.tryLock(WaitMs)) {
    if (HandOver(startMinimized))
      return false;
    if (lock.error() != QLockFile::LockFailedError)
      FListenError = tr("The lock file %1 cannot be made.").arg(lock.fileName());
    return true;
  }
  if (HandOver(startMinimized))
    return false;
  // Nobody answered: a socket file left by a crashed run is in the way.
  QLocalServer::removeServer(FServerName);
  FServer.setSocketOptions(QLocalServer::UserAccessOption);
  if (!FServer.listen(FServerName))
    FListenError = FServer.errorString();
  return true;
}

bool TSingleInstance::HandOver(bool startMinimized) {
  QLocalSocket socket;
  socket.connectToServer(FServerName);
  if (!socket.waitForConnected(WaitMs))
    return false;
  socket.write(startMinimized ? RequestMinimized : RequestShow);
  socket.waitForBytesWritten(WaitMs);
  // The running program may be busy with a check; the request waits in its
  // socket either way, so a missing answer is no reason to start a second one.
  socket.waitForReadyRead(WaitMs);
  socket.disconnectFromServer();
  return true;
}

void TSingleInstance::ReadRequest(QLocalSocket *socket) {
  while (socket->canReadLine()) {
    const QByteArray line = socket->readLine();
    if (line == RequestShow)
      emit ShowRequested();
    socket->write(Acknowledge);
  }
}
