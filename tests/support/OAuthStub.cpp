/*
 * Drives the Python authorization server. Start launches the script and reads its first line to
 * learn the port, and Stop ends it. Every other call is one blocking HTTP GET against that port,
 * whose body is then parsed as JSON or searched for a marker. Start must succeed first, because
 * FPort stays 0 otherwise.
 */
#include "support/OAuthStub.h"

#include "support/PythonServer.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTcpSocket>

TOAuthStub::~TOAuthStub() {
  Stop();
}

bool TOAuthStub::Start() {
  QString error;
  const QByteArray line = StartPythonServer(
      FProcess, {QStringLiteral(VANDREL_SUPPORT_DIR "/oauth_stub.py")}, QString(), error);
  if (!error.isEmpty()) {
    FError = error;
    return false;
  }
  // Expects "PORT <n>": "PORT 43811" gives 43811. Any other line, or a number toUInt cannot read,
  // leaves FPort at 0.
  if (line.startsWith("PORT "))
    FPort = quint16(line.mid(5).toUInt());
  if (FPort == 0) {
    FError = QStringLiteral("the authorization server did not start: ") + QString::fromUtf8(line);
    // The script printed something other than a port, so the running process is ended.
    Stop();
    return false;
  }
  return true;
}

void TOAuthStub::Stop() {
  if (FProcess.state() == QProcess::NotRunning)
    return;
  FProcess.closeWriteChannel(); // ends the script
  // The script has 5 s to exit once its stdin closes; after that it is killed.
  if (!FProcess.waitForFinished(5000)) {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
}

QString TOAuthStub::Url(const QString &path) const {
  return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path);
}

QByteArray TOAuthStub::Get(const QString &pathAndQuery) {
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("127.0.0.1"), FPort);
  if (!socket.waitForConnected(5000))
    return {};
  // Connection: close makes the server drop the connection after its answer, which is what ends
  // the read loop below.
  socket.write("GET " + pathAndQuery.toUtf8() +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  QByteArray answer;
  const QDeadlineTimer deadline(10000);
  while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
    // remainingTime can reach 0, so qMax keeps the wait at least 1 ms.
    socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    answer += socket.readAll();
  }
  answer += socket.readAll();
  const qsizetype body = answer.indexOf("\r\n\r\n");
  // Headers are dropped. A failed connect, or no header end before the deadline, gives an empty
  // body.
  return body < 0 ? QByteArray() : answer.mid(body + 4);
}

bool TOAuthStub::Control(const QString &query) {
  // Success is judged only by the body containing "true".
  return Get(QStringLiteral("/control?") + query).contains("true");
}

bool TOAuthStub::EnterCode(const QString &userCode, bool allow) {
  return Get(QStringLiteral("/verify?user_code=") + userCode +
             (allow ? QString() : QStringLiteral("&deny=1")))
      .contains("Done.");
}

QJsonObject TOAuthStub::Stats() {
  return QJsonDocument::fromJson(Get(QStringLiteral("/stats"))).object();
}

QString TOAuthStub::IssueRefreshToken(const QString &user) {
  return QJsonDocument::fromJson(Get(QStringLiteral("/issue?user=") + user))
      .object()
      .value(QStringLiteral("refresh_token"))
      .toString();
}
