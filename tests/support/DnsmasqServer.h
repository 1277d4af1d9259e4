#pragma once

#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A private dnsmasq answering from its own records only, on port 53 of a
// free 127.0.0.x address (Qt asks a chosen name server on port 53 only, so
// the address is what keeps parallel tests apart). Needs root for the port.
// Names under "test" that no record names are answered NXDOMAIN at once.
class TDnsmasqServer {
public:
  TDnsmasqServer() = default;
  ~TDnsmasqServer();
  TDnsmasqServer(const TDnsmasqServer &) = delete;
  TDnsmasqServer &operator=(const TDnsmasqServer &) = delete;

  // records are dnsmasq option lines, e.g.
  // "srv-host=_imaps._tcp.example.test,localhost,993". False (see
  // ErrorString) when it did not come up.
  bool Start(const QStringList &records);
  void Stop();
  QHostAddress Address() const { return FAddress; }
  QString ErrorString() const { return FError; }

private:
  bool StartAt(const QHostAddress &address, const QStringList &records);

  QTemporaryDir FFolder;
  QProcess FProcess;
  QHostAddress FAddress;
  QString FError;
};

// A 127.0.0.x address whose UDP port 53 nobody holds now, different from
// the ones in taken.
QHostAddress FreeLoopbackForDns(const QList<QHostAddress> &taken = {});
