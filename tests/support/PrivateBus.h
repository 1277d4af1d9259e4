#pragma once

#include <QProcess>
#include <QString>

// A D-Bus daemon of the test's own (session configuration: any client may
// own any name), ended with the fixture. Address() is empty when it failed.
class TPrivateBus {
public:
  TPrivateBus();
  ~TPrivateBus();
  TPrivateBus(const TPrivateBus &) = delete;
  TPrivateBus &operator=(const TPrivateBus &) = delete;

  QString Address() const { return FAddress; }

private:
  QProcess FDaemon;
  QString FAddress;
};
