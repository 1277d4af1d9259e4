/*
 * Runs a Python SMTP server as a child process and reads back what it stores in a private
 * temporary folder. Start builds the script's command line from the options, reads the one line
 * that reports the port, and on failure adds the script's stderr log to the error text. Each
 * message is read back as a JSON record of the envelope plus an .eml file with the same base name.
 * WaitForMessages polls the count of JSON records. Stop, which the destructor also calls, ends the
 * process and escalates step by step if it does not exit.
 */
#include "support/SmtpSink.h"

#include "support/PythonServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace {

// An absolute path: __FILE__ may be relative to the build folder, and tests
// run from folders of their own.
QString ScriptPath() {
  // The macro is a string literal joined to the file name at compile time, so the path is fixed
  // when the test is built.
  return QStringLiteral(VANDREL_SUPPORT_DIR "/smtp_sink.py");
}

} // namespace

TSmtpSink::~TSmtpSink() {
  Stop();
}

bool TSmtpSink::Start(const TSmtpSinkOptions &options) {
  // The folder holds the messages and the stderr log, so without it nothing can run.
  if (!FFolder.isValid()) {
    FError = QStringLiteral("cannot create a temporary folder");
    return false;
  }
  QStringList arguments{ScriptPath(), QStringLiteral("--folder"), FFolder.path()};
  // The key goes with the certificate, even when KeyFile is empty.
  if (!options.CertFile.isEmpty())
    arguments << QStringLiteral("--cert") << options.CertFile << QStringLiteral("--key")
              << options.KeyFile;
  if (!options.User.isEmpty())
    arguments << QStringLiteral("--user") << options.User << QStringLiteral("--password")
              << options.Password;
  // Passed whether or not a certificate is set; what it means without one is up to the script.
  if (options.StartTls)
    arguments << QStringLiteral("--starttls");
  if (!options.Introspection.isEmpty())
    arguments << QStringLiteral("--introspect") << options.Introspection;
  // The script prints its port once it accepts connections.
  QString error;
  const QByteArray line =
      StartPythonServer(FProcess, arguments, FFolder.filePath(QStringLiteral("stderr.log")), error);
  // A non-empty error means the start itself failed, so the returned line is not looked at.
  if (!error.isEmpty()) {
    FError = error;
    return false;
  }
  // For example, "PORT 2525" gives mid(5) = "2525". Any other line, or digits that do not parse
  // (toUInt gives 0), leaves FPort at 0.
  if (line.startsWith("PORT "))
    FPort = quint16(line.mid(5).toUInt());
  if (FPort == 0) {
    FError =
        QStringLiteral("the SMTP server did not start: ") + QString::fromUtf8(line) + ErrorLog();
    // The log is read into the message first, then the half-started process is ended.
    Stop();
    return false;
  }
  return true;
}

void TSmtpSink::Stop() {
  // This makes a second Stop a no-op, for example the destructor's Stop after a Start that failed.
  if (FProcess.state() == QProcess::NotRunning)
    return;
  // Closing standard input ends the script's serve loop.
  FProcess.closeWriteChannel();
  // Each stage waits up to 5 s, so a stuck script can take about 15 s to end.
  if (!FProcess.waitForFinished(5000)) {
    FProcess.terminate();
    if (!FProcess.waitForFinished(5000)) {
      FProcess.kill();
      FProcess.waitForFinished(5000);
    }
  }
}

QString TSmtpSink::ErrorLog() const {
  QFile log(FFolder.filePath(QStringLiteral("stderr.log")));
  // Only the last 2000 bytes are kept, to keep the error text short. A log that cannot be opened
  // gives an empty string.
  return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(2000)) : QString();
}

int TSmtpSink::MessageCount() const {
  // Only the .json files are counted, so a message counts once its record exists, even before its
  // .eml can be read.
  return int(QDir(FFolder.path()).entryList({QStringLiteral("*.json")}, QDir::Files).size());
}

bool TSmtpSink::WaitForMessages(int count, int timeoutMs) const {
  const QDeadlineTimer deadline(timeoutMs);
  // Polls every 10 ms. A count of 0 or less returns true at once.
  while (MessageCount() < count) {
    if (deadline.hasExpired())
      return false;
    QThread::msleep(10);
  }
  return true;
}

QList<TReceivedMail> TSmtpSink::Messages() const {
  QList<TReceivedMail> result;
  const QDir folder(FFolder.path());
  // Names are zero-padded running numbers, so name order is arrival order.
  for (const QString &name :
       folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
    QFile json(folder.filePath(name));
    QFile eml(folder.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".eml")));
    // A pair with either file missing or unreadable is skipped, so the list can be shorter than
    // MessageCount.
    if (!json.open(QIODevice::ReadOnly) || !eml.open(QIODevice::ReadOnly))
      continue;
    // Text that is not valid JSON gives an empty object, so its fields stay empty or false.
    const QJsonObject record = QJsonDocument::fromJson(json.readAll()).object();
    TReceivedMail mail;
    mail.MailFrom = record.value(QStringLiteral("mail_from")).toString();
    for (const QJsonValue &rcpt : record.value(QStringLiteral("rcpt_tos")).toArray())
      mail.RcptTos << rcpt.toString();
    mail.Authenticated = record.value(QStringLiteral("authenticated")).toBool();
    mail.Login = record.value(QStringLiteral("login")).toString();
    mail.Data = eml.readAll();
    result << mail;
  }
  return result;
}
