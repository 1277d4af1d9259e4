#include "support/PrivateBus.h"

#include <QDeadlineTimer>
#include <QFile>

#include <csignal>
#include <sys/prctl.h>

TPrivateBus::TPrivateBus(bool startServices) {
  QStringList arguments{QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")};
  if (!startServices) {
    // The session configuration without its service folders.
    const QString path = FConfig.filePath(QStringLiteral("bus.conf"));
    QFile config(path);
    if (!config.open(QIODevice::WriteOnly))
      return;
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                 "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                 "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    config.close();
    arguments[0] = QStringLiteral("--config-file=") + path;
  }
  FDaemon.setProgram(QStringLiteral("dbus-daemon"));
  FDaemon.setArguments(arguments);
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
