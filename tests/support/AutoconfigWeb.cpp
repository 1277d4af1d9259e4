/*
 * Runs a Python web server over a temporary folder for tests and writes the files it serves from
 * there. Start launches the script with two certificate pairs and reads the HTTPS and proxy ports
 * from its first output line. Put stores bodies under http/ or https/ per host, Mark drops empty
 * marker files in a host's https folder, and Stop ends the server.
 */
#include "support/AutoconfigWeb.h"

#include "support/PythonServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

TAutoconfigWeb::~TAutoconfigWeb() {
  Stop();
}

bool TAutoconfigWeb::Start(const QString &cert, const QString &key, const QString &otherCert,
                           const QString &otherKey) {
  if (!FFolder.isValid()) {
    FError = QStringLiteral("cannot create a temporary folder");
    return false;
  }
  QString error;
  const QByteArray line = StartPythonServer(
      FProcess,
      {QStringLiteral(VANDREL_SUPPORT_DIR "/autoconfig_web.py"), QStringLiteral("--root"),
       FFolder.path(), QStringLiteral("--cert"), cert, QStringLiteral("--key"), key,
       QStringLiteral("--other-cert"), otherCert, QStringLiteral("--other-key"), otherKey},
      FFolder.filePath(QStringLiteral("stderr.log")), error);
  if (!error.isEmpty()) {
    FError = error;
    return false;
  }
  const QList<QByteArray> words = line.split(' ');
  // Only a line of the form "PORTS <https> <proxy>" sets the ports; otherwise the proxy port stays
  // zero and the check below fails.
  if (words.size() == 3 && words[0] == "PORTS") {
    FHttpsPort = quint16(words[1].toUInt());
    FProxyPort = quint16(words[2].toUInt());
  }
  if (FProxyPort == 0) {
    QFile log(FFolder.filePath(QStringLiteral("stderr.log")));
    log.open(QIODevice::ReadOnly);
    FError = QStringLiteral("the web server did not start: ") + QString::fromUtf8(log.readAll());
    Stop();
    return false;
  }
  return true;
}

void TAutoconfigWeb::Stop() {
  if (FProcess.state() == QProcess::NotRunning)
    return;
  FProcess.closeWriteChannel(); // the script ends when its input does
  // Waits up to five seconds for a clean exit, then kills the process and waits again.
  if (!FProcess.waitForFinished(5000)) {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
}

bool TAutoconfigWeb::Put(const QString &host, const QString &path, const QByteArray &body,
                         bool plain) {
  // For example, host "a.test", path "/x.xml" and plain false give "<folder>/https/a.test/x.xml".
  const QString file =
      FFolder.filePath((plain ? QStringLiteral("http/") : QStringLiteral("https/")) + host + path);
  if (!QDir().mkpath(QFileInfo(file).path()))
    return false;
  QFile out(file);
  // Succeeds only if the whole body was written.
  return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(body) == body.size();
}

bool TAutoconfigWeb::Mark(const QString &host, const char *name) {
  const QString folder = FFolder.filePath(QStringLiteral("https/") + host);
  QFile out(folder + u'/' + QLatin1String(name));
  // The folder is created before the open, since the && stops at the first failure.
  return QDir().mkpath(folder) && out.open(QIODevice::WriteOnly);
}

bool TAutoconfigWeb::Hang(const QString &host) {
  return Mark(host, "HANG");
}

bool TAutoconfigWeb::Untrusted(const QString &host) {
  return Mark(host, "UNTRUSTED");
}
