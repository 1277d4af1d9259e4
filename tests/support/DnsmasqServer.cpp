/*
 * Runs a private dnsmasq for tests. Start picks a free 127.0.0.x address. StartAt writes a config
 * of fixed options plus the caller's records into the temporary folder, launches dnsmasq in the
 * foreground, and reads its merged output until it reports "started". Every failure leaves a
 * reason in FError. Stop terminates the process and kills it if it lingers.
 */
#include "support/DnsmasqServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QUdpSocket>
#include <csignal>
#include <sys/prctl.h>

// Draws last octets from 2 to 253, at most 200 times. A successful UDP bind on port 53 shows the
// address is free, and the probe socket lets go of it when it leaves scope. Gives a null address
// when every draw fails.
QHostAddress FreeLoopbackForDns(const QList<QHostAddress> &taken) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const QHostAddress address(
        QStringLiteral("127.0.0.%1").arg(QRandomGenerator::global()->bounded(2, 254)));
    if (taken.contains(address))
      continue;
    QUdpSocket probe;
    if (probe.bind(address, 53))
      return address;
  }
  return {};
}

TDnsmasqServer::~TDnsmasqServer() {
  Stop();
}

bool TDnsmasqServer::Start(const QStringList &records) {
  if (!FFolder.isValid()) {
    FError = QStringLiteral("cannot create a temporary folder");
    return false;
  }
  // Another test may take the address between the probe and the bind.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Each attempt probes a fresh random address. That address is free only until dnsmasq binds
    // it, hence the retries.
    const QHostAddress address = FreeLoopbackForDns();
    if (address.isNull()) {
      FError = QStringLiteral("no free 127.0.0.x address for port 53 (binding port 53 needs root)");
      return false;
    }
    if (StartAt(address, records))
      return true;
  }
  // After five failed attempts, FError holds the reason from the last StartAt.
  return false;
}

bool TDnsmasqServer::StartAt(const QHostAddress &address, const QStringList &records) {
  const QString config = FFolder.filePath(QStringLiteral("dnsmasq.conf"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    FError = QStringLiteral("cannot write ") + config;
    return false;
  }
  const QStringList lines =
      QStringList{
          QStringLiteral("port=53"),         QStringLiteral("listen-address=") + address.toString(),
          QStringLiteral("bind-interfaces"), QStringLiteral("no-resolv"),
          QStringLiteral("no-hosts"),        QStringLiteral("no-negcache"),
          QStringLiteral("local=/test/"),    QStringLiteral("user=root"),
          QStringLiteral("pid-file="),       QStringLiteral("log-facility=-"),
      } +
      records;
  // Records come after the fixed options, one per line.
  file.write(lines.join(u'\n').toUtf8() + '\n');
  file.close();

  FProcess.setProgram(QStringLiteral("dnsmasq"));
  FProcess.setArguments(
      {QStringLiteral("--keep-in-foreground"), QStringLiteral("--conf-file=") + config});
  FProcess.setProcessChannelMode(QProcess::MergedChannels);
  FProcess.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  FProcess.start();
  if (!FProcess.waitForStarted(5000)) {
    FError = QStringLiteral("cannot run dnsmasq: ") + FProcess.errorString();
    return false;
  }
  // It says "started" once its sockets are bound.
  QByteArray log;
  const QDeadlineTimer deadline(15000);
  while (!log.contains("started") && FProcess.state() == QProcess::Running &&
         !deadline.hasExpired()) {
    // Waits at least 1 ms, so an almost expired deadline never turns into a zero wait.
    FProcess.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    log += FProcess.readAll();
  }
  if (!log.contains("started")) {
    FError = QStringLiteral("dnsmasq did not start: ") + QString::fromUtf8(log);
    // Stop also ends a dnsmasq that still runs but never reported "started".
    Stop();
    return false;
  }
  // Address is set only after a successful start.
  FAddress = address;
  return true;
}

void TDnsmasqServer::Stop() {
  if (FProcess.state() == QProcess::NotRunning)
    return;
  FProcess.terminate();
  // dnsmasq gets five seconds to exit on SIGTERM before SIGKILL.
  if (!FProcess.waitForFinished(5000)) {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
}
