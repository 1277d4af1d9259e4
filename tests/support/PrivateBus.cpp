#include "support/PrivateBus.h"

#include <QDeadlineTimer>

TPrivateBus::TPrivateBus() {
  FDaemon.setProgram(QStringLiteral("dbus-daemon"));
  FDaemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
  FDaemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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
