#include "support/PrivateBus.h"

#include <QDeadlineTimer>

#include <csignal>
#include <sys/prctl.h>

TPrivateBus::TPrivateBus() {
  FDaemon.setProgram(QStringLiteral("dbus-daemon"));
  FDaemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
  // It ends with the test even when the test is killed or a sanitizer ends
  // it, and holds none of the test's output pipes: a daemon left behind
  // would keep the test runner waiting for the end of the output.
  FDaemon.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
  FDaemon.setStandardErrorFile(QProcess::nullDevice());
  FDaemon.start();
  if (!FDaemon.waitForStarted(5000))
    return;
  const QDeadlineTimer deadline(10000);
  while (!FDaemon.canReadLine() && !deadline.hasExpired())
    FDaemon.waitForReadyRead(int(deadline.remainingTime()));
  FAddress = QString::fromUtf8(FDaemon.readLine()).trimmed();
}

TPrivateBus::~TPrivateBus() {
  FDaemon.terminate();
  if (!FDaemon.waitForFinished(3000))
    FDaemon.kill();
  FDaemon.waitForFinished(1000);
}
