#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

// One running program per user and settings folder: a second start hands over
// to the first over a local socket and ends, so checks, commands and forwards
// never run twice.
class TSingleInstance : public QObject {
  Q_OBJECT
public:
  // serverName: see ServerNameFor.
  explicit TSingleInstance(QString serverName, QObject *parent = nullptr);

  // The socket path of a user's settings folder, in the user's private
  // runtime folder ($XDG_RUNTIME_DIR, mode 0700): in a shared folder another
  // user could take the name first and keep the program from starting.
  static QString ServerNameFor(const QString &settingsFolder);

  // True when this process is the first and now listens; false when a running
  // one took the hand-over (then this process ends). startMinimized asks the
  // running one not to show its window.
  bool Claim(bool startMinimized);
  // Why this process, though first, does not listen (a second start will
  // then not find it); "" when it listens.
  QString ListenError() const { return FListenError; }

signals:
  // A second start without "-startminimized".
  void ShowRequested();

private:
  bool HandOver(bool startMinimized);
  void ReadRequest(class QLocalSocket *socket);

  QString FServerName;
  QString FListenError;
  QLocalServer FServer;
};
