#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A D-Bus daemon of the test's own (session configuration: any client may
// own any name), ended with the fixture. Address() is empty when it failed.
// startServices false: no service is started on demand (the desktop's own
// notification service, for one, would otherwise answer in the test's stead).
class TPrivateBus {
public:
  explicit TPrivateBus(bool startServices = true);
  ~TPrivateBus();
  TPrivateBus(const TPrivateBus &) = delete;
  TPrivateBus &operator=(const TPrivateBus &) = delete;

  QString Address() const { return FAddress; }

private:
  QTemporaryDir FConfig;
  QProcess FDaemon;
  QString FAddress;
};
