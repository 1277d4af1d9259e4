/*
 * Launches a Python script and waits up to 15 s for its first line on stdout, leaving the process
 * running and owned by the caller's QProcess.
 */
#include "support/PythonServer.h"

#include <QDeadlineTimer>
#include <csignal>
#include <sys/prctl.h>

QByteArray StartPythonServer(QProcess &process, const QStringList &arguments,
                             const QString &errorFile, QString &error) {
  process.setProgram(QStringLiteral("/usr/bin/python3"));
  process.setArguments(arguments);
  // A file never fills up and stalls the server the way a pipe can.
  if (errorFile.isEmpty())
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  else
    process.setStandardErrorFile(errorFile);
  // The server gets SIGTERM if the test process dies first.
  process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  process.start();
  if (!process.waitForStarted(5000)) {
    error = QStringLiteral("cannot run /usr/bin/python3: ") + process.errorString();
    return {};
  }
  const QDeadlineTimer deadline(15000);
  // Waiting stops early if the script exits, so a crashed script returns what it printed, or an
  // empty line, without waiting out the deadline.
  while (!process.canReadLine() && process.state() == QProcess::Running && !deadline.hasExpired())
    process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
  return process.readLine().trimmed();
}
